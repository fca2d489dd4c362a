// The guards that keep characters Windows-1252 cannot hold out of edits, and the regional
// settings the controls follow. The helpers that need no widgets are in tl_utils_core.h.
#pragma once

#include "tl_utils_core.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// A validator for line edits that refuses every input holding a character Windows-1252 cannot
// hold; typed and pasted text alike. It changes nothing itself; Refused tells which character
// was turned away so the edit can say so.
class TtvCp1252Validator : public QValidator {
    Q_OBJECT
public:
    explicit TtvCp1252Validator(QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

signals:
    void Refused(const QString& character) const;
};

// Installs a TtvCp1252Validator on Edit and shows Cp1252RefusalText beside the edit whenever
// a character is refused. Returns the validator (owned by Edit).
TtvCp1252Validator* InstallCp1252Guard(QLineEdit* edit);

// Says why a multi-line edit may not take Text (its last accepted text being Accepted); empty
// when it may.
using TtvTextCheck = std::function<QString(const QString& text, const QString& accepted)>;

// Keeps the last accepted text of a multi-line edit; a change that Check refuses is taken back
// whole, the caret goes back to where the refused insertion began and Check's message is shown
// beside the edit. The undo history goes with it, so the refused text cannot come back through
// Undo. Several guards may watch one edit.
void InstallTextGuard(QPlainTextEdit* edit, TtvTextCheck check);

// The same guard for a multi-line text: an insertion holding a character Windows-1252 cannot
// hold is taken back whole, and the message is shown beside the edit.
void InstallCp1252Guard(QPlainTextEdit* edit);

// Overwrites the characters of Shared in its buffer, which every copy of it shares (copies
// that Qt's views and widgets keep and free without wiping); they all hold zeros then.
void WipeSharedText(const QString& shared) noexcept;

// Overwrites the text a line edit holds, a secret, in the edit's own buffers (the text and
// what it shows), then empties the edit. Qt frees the buffers of a replaced or cleared text
// without wiping them, so a field that showed a secret is wiped before it changes or goes.
void WipeLineEdit(QLineEdit* edit);

// Shows Text as a tool tip under Widget (used by the guards; public for other refusals).
void ShowRefusalTip(QWidget* widget, const QString& text);

// ---- Regional settings --------------------------------------------------------------------
//
// What the edit control and DateToText take from the user's regional settings. The masks are
// normalised to fixed widths: day, month, hour and minute two digits, year four digits; the
// letters are D (day), M (month), Y (year), H (hour), N (minute), compared without case.

struct TtvRegionalSettings {
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString CurrencySymbol = QStringLiteral("\u20ac");
    // 0 symbol before the number, 1 after it, 2 before with a blank, 3 after with a blank.
    int CurrencyFormat = 3;

    static TtvRegionalSettings FromLocale(const QLocale& locale);
};

// The settings in force: those of QLocale::system() until SetRegionalSettings replaces them.
const TtvRegionalSettings& RegionalSettings();
void SetRegionalSettings(const TtvRegionalSettings& settings);

// The date as the user reads it: dd<sep>mm<sep>yyyy with the regional date separator; empty
// for 0.
QString DateToText(double date);
