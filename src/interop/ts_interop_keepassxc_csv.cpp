// KeePassXC's CSV: "Group","Title","Username","Password","URL","Notes","TOTP","Icon",
// "Last Modified","Created"; the group path starts with the root group's name.
#include "ts_interop.h"

#include "ts_interop_csv.h"

#include <QDateTime>

namespace interop {

namespace {

// KeePassXC names its recycle bin after the language it ran in.
bool IsRecycleBin(const QString& group) {
    const QString top = group.section(u'/', 0, 0);
    return top == QLatin1String("Recycle Bin") || top == QLatin1String("Papierkorb");
}

} // namespace

TForeignFile ReadKeePassXcCsv(const QByteArray& content) {
    const TCsvTable table =
        ReadCsvTable(content, "KeePassXC CSV",
                     {QStringLiteral("group"), QStringLiteral("title"), QStringLiteral("username"),
                      QStringLiteral("password"), QStringLiteral("url"), QStringLiteral("notes")});
    TForeignFile file;
    for (const QStringList& row : table.Rows) {
        TForeignEntry entry;
        // Without the root group, which is the database's name.
        const QString path = table.Field(row, QStringLiteral("group"));
        entry.Group = path.contains(u'/') ? path.section(u'/', 1) : QString();
        entry.Title = table.Field(row, QStringLiteral("title"));
        entry.UserName = table.Field(row, QStringLiteral("username"));
        entry.Password = table.Field(row, QStringLiteral("password"));
        entry.URL = table.Field(row, QStringLiteral("url"));
        entry.Notes = detail::UnixLines(table.Field(row, QStringLiteral("notes")));
        const QString totp = table.Field(row, QStringLiteral("totp"));
        if (!totp.isEmpty())
            entry.Extra.append(QStringLiteral("TOTP: ") + totp);
        entry.Created = detail::DayOfIsoTime(table.Field(row, QStringLiteral("created")));
        if (!entry.Group.isEmpty() && IsRecycleBin(entry.Group))
            file.LeftOut.push_back({entry.Title, entry.Group, QStringLiteral("recycle bin")});
        else
            file.Entries.push_back(std::move(entry));
    }
    return file;
}

QByteArray WriteKeePassXcCsv(const ts::TSecretList& document) {
    QString text =
        CsvRecord({QStringLiteral("Group"), QStringLiteral("Title"), QStringLiteral("Username"),
                   QStringLiteral("Password"), QStringLiteral("URL"), QStringLiteral("Notes"),
                   QStringLiteral("TOTP"), QStringLiteral("Icon"), QStringLiteral("Last Modified"),
                   QStringLiteral("Created")});
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (const TForeignEntry& entry : EntriesOf(document)) {
        const QString group =
            entry.Group.isEmpty() ? QStringLiteral("Root") : QStringLiteral("Root/") + entry.Group;
        const QString created =
            entry.Created.isValid()
                ? QDateTime(entry.Created, QTime(0, 0)).toUTC().toString(Qt::ISODate)
                : QString();
        text += CsvRecord({group, entry.Title, entry.UserName, entry.Password, entry.URL,
                           entry.Notes, QString(), QStringLiteral("0"), now, created});
    }
    return text.toUtf8();
}

} // namespace interop
