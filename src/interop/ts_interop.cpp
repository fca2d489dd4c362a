#include "ts_interop.h"

#include "ts_interop_csv.h"

#include "ts_file.h"

#include <QDateTime>
#include <QStringDecoder>


namespace interop {

namespace {

struct TFormatName {
    TFormat Format;
    const char* Name;
};

constexpr TFormatName kNames[] = {
    {TFormat::KeePassXml, "keepass-xml"},       {TFormat::KeePassXcCsv, "keepassxc-csv"},
    {TFormat::BitwardenJson, "bitwarden-json"}, {TFormat::BitwardenCsv, "bitwarden-csv"},
    {TFormat::FirefoxCsv, "firefox-csv"},       {TFormat::ChromeCsv, "chrome-csv"},
};

QByteArray WithoutBom(const QByteArray& content) {
    return content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
}

} // namespace

QString FormatName(TFormat format) {
    for (const TFormatName& entry : kNames)
        if (entry.Format == format)
            return QString::fromLatin1(entry.Name);
    return {};
}

std::optional<TFormat> FormatFromName(const QString& name) {
    for (const TFormatName& entry : kNames)
        if (name == QLatin1String(entry.Name))
            return entry.Format;
    return std::nullopt;
}

std::optional<TExportFormat> ExportFormatFromName(const QString& name) {
    if (name == QLatin1String("keepass-xml"))
        return TExportFormat::KeePassXml;
    if (name == QLatin1String("keepassxc-csv"))
        return TExportFormat::KeePassXcCsv;
    return std::nullopt;
}

std::optional<TFormat> DetectFormat(const QByteArray& content) {
    const QByteArray head = WithoutBom(content.left(8192)).trimmed();
    if (head.startsWith('<'))
        return head.contains("<KeePassFile") ? std::optional(TFormat::KeePassXml) : std::nullopt;
    // An encrypted Bitwarden export has no items to show, but its reader says what it is.
    if (head.startsWith('{'))
        return head.contains("\"items\"") || head.contains("\"encrypted\"")
                   ? std::optional(TFormat::BitwardenJson)
                   : std::nullopt;
    // Header lines hold no line breaks, so the first line is the header whole.
    const qsizetype end = head.indexOf('\n');
    QStringList header;
    try {
        const auto records = ParseCsv(QString::fromUtf8(end < 0 ? head : head.left(end)));
        if (records.empty())
            return std::nullopt;
        for (const QString& name : records.front())
            header.append(name.trimmed().toLower());
    } catch (const EInteropError&) {
        return std::nullopt;
    }
    auto has = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (!header.contains(QLatin1String(name)))
                return false;
        return true;
    };
    if (has({"group", "title", "username", "password"}))
        return TFormat::KeePassXcCsv;
    if (has({"folder", "type", "name", "login_username", "login_password"}))
        return TFormat::BitwardenCsv;
    if (has({"url", "username", "password", "httprealm"}))
        return TFormat::FirefoxCsv;
    if (has({"name", "url", "username", "password"}))
        return TFormat::ChromeCsv;
    return std::nullopt;
}

TForeignFile ReadForeign(TFormat format, const QByteArray& content) {
    switch (format) {
    case TFormat::KeePassXml:
        return ReadKeePassXml(content);
    case TFormat::KeePassXcCsv:
        return ReadKeePassXcCsv(content);
    case TFormat::BitwardenJson:
        return ReadBitwardenJson(content);
    case TFormat::BitwardenCsv:
        return ReadBitwardenCsv(content);
    case TFormat::FirefoxCsv:
        return ReadFirefoxCsv(content);
    case TFormat::ChromeCsv:
        return ReadChromeCsv(content);
    }
    return {};
}

QByteArray WriteForeign(TExportFormat format, const ts::TSecretList& document) {
    return format == TExportFormat::KeePassXml ? WriteKeePassXml(document)
                                               : WriteKeePassXcCsv(document);
}

void WritePlainExport(const std::string& fileName, const QByteArray& data) {
    ts::WritePrivateFile(fileName,
                         std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

namespace detail {

QString DecodeUtf8(const QByteArray& content, const char* what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(WithoutBom(content));
    if (decoder.hasError())
        throw EInteropError(std::string(what) + ": the file is not UTF-8 text");
    return text;
}

QString UnixLines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QDate DayOfIsoTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.size() == 10)
        return QDate::fromString(trimmed, Qt::ISODate);
    const QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    return time.isValid() ? time.toLocalTime().date() : QDate();
}

} // namespace detail

} // namespace interop
