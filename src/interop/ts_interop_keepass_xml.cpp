// KeePass 2 XML, as KeePass and KeePassXC export a database unencrypted.
#include "ts_interop.h"

#include <QDateTime>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

namespace interop {

namespace {

// Deeper nesting is no database anyone keeps; it only guards the reader's stack.
constexpr int kMaxGroupDepth = 64;

[[noreturn]] void Fail(const QXmlStreamReader& xml, const std::string& message) {
    throw EInteropError("KeePass XML line " + std::to_string(xml.lineNumber()) + ": " + message);
}

// KDBX 4 writes times as the base64 of the seconds since 1 January of the year 1, UTC (8 bytes,
// little-endian); KDBX 3 and KeePass write ISO 8601.
QDate DayOfKeePassTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!trimmed.contains(u'-') && !trimmed.contains(u':')) {
        const auto decoded = QByteArray::fromBase64Encoding(
            trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        const QByteArray bytes = decoded.decoded.leftJustified(8, '\0', true);
        quint64 seconds = 0;
        for (int i = 7; i >= 0; --i)
            seconds = (seconds << 8) | static_cast<unsigned char>(bytes.at(i));
        // Beyond the year 9999 the calendar ends.
        if (seconds > 315537897599ull)
            return {};
        const QDateTime start(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        return start.addSecs(static_cast<qint64>(seconds)).toLocalTime().date();
    }
    return detail::DayOfIsoTime(trimmed);
}

class TXmlReader {
public:
    explicit TXmlReader(const QByteArray& content) : xml_(content) {}

    TForeignFile Read() {
        if (!xml_.readNextStartElement() || xml_.name() != QLatin1String("KeePassFile"))
            Fail(xml_, "the file is no KeePass XML export (no KeePassFile element)");
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Meta"))
                ReadMeta();
            else if (xml_.name() == QLatin1String("Root"))
                ReadRoot();
            else
                xml_.skipCurrentElement();
        }
        if (xml_.hasError())
            Fail(xml_, xml_.errorString().toStdString());
        return std::move(file_);
    }

private:
    QXmlStreamReader xml_;
    TForeignFile file_;
    QString recycleBin_;
    bool recycleBinEnabled_ = true;

    QString Text() {
        // Values of protected fields are encrypted with the database's inner stream key; an
        // unencrypted export never has them.
        if (xml_.attributes().value(QLatin1String("Protected")) == QLatin1String("True"))
            Fail(xml_, "an encrypted field value; export the database unencrypted as XML");
        const QString text = xml_.readElementText(QXmlStreamReader::SkipChildElements);
        if (xml_.hasError())
            Fail(xml_, xml_.errorString().toStdString());
        return text;
    }

    void ReadMeta() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("RecycleBinUUID"))
                recycleBin_ = Text().trimmed();
            else if (xml_.name() == QLatin1String("RecycleBinEnabled"))
                recycleBinEnabled_ =
                    Text().trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
            else
                xml_.skipCurrentElement();
        }
    }

    void ReadRoot() {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("Group"))
                ReadGroup(QString(), 0, false);
            else
                xml_.skipCurrentElement();
        }
    }

    // Depth 0 is the database's root group, whose name is the database's, not a category.
    void ReadGroup(const QString& parent, int depth, bool inRecycleBin) {
        if (depth > kMaxGroupDepth)
            Fail(xml_, "groups nested deeper than " + std::to_string(kMaxGroupDepth));
        QString path = parent;
        bool recycled = inRecycleBin;
        while (xml_.readNextStartElement()) {
            const auto name = xml_.name();
            if (name == QLatin1String("UUID")) {
                const QString uuid = Text().trimmed();
                if (recycleBinEnabled_ && !recycleBin_.isEmpty() && uuid == recycleBin_ &&
                    depth > 0)
                    recycled = true;
            } else if (name == QLatin1String("Name")) {
                const QString own = Text();
                if (depth > 0)
                    path = parent.isEmpty() ? own : parent + u'/' + own;
            } else if (name == QLatin1String("Entry")) {
                TForeignEntry entry = ReadEntry();
                entry.Group = path;
                if (recycled)
                    file_.LeftOut.push_back({entry.Title, path, QStringLiteral("recycle bin")});
                else
                    file_.Entries.push_back(std::move(entry));
            } else if (name == QLatin1String("Group")) {
                ReadGroup(path, depth + 1, recycled);
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    void ReadTimes(TForeignEntry& entry) {
        QDate expiry;
        bool expires = false;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("CreationTime"))
                entry.Created = DayOfKeePassTime(Text());
            else if (xml_.name() == QLatin1String("ExpiryTime"))
                expiry = DayOfKeePassTime(Text());
            else if (xml_.name() == QLatin1String("Expires"))
                expires = Text().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            else
                xml_.skipCurrentElement();
        }
        if (expires)
            entry.Expires = expiry;
    }

    TForeignEntry ReadEntry() {
        TForeignEntry entry;
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("String")) {
                QString key;
                QString value;
                while (xml_.readNextStartElement()) {
                    if (xml_.name() == QLatin1String("Key"))
                        key = Text();
                    else if (xml_.name() == QLatin1String("Value"))
                        value = Text();
                    else
                        xml_.skipCurrentElement();
                }
                if (key == QLatin1String("Title"))
                    entry.Title = value;
                else if (key == QLatin1String("UserName"))
                    entry.UserName = value;
                else if (key == QLatin1String("Password"))
                    entry.Password = value;
                else if (key == QLatin1String("URL"))
                    entry.URL = value;
                else if (key == QLatin1String("Notes"))
                    entry.Notes = detail::UnixLines(value);
                else if (!value.isEmpty())
                    entry.Extra.append(key + QStringLiteral(": ") + value);
            } else if (xml_.name() == QLatin1String("Times")) {
                ReadTimes(entry);
            } else {
                // History holds earlier versions of the entry, not entries of their own.
                xml_.skipCurrentElement();
            }
        }
        return entry;
    }
};

