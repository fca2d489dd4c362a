#include "ts_interop_fit.h"

#include "ts_class.h"
#include "ts_cp1252.h"

#include <QDateTime>

#include <unordered_set>

namespace interop {

namespace {

constexpr qsizetype kShortWidth = ts::kTextWidth;
constexpr qsizetype kUrlWidth = ts::kURLWidth;
constexpr qsizetype kRemarksWidth = static_cast<qsizetype>(ts::kMaxRemarksLength);

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QString CharacterText(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Every character Windows-1252 cannot hold as "<U+20AC>", so that the remarks keep the whole
// value in a form the user can read.
QString Escaped(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (ts::UnicodeToCp1252(c) >= 0)
            out += CharacterText(c);
        else
            out += QStringLiteral("<U+%1>").arg(
                QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0'));
    }
    return out;
}

// The same text with every character Windows-1252 cannot hold as "?".
QString Replaced(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4())
        out += ts::UnicodeToCp1252(c) >= 0 ? CharacterText(c) : QStringLiteral("?");
    return out;
}

ts::Bytes Encoded(const QString& text) {
    ts::Bytes bytes;
    ts::EncodeCp1252(View(Replaced(text)), bytes);
    return bytes;
}

ts::Bytes Folded(const QString& text) {
    ts::Bytes bytes = Encoded(text);
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return bytes;
}

QString Decoded(const ts::Bytes& bytes) {
    const std::u16string text = ts::DecodeCp1252(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Checks one field against its width; appends what does not fit and gives the value the field
// gets.
QString FitField(const QString& name, const QString& value, qsizetype width,
                 std::vector<TMisfit>& misfits) {
    if (const auto refusal = ts::FirstNonCp1252(View(value)))
        misfits.push_back({name, TMisfitReason::NotCp1252,
                           static_cast<qsizetype>(refusal->Position), 0,
                           CharacterText(refusal->Character)});
    const QString replaced = Replaced(value);
    if (replaced.size() > width)
        misfits.push_back({name, TMisfitReason::TooLong, replaced.size(), width, {}});
    else if (replaced.endsWith(u' '))
        misfits.push_back({name, TMisfitReason::TrailingBlank, 0, 0, {}});
    return replaced.left(width);
}

const char* FieldLabel(const QString& field) {
    if (field == QLatin1String("title"))
        return "Title";
    if (field == QLatin1String("username"))
        return "User name";
    if (field == QLatin1String("password"))
        return "Password";
    if (field == QLatin1String("url"))
        return "URL";
    return "Group";
}

double DateValue(const QDate& day) {
    // The packed date of a key file reaches into the year 5447.
    if (!day.isValid() || day.year() < 1 || day.year() > 5000)
        return 0.0;
    return ts::EncodeDate(day.year(), day.month(), day.day());
}

struct TPlanned {
    QString Group;
    QString Title;
    QString UserName;
    QString Password;
    QString URL;
    QString Remarks;
    std::vector<TMisfit> Misfits;
    bool Taken = false;
};

// One pass over the entries in order, as they would come into Target with Choices (entries
// skipped by choice count for no limit and no duplicate).
std::vector<TPlanned> Plan(const TForeignFile& file, const ts::TSecretList& target,
                           const std::vector<TFitChoice>* choices) {
    std::unordered_set<ts::Bytes> descriptions;
    for (int i = 0; i < target.Count(); ++i) {
        ts::Bytes folded = target.Secrets(i).Description();
        for (char& c : folded)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        descriptions.insert(std::move(folded));
    }
    std::unordered_set<ts::Bytes> categories;
    for (const ts::Bytes& name : target.Categories())
        categories.insert(Folded(Decoded(name)));
    std::size_t keys = static_cast<std::size_t>(target.Count());

    std::vector<TPlanned> plan(file.Entries.size());
    for (std::size_t i = 0; i < file.Entries.size(); ++i) {
        const TForeignEntry& entry = file.Entries[i];
        TPlanned& p = plan[i];
        const bool skipped =
            choices != nullptr && i < choices->size() && (*choices)[i] == TFitChoice::Skip;
        QStringList kept;
        auto field = [&](const char* name, const QString& value, qsizetype width) {
            const std::size_t before = p.Misfits.size();
            QString fitted = FitField(QLatin1String(name), value, width, p.Misfits);
            if (p.Misfits.size() != before)
                kept.append(QLatin1String(FieldLabel(QLatin1String(name))) + QStringLiteral(": ") +
                            Escaped(value));
            return fitted;
        };
        p.Title = field("title", entry.Title, kShortWidth);
        p.UserName = field("username", entry.UserName, kShortWidth);
        p.Password = field("password", entry.Password, kShortWidth);
        p.URL = field("url", entry.URL, kUrlWidth);
        p.Group = field("group", entry.Group, kShortWidth);
        while (p.Group.endsWith(u' '))
            p.Group.chop(1);

        if (!skipped && !p.Group.isEmpty()) {
            const ts::Bytes folded = Folded(p.Group);
            if (!categories.contains(folded)) {
                if (categories.size() >= static_cast<std::size_t>(ts::kMaxCategories)) {
                    p.Misfits.push_back({QStringLiteral("group"),
                                         TMisfitReason::TooManyCategories,
                                         0,
                                         ts::kMaxCategories,
                                         {}});
                    if (!kept.join(u'\n').contains(QLatin1String("Group: ")))
                        kept.append(QStringLiteral("Group: ") + Escaped(entry.Group));
                    p.Group.clear();
                } else {
                    categories.insert(folded);
                }
            }
        }

        while (p.Title.endsWith(u' '))
            p.Title.chop(1);
        if (!skipped && descriptions.contains(Folded(p.Title))) {
            p.Misfits.push_back({QStringLiteral("title"), TMisfitReason::Duplicate, 0, 0, {}});
            bool titleKept = false;
            for (const QString& line : kept)
                titleKept = titleKept || line.startsWith(QLatin1String("Title: "));
            if (!titleKept)
                kept.append(QStringLiteral("Title: ") + Escaped(entry.Title));
            for (int n = 2;; ++n) {
                const QString suffix = QStringLiteral(" (%1)").arg(n);
                QString candidate = p.Title.left(kShortWidth - suffix.size());
                while (candidate.endsWith(u' '))
                    candidate.chop(1);
                candidate += suffix;
                if (!descriptions.contains(Folded(candidate))) {
                    p.Title = candidate;
                    break;
                }
            }
        }
        if (!skipped) {
            if (keys >= static_cast<std::size_t>(ts::kMaxSecrets))
                p.Misfits.push_back(
                    {QStringLiteral("title"), TMisfitReason::TooManyKeys, 0, ts::kMaxSecrets, {}});
            else
                ++keys;
            descriptions.insert(Folded(p.Title));
        }

        // The remarks: the notes, the other fields, then the whole values of what was cut.
        QStringList parts;
        if (!entry.Notes.isEmpty())
            parts.append(entry.Notes);
        parts += entry.Extra;
        parts += kept;
        QString remarks = parts.join(u'\n');
        if (const auto refusal = ts::FirstNonCp1252(View(remarks))) {
            p.Misfits.push_back({QStringLiteral("notes"), TMisfitReason::NotCp1252,
                                 static_cast<qsizetype>(refusal->Position), 0,
                                 CharacterText(refusal->Character)});
            remarks = Escaped(remarks);
        }
        remarks.replace(u'\n', QLatin1String("\r\n"));
        while (remarks.endsWith(u' '))
            remarks.chop(1);
        if (remarks.size() > kRemarksWidth) {
            p.Misfits.push_back({QStringLiteral("notes"),
                                 TMisfitReason::TooLong,
                                 remarks.size(),
                                 kRemarksWidth,
                                 {}});
            remarks.truncate(kRemarksWidth);
        }
        p.Remarks = remarks;
        p.Taken = !skipped;
        for (const TMisfit& misfit : p.Misfits)
            if (misfit.Reason == TMisfitReason::TooManyKeys)
                p.Taken = false;
    }
    return plan;
}

} // namespace

bool TEntryFit::CanKeep() const {
    for (const TMisfit& misfit : Misfits)
        if (misfit.Reason == TMisfitReason::TooManyKeys)
            return false;
    return true;
}

QString ReasonText(TMisfitReason reason) {
    switch (reason) {
    case TMisfitReason::TooLong:
        return QStringLiteral("too long");
    case TMisfitReason::NotCp1252:
        return QStringLiteral("character outside Windows-1252");
    case TMisfitReason::TrailingBlank:
        return QStringLiteral("ends in a blank");
    case TMisfitReason::Duplicate:
        return QStringLiteral("duplicate description");
    case TMisfitReason::TooManyKeys:
        return QStringLiteral("more than 65535 keys");
    case TMisfitReason::TooManyCategories:
        return QStringLiteral("more than 255 categories");
    }
    return {};
}

TFitReport CheckFit(const TForeignFile& file, const ts::TSecretList& target) {
    TFitReport report;
    report.Entries = static_cast<int>(file.Entries.size());
    std::vector<TPlanned> plan = Plan(file, target, nullptr);
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (!plan[i].Misfits.empty())
            report.Misfits.push_back({static_cast<int>(i), std::move(plan[i].Misfits)});
    return report;
}

TImportResult BuildImport(const TForeignFile& file, const ts::TSecretList& target,
                          const std::vector<TFitChoice>& choices, ts::TSecretList& out) {
    const std::vector<TPlanned> plan = Plan(file, target, &choices);
    TImportResult result;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const TPlanned& p = plan[i];
        if (!p.Taken) {
            result.Skipped.push_back(static_cast<int>(i));
            continue;
        }
        auto key = std::make_unique<ts::TSecret>(out);
        key->SetDescription(Encoded(p.Title));
        key->SetLogin(Encoded(p.UserName));
        key->SetPassword(Encoded(p.Password));
        key->SetURL(Encoded(p.URL));
        ts::Bytes remarks = Encoded(p.Remarks);
        key->SetRemarks(remarks);
        ts::SecureWipe(remarks);
        key->SetCreationDate(DateValue(file.Entries[i].Created));
        key->SetExpirationDate(DateValue(file.Entries[i].Expires));
        if (!p.Group.isEmpty()) {
            const ts::Bytes name = Encoded(p.Group);
            int number = 0;
            for (std::size_t c = 0; c < out.Categories().size(); ++c)
                if (Folded(Decoded(out.Categories()[c])) == Folded(p.Group))
                    number = static_cast<int>(c) + 1;
            if (number == 0)
                number = out.AddCategory(name);
            key->SetCategory(number);
        }
        out.AddSecret(std::move(key));
        ++result.Imported;
    }
    return result;
}

std::vector<TForeignEntry> EntriesOf(const ts::TSecretList& document) {
    std::vector<TForeignEntry> entries;
    entries.reserve(static_cast<std::size_t>(document.Count()));
    auto day = [](double value) {
        int y = 0;
        int m = 0;
        int d = 0;
        return value != 0.0 && ts::TryDecodeDate(value, y, m, d) ? QDate(y, m, d) : QDate();
    };
    for (int i = 0; i < document.Count(); ++i) {
        const ts::TSecret& key = document.Secrets(i);
        TForeignEntry entry;
        const int category = key.Category();
        if (category > 0 && static_cast<std::size_t>(category) <= document.Categories().size())
            entry.Group = Decoded(document.Categories()[static_cast<std::size_t>(category) - 1]);
        entry.Title = Decoded(key.Description());
        entry.UserName = Decoded(key.Login());
        entry.Password = Decoded(key.Password());
        entry.URL = Decoded(key.URL());
        entry.Notes = detail::UnixLines(Decoded(key.Remarks()));
        entry.Created = day(key.CreationDate());
        entry.Expires = day(key.ExpirationDate());
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace interop
