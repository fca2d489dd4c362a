#include "tl_utils.h"

#include "ts_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>

#include <algorithm>

TtvCp1252Validator::TtvCp1252Validator(QObject* parent) : QValidator(parent) {}

QValidator::State TtvCp1252Validator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    const qsizetype bad = FirstNonCp1252(input);
    if (bad < 0)
        return Acceptable;
    emit Refused(CharacterAt(input, bad));
    return Invalid;
}

void ShowRefusalTip(QWidget* widget, const QString& text) {
    QApplication::beep();
    if (!widget)
        return;
    QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), text, widget);
}

void WipeSharedText(const QString& shared) noexcept {
    // A literal's characters lie in read-only memory; they hold no secret.
    if (!shared.isEmpty() && shared.data_ptr().isMutable())
        ts::SecureWipe(const_cast<QChar*>(shared.constData()),
                       static_cast<std::size_t>(shared.size()) * sizeof(QChar));
}

void WipeLineEdit(QLineEdit* edit) {
    // The text and the laid-out text the edit shows (a copy of its own, unless it shows
    // bullets); the undo steps of the clear below then hold only the wiped characters.
    WipeSharedText(edit->text());
    WipeSharedText(edit->displayText());
    edit->clear();
}

TtvCp1252Validator* InstallCp1252Guard(QLineEdit* edit) {
    auto* validator = new TtvCp1252Validator(edit);
    QObject::connect(validator, &TtvCp1252Validator::Refused, edit,
                     [edit](const QString& c) { ShowRefusalTip(edit, Cp1252RefusalText(c)); });
    edit->setValidator(validator);
    return validator;
}

namespace {

class TTextGuard : public QObject {
public:
    TTextGuard(QPlainTextEdit* edit, TtvTextCheck check)
        : QObject(edit), FEdit(edit), FCheck(std::move(check)), FAccepted(edit->toPlainText()) {
        connect(edit, &QPlainTextEdit::textChanged, this, &TTextGuard::Check);
    }

private:
    void Check() {
        if (FRestoring)
            return;
        const QString text = FEdit->toPlainText();
        const QString refusal = FCheck(text, FAccepted);
        if (refusal.isEmpty()) {
            FAccepted = text;
            return;
        }
        const qsizetype grown = text.size() - FAccepted.size();
        const int caret =
            FEdit->textCursor().position() - static_cast<int>(std::max<qsizetype>(grown, 0));
        FRestoring = true;
        FEdit->setPlainText(FAccepted);
        FRestoring = false;
        QTextCursor cursor = FEdit->textCursor();
        cursor.setPosition(std::clamp<int>(caret, 0, static_cast<int>(FAccepted.size())));
        FEdit->setTextCursor(cursor);
        ShowRefusalTip(FEdit, refusal);
    }

    QPlainTextEdit* FEdit;
    TtvTextCheck FCheck;
    QString FAccepted;
    bool FRestoring = false;
};

} // namespace

void InstallTextGuard(QPlainTextEdit* edit, TtvTextCheck check) {
    new TTextGuard(edit, std::move(check));
}

void InstallCp1252Guard(QPlainTextEdit* edit) {
    InstallTextGuard(edit, [](const QString& text, const QString&) {
        const qsizetype bad = FirstNonCp1252(text);
        return bad < 0 ? QString() : Cp1252RefusalText(CharacterAt(text, bad));
    });
}

// ---- Regional settings ----------------------------------------------------------------------

namespace {

struct TFormatParts {
    QString Letters; // one letter per field, in order ("dMy", "hn")
    QChar Separator; // the first character between the first two fields
    bool Valid = false;
};

// Splits a Qt date or time format into its fields. Quoted literals and the AM/PM marker are
// dropped; seconds too, since the masks know hours and minutes only.
TFormatParts SplitFormat(const QString& format, bool time) {
    TFormatParts parts;
    QString between;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        QChar field;
        if (!time && c == u'd' && run <= 2)
            field = u'd';
        else if (!time && c == u'M')
            field = u'M';
        else if (!time && c == u'y')
            field = u'y';
        else if (time && (c == u'h' || c == u'H'))
            field = u'h';
        else if (time && c == u'm')
            field = u'n';
        if (!field.isNull()) {
            if (parts.Letters.contains(field))
                return {};
            if (!parts.Letters.isEmpty() && parts.Separator.isNull()) {
                for (const QChar b : between)
                    if (!b.isSpace()) {
                        parts.Separator = b;
                        break;
                    }
            }
            parts.Letters += field;
            between.clear();
        } else if (!c.isLetter()) {
            between += QString(run, c);
        }
        i += run;
    }
    parts.Valid = parts.Letters.size() == (time ? 2 : 3) && !parts.Separator.isNull();
    return parts;
}

QString MaskOf(const QString& letters, QChar sep) {
    QString mask;
    for (const QChar l : letters) {
        if (!mask.isEmpty())
            mask += sep;
        if (l == u'y')
            mask += QStringLiteral("yyyy");
        else
            mask += QString(2, l);
    }
    return mask;
}

TtvRegionalSettings& CurrentSettings() {
    static TtvRegionalSettings settings = TtvRegionalSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace

TtvRegionalSettings TtvRegionalSettings::FromLocale(const QLocale& locale) {
    TtvRegionalSettings s;
    const TFormatParts date = SplitFormat(locale.dateFormat(QLocale::ShortFormat), false);
    if (date.Valid) {
        s.DateSeparator = date.Separator;
        s.ShortDateFormat = MaskOf(date.Letters, date.Separator);
    }
    const TFormatParts time = SplitFormat(locale.timeFormat(QLocale::ShortFormat), true);
    if (time.Valid) {
        s.TimeSeparator = time.Separator;
        s.ShortTimeFormat = MaskOf(time.Letters, time.Separator);
    }
    const QString point = locale.decimalPoint();
    if (!point.isEmpty())
        s.DecimalSeparator = point.at(0);
    s.CurrencySymbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString sample = locale.toCurrencyString(1.0);
    const qsizetype at = s.CurrencySymbol.isEmpty() ? -1 : sample.indexOf(s.CurrencySymbol);
    if (at < 0) {
        s.CurrencyFormat = 0;
    } else if (at == 0) {
        const qsizetype next = s.CurrencySymbol.size();
        s.CurrencyFormat = next < sample.size() && sample.at(next).isSpace() ? 2 : 0;
    } else {
        s.CurrencyFormat = sample.at(at - 1).isSpace() ? 3 : 1;
    }
    return s;
}

const TtvRegionalSettings& RegionalSettings() {
    return CurrentSettings();
}

void SetRegionalSettings(const TtvRegionalSettings& settings) {
    CurrentSettings() = settings;
}

// ---- Date values ----------------------------------------------------------------------------

QString DateToText(double date) {
    int y = 0, m = 0, d = 0;
    if (!DecodeDateValue(date, y, m, d))
        return {};
    const QChar sep = RegionalSettings().DateSeparator;
    return QStringLiteral("%1%2%3%4%5")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(y, 4, 10, QLatin1Char('0'));
}
