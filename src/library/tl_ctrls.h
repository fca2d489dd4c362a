// The date and number edit control: a line edit whose style decides what may be typed, guides
// the typing of dates and times along the regional format, and reads and writes dates and
// numbers in the regional notation (see RegionalSettings in tl_utils.h).
#pragma once

#include "tl_utils.h"

#include <QLineEdit>

#include <functional>
#include <memory>

class QMenu;

enum TtvEditStyle : quint8 {
    tedText,
    tedDate,
    tedAnnualDate,
    tedTime,
    tedInteger,
    tedDigits,
    tedFloat,
    tedCurrency,
    tedMeasurement,
    tedEMail,
    tedURL,
    tedHex,
    tedIPv4,
    tedIPv6,
};

enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };

class TtvCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TtvCustomEdit(QWidget* parent = nullptr);

    TtvEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TtvEditStyle style);
    // Decimals written by SetFloatValue.
    int Decimals() const { return FDecimals; }
    void SetDecimals(int decimals) { FDecimals = decimals; }
    // The unit of tedMeasurement; for tedCurrency, empty means the regional currency symbol.
    const QString& UnitName() const { return FUnitName; }
    void SetUnitName(const QString& unitName);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment alignment);

    // Days since 30 December 1899; 0 = no date (an empty field). Unreadable text reads as 0.
    double DateValue() const;
    void SetDateValue(double date);
    // The number in the regional notation; unreadable text reads as 0.
    double FloatValue() const;
    void SetFloatValue(double value);

    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }

    // The typing mask of the date and time styles ("dd.MM.yyyy", "dd.mm", "hh:nn"), else empty.
    QString Mask() const;
    // The unit drawn at the right: UnitName, or the currency symbol for tedCurrency.
    QString UnitText() const;

public slots:
    // Pastes the clipboard's text under the style's rules; a refused paste beeps.
    void Paste();

signals:
    // A key or a paste was refused with a beep.
    void Beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The standard context menu, its paste under the same rules as Ctrl+V.
    std::unique_ptr<QMenu> NewContextMenu();

private:
    void Beep();
    // Handles one typed character; the separators "," and "." are already replaced.
    void TypeChar(QChar key);
    void TypeGuided(QChar key);
    // The digits after the decimal separator once key replaces the selection or goes in at
    // the caret.
    int DecimalsAfterTyping(QChar key) const;
    void PasteText(QString clip);
    // Replaces the whole text as an edit of the user (undo, modified flag, textEdited).
    void ReplaceAllText(const QString& text);
    QChar ReplaceSeparator(QChar key) const;
    void UpdateUnitMargin();
    QString FormatNumber(double value) const;

    TtvEditStyle FEditStyle = tedText;
    int FDecimals = 0;
    QString FUnitName;
    TAlignment FAlignment = taLeftJustify;
};

// The control as dialogs place it, its properties published to Qt's property system.
class TtvEdit : public TtvCustomEdit {
    Q_OBJECT
    Q_PROPERTY(int EditStyle READ EditStyleIndex WRITE SetEditStyleIndex)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(QString UnitName READ UnitName WRITE SetUnitName)
    Q_PROPERTY(double DateValue READ DateValue WRITE SetDateValue)
    Q_PROPERTY(double FloatValue READ FloatValue WRITE SetFloatValue)
public:
    explicit TtvEdit(QWidget* parent = nullptr) : TtvCustomEdit(parent) {}

private:
    int EditStyleIndex() const { return EditStyle(); }
    void SetEditStyleIndex(int style) { SetEditStyle(static_cast<TtvEditStyle>(style)); }
};

// The field for a secret (a password, a TAN, a login shown beside one). Selecting its text
// never hands it to the X11 primary selection, whatever the way: the mouse, the keyboard or
// the menu; from there any middle click on the desktop would paste it, with no hint to
// clipboard managers and no wipe. Every copy (Ctrl+C, Ctrl+Insert, cut, the menu) goes to the
// program's clipboard for secrets, which marks and wipes it; dragging the text is off.
class TtvSecretEdit : public TtvEdit {
    Q_OBJECT
public:
    using TCopySecret = std::function<void(const QString& secret)>;

    explicit TtvSecretEdit(QWidget* parent = nullptr);

    // Where the copies go, for as long as Owner lives: the window hands in its clipboard for
    // secrets. Without it these fields copy nothing.
    static void SetSecretClipboard(QObject* owner, TCopySecret copy);

    // Copies the selected text through the clipboard for secrets; Cut also removes it.
    void CopySecret();
    void CutSecret();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool CanCopy() const;
    // The commands whose standard handling would offer the selection to the primary
    // selection; false for a key that is no such command.
    bool EditCommand(QKeyEvent* event);
};

// Reads Text as a date in the regional short date format: 0 when it is empty or no date.
// A missing year is the current one; a two-digit year lies within 50 years of today.
double TextToDateValue(const QString& text);
// The date in the regional short date format; empty for 0.
QString DateValueToText(double date);
