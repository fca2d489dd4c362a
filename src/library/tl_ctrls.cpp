#include "tl_ctrls.h"

#include "tl_lang.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Delete arrives as U+007F; like the codes below 32 it belongs to the standard editing.
bool IsControl(QChar c) {
    return c.unicode() < 32 || c.unicode() == 0x7F;
}

bool IsDateStyle(TtvEditStyle style) {
    return style == tedDate || style == tedAnnualDate;
}

// Mask letters for day, month and year (date) or hour and minute (time).
bool IsMaskLetter(QChar c) {
    return QStringLiteral("dmyhn").contains(c.toLower());
}

bool InSet(QChar c, const char* set) {
    return c.unicode() < 128 && std::strchr(set, static_cast<char>(c.unicode())) != nullptr;
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Reads a number with the regional decimal separator; false when the text is no number.
bool ReadNumber(QString text, double& value) {
    text = text.trimmed();
    const QChar sep = RegionalSettings().DecimalSeparator;
    if (text.isEmpty() || (sep != u'.' && text.contains(u'.')))
        return false;
    text.replace(sep, u'.');
    bool ok = false;
    value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value);
}

// The action of the line edit's standard menu that Qt names Text (before the shortcut).
QAction* StandardMenuAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text().section(u'\t', 0, 0) == text)
            return action;
    return nullptr;
}

} // namespace

// ---- Dates in the regional format -----------------------------------------------------------

double TextToDateValue(const QString& text) {
    const TtvRegionalSettings& rs = RegionalSettings();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QStringList parts = t.split(rs.DateSeparator);
    QString order; // the fields of the format in their order: "dmy", "mdy" ...
    for (const QChar c : rs.ShortDateFormat.toLower())
        if (IsMaskLetter(c) && !order.contains(c))
            order += c;
    if (parts.size() == 2)
        order.remove(u'y');
    if (parts.size() != order.size())
        return 0;
    int day = 0, month = 0, year = QDate::currentDate().year();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        if (part.isEmpty() || part.size() > 4 || !std::all_of(part.begin(), part.end(), IsDigit))
            return 0;
        const int n = part.toInt();
        if (order.at(i) == u'd')
            day = n;
        else if (order.at(i) == u'm')
            month = n;
        else if (part.size() <= 2) {
            const int now = QDate::currentDate().year();
            year = now / 100 * 100 + n;
            if (year > now + 50)
                year -= 100;
            else if (year <= now - 50)
                year += 100;
        } else {
            year = n;
        }
    }
    return DateValueOf(year, month, day);
}

QString DateValueToText(double date) {
    int y = 0, m = 0, d = 0;
    if (!DecodeDateValue(date, y, m, d))
        return {};
    const QString mask = RegionalSettings().ShortDateFormat;
    QString text;
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask.at(i).toLower();
        qsizetype run = 1;
        while (i + run < mask.size() && mask.at(i + run).toLower() == c)
            ++run;
        if (c == u'd')
            text += QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
        else if (c == u'm')
            text += QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        else if (c == u'y')
            text += QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
        else
            text += QString(run, mask.at(i));
        i += run;
    }
    return text;
}

// ---- TtvCustomEdit --------------------------------------------------------------------------

TtvCustomEdit::TtvCustomEdit(QWidget* parent) : QLineEdit(parent) {}

void TtvCustomEdit::SetEditStyle(TtvEditStyle style) {
    FEditStyle = style;
    // Input methods would bypass the key filter; only free text needs them.
    setAttribute(Qt::WA_InputMethodEnabled, style == tedText);
    // A drop cannot be checked like a typed key or a paste.
    setAcceptDrops(style == tedText);
    UpdateUnitMargin();
}

void TtvCustomEdit::SetUnitName(const QString& unitName) {
    FUnitName = unitName;
    UpdateUnitMargin();
}

void TtvCustomEdit::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    const Qt::Alignment h = alignment == taRightJustify ? Qt::AlignRight
                            : alignment == taCenter     ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
    setAlignment(h | Qt::AlignVCenter);
}

