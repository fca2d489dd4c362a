// Moving keys in from other password managers and out to them: the formats, the entries their
// exports hold, and the readers and writers.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts {
class TSecretList;
}

namespace interop {

enum class TFormat { KeePassXml, KeePassXcCsv, BitwardenJson, BitwardenCsv, FirefoxCsv, ChromeCsv };

inline constexpr TFormat kAllFormats[] = {TFormat::KeePassXml,    TFormat::KeePassXcCsv,
                                          TFormat::BitwardenJson, TFormat::BitwardenCsv,
                                          TFormat::FirefoxCsv,    TFormat::ChromeCsv};

// The format's name on the command line: "keepass-xml", "keepassxc-csv", "bitwarden-json",
// "bitwarden-csv", "firefox-csv", "chrome-csv".
QString FormatName(TFormat format);
std::optional<TFormat> FormatFromName(const QString& name);
// The format a file's content shows; none when it shows none of ours.
std::optional<TFormat> DetectFormat(const QByteArray& content);

// One entry as the other manager keeps it, in full and in Unicode.
struct TForeignEntry {
    QString Group; // the path of nested groups, "Bank/Online"; empty: not filed
    QString Title;
    QString UserName;
    QString Password;
    QString URL;
    QString Notes;     // line breaks as LF
    QStringList Extra; // further fields as "Name: value", for the remarks
    QDate Created;     // invalid: none
    QDate Expires;     // invalid: never

    bool operator==(const TForeignEntry&) const = default;
};

// An item of the file that is no entry here, and why (the recycle bin, an unknown item type).
struct TLeftOut {
    QString Title;
    QString Group;
    QString Reason;
};

struct TForeignFile {
    std::vector<TForeignEntry> Entries;
    std::vector<TLeftOut> LeftOut;
};

// The file is not what its format says (malformed XML, JSON or CSV, no UTF-8, a header that
// does not match, an encrypted export); the message says what and where.
class EInteropError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TForeignFile ReadForeign(TFormat format, const QByteArray& content);

TForeignFile ReadKeePassXml(const QByteArray& content);
TForeignFile ReadKeePassXcCsv(const QByteArray& content);
TForeignFile ReadBitwardenJson(const QByteArray& content);
TForeignFile ReadBitwardenCsv(const QByteArray& content);
TForeignFile ReadFirefoxCsv(const QByteArray& content);
TForeignFile ReadChromeCsv(const QByteArray& content);

// Export formats: categories as groups, dates kept. Plain text, every password in the clear.
enum class TExportFormat { KeePassXml, KeePassXcCsv };
std::optional<TExportFormat> ExportFormatFromName(const QString& name);
QByteArray WriteForeign(TExportFormat format, const ts::TSecretList& document);
QByteArray WriteKeePassXml(const ts::TSecretList& document);
QByteArray WriteKeePassXcCsv(const ts::TSecretList& document);

// Writes an export that holds every password in the clear: complete or not at all, and
// readable by its owner only (ts::WritePrivateFile, EFileError on failure).
void WritePlainExport(const std::string& fileName, const QByteArray& data);

// The entries of a document as the writers see them (the texts decoded, categories as paths).
std::vector<TForeignEntry> EntriesOf(const ts::TSecretList& document);

// ---- shared by the readers ----
namespace detail {
// UTF-8 with or without a byte order mark; EInteropError for bytes that are not UTF-8.
QString DecodeUtf8(const QByteArray& content, const char* what);
// CR LF and lone CR become LF.
QString UnixLines(QString text);
// A date of another manager: ISO 8601 ("2024-06-15T10:00:00Z", "2024-06-15"), as the local
// day it falls on; invalid for anything else.
QDate DayOfIsoTime(const QString& text);
} // namespace detail

} // namespace interop
