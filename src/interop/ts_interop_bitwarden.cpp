// Bitwarden's unencrypted exports, JSON and CSV: folders become groups, every item an entry;
// the fields of cards, identities and other item types go to the remarks.
#include "ts_interop.h"

#include "ts_interop_csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace interop {

namespace {

QString ItemTypeName(int type) {
    switch (type) {
    case 1:
        return QStringLiteral("login");
    case 2:
        return QStringLiteral("secure note");
    case 3:
        return QStringLiteral("card");
    case 4:
        return QStringLiteral("identity");
    case 5:
        return QStringLiteral("SSH key");
    }
    return QStringLiteral("item type ") + QString::number(type);
}

QString ScalarText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Every scalar member of Object as "Name: value", in the order of the file.
void AppendMembers(const QJsonObject& object, QStringList& extra) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString value = ScalarText(it.value());
        if (!value.isEmpty())
            extra.append(it.key() + QStringLiteral(": ") + value);
    }
}

} // namespace

TForeignFile ReadBitwardenJson(const QByteArray& content) {
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(
        content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content, &error);
    if (json.isNull())
        throw EInteropError("Bitwarden JSON at byte " + std::to_string(error.offset) + ": " +
                            error.errorString().toStdString());
    const QJsonObject root = json.object();
    if (root.value(QLatin1String("encrypted")).toBool())
        throw EInteropError("Bitwarden JSON: an encrypted export; export the vault as "
                            "unencrypted JSON");
    if (!root.value(QLatin1String("items")).isArray())
        throw EInteropError("Bitwarden JSON: no list of items");
    std::map<QString, QString> folders;
    for (const QJsonValue folder : root.value(QLatin1String("folders")).toArray())
        folders[folder[QLatin1String("id")].toString()] = folder[QLatin1String("name")].toString();

    TForeignFile file;
    for (const QJsonValue value : root.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        TForeignEntry entry;
        const auto folder = folders.find(item.value(QLatin1String("folderId")).toString());
        if (folder != folders.end())
            entry.Group = folder->second;
        entry.Title = item.value(QLatin1String("name")).toString();
        entry.Notes = detail::UnixLines(item.value(QLatin1String("notes")).toString());
        entry.Created = detail::DayOfIsoTime(item.value(QLatin1String("creationDate")).toString());
        const int type = item.value(QLatin1String("type")).toInt();
        const QJsonObject login = item.value(QLatin1String("login")).toObject();
        entry.UserName = login.value(QLatin1String("username")).toString();
        entry.Password = login.value(QLatin1String("password")).toString();
        const QJsonArray uris = login.value(QLatin1String("uris")).toArray();
        for (qsizetype i = 0; i < uris.size(); ++i) {
            const QString uri = uris.at(i)[QLatin1String("uri")].toString();
            if (i == 0)
                entry.URL = uri;
            else if (!uri.isEmpty())
                entry.Extra.append(QStringLiteral("URL %1: ").arg(i + 1) + uri);
        }
        const QString totp = login.value(QLatin1String("totp")).toString();
        if (!totp.isEmpty())
            entry.Extra.append(QStringLiteral("TOTP: ") + totp);
        if (type != 1 && type != 2) {
            entry.Extra.append(QStringLiteral("Type: ") + ItemTypeName(type));
            for (const char* part : {"card", "identity", "sshKey"})
                AppendMembers(item.value(QLatin1String(part)).toObject(), entry.Extra);
        }
        for (const QJsonValue field : item.value(QLatin1String("fields")).toArray()) {
            const QString name = field[QLatin1String("name")].toString();
            const QString text = ScalarText(field[QLatin1String("value")]);
            if (!name.isEmpty() || !text.isEmpty())
                entry.Extra.append(name + QStringLiteral(": ") + text);
        }
        file.Entries.push_back(std::move(entry));
    }
    return file;
}

TForeignFile ReadBitwardenCsv(const QByteArray& content) {
    const TCsvTable table =
        ReadCsvTable(content, "Bitwarden CSV",
                     {QStringLiteral("folder"), QStringLiteral("type"), QStringLiteral("name"),
                      QStringLiteral("notes"), QStringLiteral("login_uri"),
                      QStringLiteral("login_username"), QStringLiteral("login_password")});
    TForeignFile file;
    for (const QStringList& row : table.Rows) {
        TForeignEntry entry;
        entry.Group = table.Field(row, QStringLiteral("folder"));
        entry.Title = table.Field(row, QStringLiteral("name"));
        entry.Notes = detail::UnixLines(table.Field(row, QStringLiteral("notes")));
        entry.UserName = table.Field(row, QStringLiteral("login_username"));
        entry.Password = table.Field(row, QStringLiteral("login_password"));
        // Several addresses are joined by commas.
        const QStringList uris =
            table.Field(row, QStringLiteral("login_uri")).split(u',', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < uris.size(); ++i) {
            if (i == 0)
                entry.URL = uris.at(i).trimmed();
            else
                entry.Extra.append(QStringLiteral("URL %1: ").arg(i + 1) + uris.at(i).trimmed());
        }
        const QString totp = table.Field(row, QStringLiteral("login_totp"));
        if (!totp.isEmpty())
            entry.Extra.append(QStringLiteral("TOTP: ") + totp);
        const QString type = table.Field(row, QStringLiteral("type"));
        if (!type.isEmpty() && type != QLatin1String("login") && type != QLatin1String("note"))
            entry.Extra.append(QStringLiteral("Type: ") + type);
        // Custom fields, one "name: value" per line.
        for (const QString& line : detail::UnixLines(table.Field(row, QStringLiteral("fields")))
                                       .split(u'\n', Qt::SkipEmptyParts))
            entry.Extra.append(line);
        file.Entries.push_back(std::move(entry));
    }
    return file;
}

} // namespace interop