QString TtvCustomEdit::Mask() const {
    const TtvRegionalSettings& rs = RegionalSettings();
    switch (FEditStyle) {
    case tedDate:
        return rs.ShortDateFormat;
    case tedAnnualDate: {
        const QString f = rs.ShortDateFormat.toLower();
        const QString sep(rs.DateSeparator);
        return f.indexOf(u'd') < f.indexOf(u'm')
                   ? QStringLiteral("dd") + sep + QStringLiteral("mm")
                   : QStringLiteral("mm") + sep + QStringLiteral("dd");
    }
    case tedTime:
        return rs.ShortTimeFormat;
    default:
        return {};
    }
}

QString TtvCustomEdit::UnitText() const {
    if (FEditStyle == tedMeasurement)
        return FUnitName;
    if (FEditStyle == tedCurrency)
        return FUnitName.isEmpty() ? RegionalSettings().CurrencySymbol : FUnitName;
    return {};
}

void TtvCustomEdit::UpdateUnitMargin() {
    const QString unit = UnitText();
    const int width = unit.isEmpty() ? 0 : fontMetrics().horizontalAdvance(unit + u' ');
    setTextMargins(0, 0, width, 0);
    update();
}

void TtvCustomEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        UpdateUnitMargin();
}

void TtvCustomEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    const QString unit = UnitText();
    if (unit.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    r.adjust(0, 0, -2, 0); // the line edit's own horizontal margin
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, unit);
}

void TtvCustomEdit::Beep() {
    QApplication::beep();
    emit Beeped();
}

QChar TtvCustomEdit::ReplaceSeparator(QChar key) const {
    if (key != u',' && key != u'.')
        return key;
    const TtvRegionalSettings& rs = RegionalSettings();
    switch (FEditStyle) {
    case tedDate:
    case tedAnnualDate:
        return rs.DateSeparator;
    case tedTime:
        return rs.TimeSeparator;
    case tedFloat:
    case tedCurrency:
    case tedMeasurement:
        return rs.DecimalSeparator;
    case tedIPv4:
    case tedIPv6:
        return u'.';
    default:
        return key;
    }
}

void TtvCustomEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        Paste();
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Free text, read-only fields, keys without text and control characters (Enter and Esc
    // among them, which the line edit hands on to the dialog's buttons) take the standard way.
    // Ctrl combinations are commands, never text (the line edit drops them as well).
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool command =
        mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (FEditStyle == tedText || isReadOnly() || typed.isEmpty() || command ||
        std::any_of(typed.begin(), typed.end(), IsControl)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    for (const QChar c : typed)
        TypeChar(ReplaceSeparator(c));
    event->accept();
}

void TtvCustomEdit::TypeChar(QChar key) {
    const QChar decimal = RegionalSettings().DecimalSeparator;
    bool accept = false;
    switch (FEditStyle) {
    case tedText:
        accept = true;
        break;
    case tedDate:
    case tedAnnualDate:
    case tedTime:
        TypeGuided(key);
        return;
    case tedInteger:
    case tedDigits:
        accept = IsDigit(key);
        break;
    case tedFloat:
    case tedCurrency:
        accept = IsDigit(key) || (key == decimal && !text().contains(decimal));
        // "1.234,56" typed under the other notation would otherwise end as 1,23456 and be
        // stored as 1,23: a decimal the value cannot keep is refused where it is typed.
        if (accept && FDecimals > 0 && DecimalsAfterTyping(key) > FDecimals) {
            emit Beeped();
            ShowRefusalTip(
                this, FormatString(LibraryText(QStringLiteral("MsgTooManyDecimals")), {FDecimals}));
            return;
        }
        break;
    case tedMeasurement:
        accept = IsDigit(key) || key == decimal;
        break;
    case tedEMail:
    case tedURL:
        accept = IsDigit(key) || IsAsciiLetter(key) || InSet(key, ".@_");
        break;
    case tedHex:
        accept = IsDigit(key) || InSet(key, "ABCDEFabcdef");
        break;
    case tedIPv4:
    case tedIPv6:
        accept = IsDigit(key) || key == u'.';
        break;
    }
    if (accept)
        insert(QString(key));
}

int TtvCustomEdit::DecimalsAfterTyping(QChar key) const {
    QString candidate = text();
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        candidate.remove(at, selectedText().size());
    }
    candidate.insert(at, key);
    const qsizetype separator = candidate.indexOf(RegionalSettings().DecimalSeparator);
    if (separator < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = separator + 1; i < candidate.size() && IsDigit(candidate.at(i)); ++i)
        ++decimals;
    return decimals;
}