// A day as the UTC time of its local midnight, which reads back as the same local day.
QString KeePassTime(const QDate& day) {
    return QDateTime(day, QTime(0, 0)).toUTC().toString(Qt::ISODate);
}

QString NewUuid() {
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64());
}

struct TGroupNode {
    std::vector<const TForeignEntry*> Entries;
    // Children in the order their first category came.
    std::vector<std::pair<QString, std::unique_ptr<TGroupNode>>> Children;

    TGroupNode& Child(const QString& name) {
        for (auto& child : Children)
            if (child.first == name)
                return *child.second;
        Children.emplace_back(name, std::make_unique<TGroupNode>());
        return *Children.back().second;
    }
};

// A key without a creation date gets none here either; KeePass then gives it the time of the
// import, as it does every entry it makes.
void WriteTimes(QXmlStreamWriter& xml, const QDate& created, const QDate& expires) {
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    xml.writeStartElement(QStringLiteral("Times"));
    if (created.isValid())
        xml.writeTextElement(QStringLiteral("CreationTime"), KeePassTime(created));
    xml.writeTextElement(QStringLiteral("LastModificationTime"), now);
    xml.writeTextElement(QStringLiteral("LastAccessTime"), now);
    if (expires.isValid())
        xml.writeTextElement(QStringLiteral("ExpiryTime"), KeePassTime(expires));
    xml.writeTextElement(QStringLiteral("Expires"),
                         expires.isValid() ? QStringLiteral("True") : QStringLiteral("False"));
    xml.writeTextElement(QStringLiteral("UsageCount"), QStringLiteral("0"));
    xml.writeTextElement(QStringLiteral("LocationChanged"), now);
    xml.writeEndElement();
}

void WriteString(QXmlStreamWriter& xml, const QString& key, const QString& value,
                 bool protect = false) {
    xml.writeStartElement(QStringLiteral("String"));
    xml.writeTextElement(QStringLiteral("Key"), key);
    xml.writeStartElement(QStringLiteral("Value"));
    if (protect)
        xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
}

void WriteGroup(QXmlStreamWriter& xml, const QString& name, const TGroupNode& node) {
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), NewUuid());
    xml.writeTextElement(QStringLiteral("Name"), name);
    for (const TForeignEntry* entry : node.Entries) {
        xml.writeStartElement(QStringLiteral("Entry"));
        xml.writeTextElement(QStringLiteral("UUID"), NewUuid());
        WriteTimes(xml, entry->Created, entry->Expires);
        WriteString(xml, QStringLiteral("Title"), entry->Title);
        WriteString(xml, QStringLiteral("UserName"), entry->UserName);
        WriteString(xml, QStringLiteral("Password"), entry->Password, true);
        WriteString(xml, QStringLiteral("URL"), entry->URL);
        WriteString(xml, QStringLiteral("Notes"), entry->Notes);
        xml.writeEndElement();
    }
    for (const auto& [childName, child] : node.Children)
        WriteGroup(xml, childName, *child);
    xml.writeEndElement();
}

} // namespace

TForeignFile ReadKeePassXml(const QByteArray& content) {
    return TXmlReader(content).Read();
}

QByteArray WriteKeePassXml(const ts::TSecretList& document) {
    const std::vector<TForeignEntry> entries = EntriesOf(document);
    TGroupNode root;
    for (const TForeignEntry& entry : entries) {
        TGroupNode* node = &root;
        if (!entry.Group.isEmpty())
            for (const QString& part : entry.Group.split(u'/'))
                node = &node->Child(part);
        node->Entries.push_back(&entry);
    }
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("KeePassFile"));
    xml.writeStartElement(QStringLiteral("Meta"));
    xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("tolvarSecrets"));
    xml.writeTextElement(QStringLiteral("DatabaseName"), QStringLiteral("tolvarSecrets"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    WriteGroup(xml, QStringLiteral("Root"), root);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace interop
