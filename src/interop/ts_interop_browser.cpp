// The password exports of the browsers: Firefox ("url","username","password","httpRealm",
// "formActionOrigin","guid","timeCreated",...) and Chromium/Chrome (name,url,username,password,
// note). Neither has groups.
#include "ts_interop.h"

#include "ts_interop_csv.h"

#include <QDateTime>
#include <QUrl>

namespace interop {

namespace {

// Firefox keeps no title: the site's host name stands in for one.
QString TitleOfUrl(const QString& url) {
    const QString host = QUrl(url).host();
    return host.isEmpty() ? url : host;
}

} // namespace

TForeignFile ReadFirefoxCsv(const QByteArray& content) {
    const TCsvTable table = ReadCsvTable(
        content, "Firefox CSV",
        {QStringLiteral("url"), QStringLiteral("username"), QStringLiteral("password")});
    TForeignFile file;
    for (const QStringList& row : table.Rows) {
        TForeignEntry entry;
        entry.URL = table.Field(row, QStringLiteral("url"));
        entry.Title = TitleOfUrl(entry.URL);
        entry.UserName = table.Field(row, QStringLiteral("username"));
        entry.Password = table.Field(row, QStringLiteral("password"));
        const QString realm = table.Field(row, QStringLiteral("httprealm"));
        if (!realm.isEmpty())
            entry.Extra.append(QStringLiteral("HTTP realm: ") + realm);
        bool ok = false;
        const qint64 created = table.Field(row, QStringLiteral("timecreated")).toLongLong(&ok);
        if (ok && created > 0 && created < 253402300799000ll)
            entry.Created = QDateTime::fromMSecsSinceEpoch(created).date();
        file.Entries.push_back(std::move(entry));
    }
    return file;
}

TForeignFile ReadChromeCsv(const QByteArray& content) {
    const TCsvTable table = ReadCsvTable(content, "Chrome CSV",
                                         {QStringLiteral("name"), QStringLiteral("url"),
                                          QStringLiteral("username"), QStringLiteral("password")});
    TForeignFile file;
    for (const QStringList& row : table.Rows) {
        TForeignEntry entry;
        entry.URL = table.Field(row, QStringLiteral("url"));
        entry.Title = table.Field(row, QStringLiteral("name"));
        if (entry.Title.isEmpty())
            entry.Title = TitleOfUrl(entry.URL);
        entry.UserName = table.Field(row, QStringLiteral("username"));
        entry.Password = table.Field(row, QStringLiteral("password"));
        // Older versions have no note column.
        entry.Notes = detail::UnixLines(table.Field(row, QStringLiteral("note")));
        file.Entries.push_back(std::move(entry));
    }
    return file;
}

} // namespace interop