void TtvCustomEdit::TypeGuided(QChar key) {
    const bool time = FEditStyle == tedTime;
    const QChar sep = time ? RegionalSettings().TimeSeparator : RegionalSettings().DateSeparator;
    if (!IsDigit(key) && key != sep)
        return;
    const QString mask = Mask();
    const auto maskAt = [&mask](qsizetype i) {
        return i >= 0 && i < mask.size() ? mask.at(i) : QChar();
    };

    QString candidate = text();
    qsizetype pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        candidate.remove(pos, selectedText().size());
    }
    candidate.insert(pos, key);
    if (candidate.size() > mask.size()) {
        Beep();
        return;
    }

    bool dropped = false;
    if (key == sep && maskAt(pos) != sep) {
        // A separator typed inside a part pads that part to its two digits.
        const QChar c = maskAt(pos).toLower();
        const QChar p = maskAt(pos - 1).toLower();
        if (c == u'd' || c == u'm' || c == u'h' || c == u'n') {
            if (p != c) {
                candidate.insert(pos, time ? QStringLiteral("00") : QStringLiteral("01"));
                pos += 2;
            } else if (!time && candidate.at(pos - 1) == u'0') {
                dropped = true; // day or month 00 does not exist
            } else {
                candidate.insert(pos - 1, u'0');
                pos += 1;
            }
        }
        if (maskAt(pos) != sep)
            dropped = true;
    }
    // Padding in the middle of a text must not push it past the mask either.
    if (candidate.size() > mask.size())
        dropped = true;
    if (dropped) {
        Beep();
        return;
    }
    if (maskAt(pos + 1) == sep) {
        // The part is complete: the separator follows by itself. In the middle of the text
        // one that is already there is stepped over.
        if (pos + 1 == candidate.size()) {
            candidate += sep;
            pos += 1;
        } else if (candidate.at(pos + 1) == sep) {
            pos += 1;
        }
    }
    ReplaceAllText(candidate);
    setCursorPosition(static_cast<int>(pos + 1));
}

void TtvCustomEdit::ReplaceAllText(const QString& newText) {
    if (text().isEmpty()) {
        insert(newText);
        return;
    }
    setSelection(0, static_cast<int>(text().size()));
    insert(newText);
}

void TtvCustomEdit::Paste() {
    if (isReadOnly())
        return;
    PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void TtvCustomEdit::PasteText(QString clip) {
    // Only the first line, up to the first control character.
    for (qsizetype i = 0; i < clip.size(); ++i)
        if (clip.at(i).unicode() < 32) {
            clip.truncate(i);
            break;
        }
    if (FEditStyle == tedText) {
        if (!clip.isEmpty() || hasSelectedText())
            insert(clip);
        return;
    }
    if (!IsDateStyle(FEditStyle)) {
        Beep();
        return;
    }
    QString candidate = text();
    qsizetype pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        candidate.remove(pos, selectedText().size());
    }
    candidate.insert(pos, clip);
    const QString mask = Mask();
    bool fits = candidate.size() <= mask.size();
    for (qsizetype i = 0; fits && i < candidate.size(); ++i)
        fits = IsMaskLetter(mask.at(i)) ? IsDigit(candidate.at(i)) : candidate.at(i) == mask.at(i);
    if (!fits) {
        Beep();
        return;
    }
    insert(clip);
}

std::unique_ptr<QMenu> TtvCustomEdit::NewContextMenu() {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's paste must follow the same rules as Ctrl+V.
    if (QAction* paste = StandardMenuAction(*menu, QLineEdit::tr("&Paste"))) {
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &TtvCustomEdit::Paste);
    }
    return menu;
}

void TtvCustomEdit::contextMenuEvent(QContextMenuEvent* event) {
    NewContextMenu()->exec(event->globalPos());
}

void TtvCustomEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TtvCustomEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The X11 selection paste with the middle button, under the same rules.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly()) {
            deselect();
            setCursorPosition(cursorPositionAt(event->position().toPoint()));
            PasteText(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// ---- TtvSecretEdit --------------------------------------------------------------------------
//
// A line edit offers its selection to the primary selection at the end of every key command it
// knows and at every release of the left button; only a masked echo stops that, and a secret
// shown in clear has none. So the secret field takes those commands itself, through the line
// edit's public operations, which leave the primary selection alone. The line edit's own
// handling is left only the keys after which nothing is selected (typing, moving the caret,
// deleting) or that end before it (Enter); any other key it does not know is passed on.

namespace {

struct TSecretClipboardHook {
    QPointer<QObject> Owner;
    TtvSecretEdit::TCopySecret Copy;
};

TSecretClipboardHook& SecretClipboardHook() {
    static TSecretClipboardHook hook;
    return hook;
}

bool Matches(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

bool IsStandardKey(QKeyEvent* event) {
    for (int key = QKeySequence::HelpContents; key <= QKeySequence::Cancel; ++key)
        if (event->matches(static_cast<QKeySequence::StandardKey>(key)))
            return true;
    return false;
}

// Text typed into the field: the line edit inserts it (or refuses it) and stops there.
bool IsTyping(QKeyEvent* event) {
    const QString typed = event->text();
    return !typed.isEmpty() && std::none_of(typed.begin(), typed.end(), IsControl) &&
           !IsStandardKey(event);
}

} // namespace

TtvSecretEdit::TtvSecretEdit(QWidget* parent) : TtvEdit(parent) {
    // A drag would hand the text to whatever program it is dropped on, unmarked.
    setDragEnabled(false);
}

void TtvSecretEdit::SetSecretClipboard(QObject* owner, TCopySecret copy) {
    SecretClipboardHook() = {owner, std::move(copy)};
}

bool TtvSecretEdit::CanCopy() const {
    const TSecretClipboardHook& hook = SecretClipboardHook();
    // A masked secret stays as hidden as the line edit keeps it.
    return hook.Owner && hook.Copy && echoMode() == Normal && hasSelectedText();
}

void TtvSecretEdit::CopySecret() {
    if (!CanCopy())
        return;
    QString secret = selectedText();
    SecretClipboardHook().Copy(secret);
    SecureWipe(secret);
}

void TtvSecretEdit::CutSecret() {
    if (isReadOnly() || !CanCopy())
        return;
    CopySecret();
    del();
}

void TtvSecretEdit::keyPressEvent(QKeyEvent* event) {
    using K = QKeySequence;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Checked before the moves: a key bound to a command and a move is that command.
    if (!enter && EditCommand(event)) {
        event->accept();
        return;
    }
    const bool moves =
        Matches(event, {K::MoveToNextChar, K::MoveToPreviousChar, K::MoveToNextWord,
                        K::MoveToPreviousWord, K::MoveToStartOfLine, K::MoveToEndOfLine,
                        K::MoveToStartOfBlock, K::MoveToEndOfBlock});
    if (enter || moves || IsTyping(event)) {
        TtvEdit::keyPressEvent(event);
        return;
    }
    if (Matches(event, {K::Delete, K::Backspace, K::DeleteStartOfWord, K::DeleteEndOfWord}) ||
        event->key() == Qt::Key_Backspace) {
        // They take the selected text away, which leaves nothing to offer; in a read-only field
        // they do nothing.
        if (isReadOnly())
            event->accept();
        else
            TtvEdit::keyPressEvent(event);
        return;
    }
    event->ignore();
}

bool TtvSecretEdit::EditCommand(QKeyEvent* event) {
    using K = QKeySequence;
    const bool editable = !isReadOnly();
    const int forward = layoutDirection() == Qt::LeftToRight ? 1 : -1;
    // Without a clear text there are no words to step over.
    const bool words = echoMode() == Normal;
    if (event->matches(K::Undo)) {
        if (editable)
            undo();
    } else if (event->matches(K::Redo)) {
        if (editable)
            redo();
    } else if (event->matches(K::SelectAll)) {
        selectAll();
    } else if (event->matches(K::Copy)) {
        CopySecret();
    } else if (event->matches(K::Paste)) {
        if (editable)
            Paste();
    } else if (event->matches(K::Cut)) {
        CutSecret();
    } else if (event->matches(K::DeleteEndOfLine)) {
        if (editable && cursorPosition() < text().size()) {
            setSelection(cursorPosition(), static_cast<int>(text().size()) - cursorPosition());
            CutSecret();
        }
    } else if (event->matches(K::DeleteCompleteLine)) {
        if (editable) {
            selectAll();
            CutSecret();
        }
    } else if (Matches(event, {K::SelectStartOfLine, K::SelectStartOfBlock})) {
        home(true);
    } else if (Matches(event, {K::SelectEndOfLine, K::SelectEndOfBlock})) {
        end(true);
    } else if (event->matches(K::SelectNextChar)) {
        cursorForward(true, forward);
    } else if (event->matches(K::SelectPreviousChar)) {
        cursorForward(true, -forward);
    } else if (event->matches(K::SelectNextWord)) {
        if (!words)
            forward > 0 ? end(true) : home(true);
        else if (forward > 0)
            cursorWordForward(true);
        else
            cursorWordBackward(true);
    } else if (event->matches(K::SelectPreviousWord)) {
        if (!words)
            forward > 0 ? home(true) : end(true);
        else if (forward > 0)
            cursorWordBackward(true);
        else
            cursorWordForward(true);
    } else {
        return false;
    }
    return true;
}

void TtvSecretEdit::mouseReleaseEvent(QMouseEvent* event) {
    // Nothing else in the release of the left button matters for an edit without dragging.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    TtvEdit::mouseReleaseEvent(event);
}

void TtvSecretEdit::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = NewContextMenu();
    if (QAction* copy = StandardMenuAction(*menu, QLineEdit::tr("&Copy"))) {
        copy->disconnect();
        copy->setEnabled(CanCopy());
        connect(copy, &QAction::triggered, this, &TtvSecretEdit::CopySecret);
    }
    if (QAction* cut = StandardMenuAction(*menu, QLineEdit::tr("Cu&t"))) {
        cut->disconnect();
        cut->setEnabled(!isReadOnly() && CanCopy());
        connect(cut, &QAction::triggered, this, &TtvSecretEdit::CutSecret);
    }
    menu->exec(event->globalPos());
}

// ---- Values ---------------------------------------------------------------------------------

double TtvCustomEdit::DateValue() const {
    return TextToDateValue(text());
}

void TtvCustomEdit::SetDateValue(double date) {
    setText(date == 0 ? QString() : DateValueToText(date));
}

QString TtvCustomEdit::FormatNumber(double value) const {
    const int decimals = FEditStyle == tedInteger ? 0 : std::max(FDecimals, 0);
    QString number = QString::number(value, 'f', decimals);
    // No "-0,00" for a value that rounds to zero.
    if (number.startsWith(u'-') && number.count(u'0') == number.size() - 1 - (decimals > 0))
        number.remove(0, 1);
    if (decimals > 0)
        number.replace(u'.', RegionalSettings().DecimalSeparator);
    return number;
}

void TtvCustomEdit::SetFloatValue(double value) {
    const TtvRegionalSettings& rs = RegionalSettings();
    switch (FEditStyle) {
    case tedInteger:
    case tedFloat:
        setText(FormatNumber(value));
        break;
    case tedCurrency: {
        const QString n = FormatNumber(value);
        const QString& s = rs.CurrencySymbol;
        switch (rs.CurrencyFormat) {
        case 0:
            setText(s + n);
            break;
        case 1:
            setText(n + s);
            break;
        case 2:
            setText(s + u' ' + n);
            break;
        default:
            setText(n + u' ' + s);
            break;
        }
        break;
    }
    case tedMeasurement:
        setText(FUnitName.isEmpty() ? FormatNumber(value) : FormatNumber(value) + u' ' + FUnitName);
        break;
    default:
        setText(QString());
        break;
    }
}

double TtvCustomEdit::FloatValue() const {
    const TtvRegionalSettings& rs = RegionalSettings();
    QString t = text().trimmed();
    if (FEditStyle == tedCurrency && !rs.CurrencySymbol.isEmpty()) {
        // A typed amount has no symbol; a written one has it where the format puts it.
        const QString& s = rs.CurrencySymbol;
        if ((rs.CurrencyFormat == 0 || rs.CurrencyFormat == 2) && t.startsWith(s))
            t.remove(0, s.size());
        else if ((rs.CurrencyFormat == 1 || rs.CurrencyFormat == 3) && t.endsWith(s))
            t.chop(s.size());
    } else if (FEditStyle == tedMeasurement && !FUnitName.isEmpty() &&
               t.endsWith(u' ' + FUnitName)) {
        t.chop(FUnitName.size() + 1);
    }
    double value = 0;
    return ReadNumber(t, value) ? value : 0;
}
