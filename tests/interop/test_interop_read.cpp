// The readers of other managers' exports on small fixtures with the awkward cases: quotes,
// line breaks inside fields, empty fields, a byte order mark, nested groups and the recycle bin.
#include "ts_interop.h"
#include "ts_interop_csv.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace interop;

namespace {

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(INTEROP_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(Csv, ParsesQuotesLineBreaksAndEmptyFields) {
    struct Case {
        const char* text;
        std::vector<QStringList> records;
    };
    const Case cases[] = {
        {"a,b,c\n", {{"a", "b", "c"}}},
        {"a,,\r\n,x,\r\n", {{"a", "", ""}, {"", "x", ""}}},
        {"\"a,b\",\"c\"\"d\"\n", {{"a,b", "c\"d"}}},
        {"\"line1\nline2\",x\nlast", {{"line1\nline2", "x"}, {"last"}}},
        {"\"\"\n", {{""}}},
        {"a\n\nb\n", {{"a"}, {"b"}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCsv(QString::fromUtf8(c.text)), c.records) << c.text;
}

TEST(Csv, RefusesBrokenQuoting) {
    for (const char* text : {"\"never closed\n", "\"a\"b,c\n"})
        EXPECT_THROW(ParseCsv(QString::fromUtf8(text)), EInteropError) << text;
}

TEST(Csv, RecordsReadBack) {
    const QStringList fields = {"plain", "with,comma", "with \"quote\"", "two\nlines", ""};
    EXPECT_EQ(ParseCsv(CsvRecord(fields)), std::vector<QStringList>{fields});
}

TEST(Detect, TellsEveryFormatFromItsContent) {
    const std::pair<const char*, TFormat> cases[] = {
        {"bitwarden.json", TFormat::BitwardenJson}, {"bitwarden.csv", TFormat::BitwardenCsv},
        {"firefox.csv", TFormat::FirefoxCsv},       {"chrome.csv", TFormat::ChromeCsv},
        {"keepass.xml", TFormat::KeePassXml},       {"keepassxc.csv", TFormat::KeePassXcCsv},
    };
    for (const auto& [name, format] : cases) {
        EXPECT_EQ(DetectFormat(Fixture(name)), format) << name;
        EXPECT_EQ(FormatFromName(FormatName(format)), format);
    }
    EXPECT_EQ(DetectFormat("just,some,columns\n1,2,3\n"), std::nullopt);
    EXPECT_EQ(DetectFormat("{\"other\": 1}"), std::nullopt);
    EXPECT_EQ(DetectFormat(R"({"encrypted": true, "encKeyValidation_DO_NOT_EDIT": "x"})"),
              TFormat::BitwardenJson);
    EXPECT_EQ(DetectFormat(""), std::nullopt);
}

TEST(Read, BitwardenJsonAndCsvGiveTheSameLogins) {
    const TForeignFile json = ReadBitwardenJson(Fixture("bitwarden.json"));
    ASSERT_EQ(json.Entries.size(), 4u);
    const TForeignEntry& bank = json.Entries[0];
    EXPECT_EQ(bank.Group, "Bank");
    EXPECT_EQ(bank.Title, "Sparkasse");
    EXPECT_EQ(bank.UserName, U("müller"));
    EXPECT_EQ(bank.Password, U("p€ss"));
    EXPECT_EQ(bank.URL, "https://sparkasse.de");
    EXPECT_EQ(bank.Notes, "PIN im Tresor\nZweite Zeile \"zitiert\"");
    EXPECT_TRUE(bank.Extra.contains("URL 2: https://m.sparkasse.de"));
    EXPECT_TRUE(bank.Extra.contains("Kundennummer: 4711"));
    EXPECT_EQ(bank.Created, QDate(2023, 4, 1));
    EXPECT_EQ(json.Entries[1].Notes, "only text");
    const TForeignEntry& card = json.Entries[2];
    EXPECT_EQ(card.Group, "Shops/Online");
    EXPECT_TRUE(card.Extra.contains("Type: card"));
    EXPECT_TRUE(card.Extra.contains("number: 4111111111111111"));
    EXPECT_TRUE(json.Entries[3].Title.isEmpty());

    const TForeignFile csv = ReadBitwardenCsv(Fixture("bitwarden.csv"));
    ASSERT_EQ(csv.Entries.size(), 3u);
    for (auto member : {&TForeignEntry::Group, &TForeignEntry::Title, &TForeignEntry::UserName,
                        &TForeignEntry::Password, &TForeignEntry::URL, &TForeignEntry::Notes})
        EXPECT_EQ(csv.Entries[0].*member, bank.*member);
    EXPECT_TRUE(csv.Entries[0].Extra.contains("URL 2: https://m.sparkasse.de"));
    EXPECT_TRUE(csv.Entries[0].Extra.contains("Kundennummer: 4711"));
    EXPECT_EQ(csv.Entries[1].Notes, "only text");
}

TEST(Read, BitwardenRefusesAnEncryptedExport) {
    EXPECT_THROW(ReadBitwardenJson(R"({"encrypted": true, "items": []})"), EInteropError);
    EXPECT_THROW(ReadBitwardenJson("{\"items\": [}"), EInteropError);
}

TEST(Read, Browsers) {
    const TForeignFile firefox = ReadFirefoxCsv(Fixture("firefox.csv"));
    ASSERT_EQ(firefox.Entries.size(), 2u);
    EXPECT_EQ(firefox.Entries[0].Title, "www.example.com");
    EXPECT_EQ(firefox.Entries[0].Password, "pa,ss\"word");
    EXPECT_EQ(firefox.Entries[0].Created, QDate(2023, 11, 14));
    EXPECT_EQ(firefox.Entries[1].Title, "intranet.example.org");
    EXPECT_EQ(firefox.Entries[1].UserName, "");
    EXPECT_EQ(firefox.Entries[1].Password, "line1\nline2");
    EXPECT_EQ(firefox.Entries[1].Extra, QStringList{"HTTP realm: Intranet Realm"});

    const TForeignFile chrome = ReadChromeCsv(Fixture("chrome.csv"));
    ASSERT_EQ(chrome.Entries.size(), 3u);
    EXPECT_EQ(chrome.Entries[0].Title, "example.com");
    EXPECT_EQ(chrome.Entries[0].Password, "se,cret");
    EXPECT_EQ(chrome.Entries[0].Notes, "a note\nwith two lines");
    EXPECT_EQ(chrome.Entries[1].Title, "no-name.example.net");
    EXPECT_EQ(chrome.Entries[2].UserName, "say \"hi\"");
}

TEST(Read, CsvWithoutTheFormatsColumnsIsRefused) {
    EXPECT_THROW(ReadChromeCsv("a,b\n1,2\n"), EInteropError);
    EXPECT_THROW(ReadFirefoxCsv(""), EInteropError);
    EXPECT_THROW(ReadKeePassXcCsv("\xff\xfe,\n"), EInteropError);
}

TEST(Read, KeePassXmlGroupsTimesFieldsAndRecycleBin) {
    const TForeignFile file = ReadKeePassXml(Fixture("keepass.xml"));
    ASSERT_EQ(file.Entries.size(), 3u);
    const TForeignEntry& online = file.Entries[0];
    EXPECT_EQ(online.Group, "Bank/Online");
    EXPECT_EQ(online.Title, "Konto");
    EXPECT_EQ(online.UserName, "bob");
    EXPECT_EQ(online.Password, U("secret€ü"));
    EXPECT_EQ(online.Notes, U("line1\nline2 Ä€"));
    EXPECT_EQ(online.Extra, QStringList{"Kundennummer: 4711"});
    // Base64 seconds since the year 1 (KDBX 4) and ISO 8601 (KDBX 3) both read.
    // 2026-12-16 23:59:55 UTC is the 17th in Berlin, where the tests run.
    EXPECT_EQ(online.Created, QDate(2026, 12, 17));
    EXPECT_EQ(online.Expires, QDate(2030, 1, 31));
    EXPECT_EQ(file.Entries[1].Group, "Bank");
    EXPECT_EQ(file.Entries[1].Title, "In Bank");
    EXPECT_EQ(file.Entries[2].Group, "");
    EXPECT_EQ(file.Entries[2].Expires, QDate());
    EXPECT_EQ(file.Entries[2].Created, QDate(2024, 6, 15));
    ASSERT_EQ(file.LeftOut.size(), 1u);
    EXPECT_EQ(file.LeftOut[0].Title, "Trash1");
    EXPECT_EQ(file.LeftOut[0].Reason, "recycle bin");
}

TEST(Read, KeePassXcCsvDropsTheRootGroupAndLeavesTheRecycleBinOut) {
    const TForeignFile file = ReadKeePassXcCsv(Fixture("keepassxc.csv"));
    ASSERT_EQ(file.Entries.size(), 2u);
    EXPECT_EQ(file.Entries[0].Group, "Bank/Online");
    EXPECT_EQ(file.Entries[0].Notes, U("line1\nline2 Ä€"));
    EXPECT_EQ(file.Entries[0].Created, QDate(2026, 12, 17));
    EXPECT_EQ(file.Entries[1].Group, "");
    ASSERT_EQ(file.LeftOut.size(), 1u);
    EXPECT_EQ(file.LeftOut[0].Title, "Trash1");
}

// The pieces of a KeePass XML export, as small as the reader takes them.
std::string XmlEntry(const std::string& title) {
    return "<Entry><String><Key>Title</Key><Value>" + title + "</Value></String></Entry>";
}

std::string XmlGroup(const std::string& uuid, const std::string& name, const std::string& content) {
    return "<Group><UUID>" + uuid + "</UUID><Name>" + name + "</Name>" + content + "</Group>";
}

const std::string kBinUuid = "YWFWxTTSSVGY8DvbJEEmbQ==";

// An export whose meta data names kBinUuid as the recycle bin; groups go into the root group.
QByteArray XmlWithBin(const std::string& groups) {
    return QByteArray::fromStdString(
        "<KeePassFile><Meta><RecycleBinEnabled>True</RecycleBinEnabled><RecycleBinUUID>" +
        kBinUuid + "</RecycleBinUUID></Meta><Root>" +
        XmlGroup("8XVWh2IMTfGdfCarWnMpbA==", "Passwords", groups) + "</Root></KeePassFile>");
}

// The titles, as "A, B", that a failure shows readably.
template <class TItem> std::string TitlesOf(const std::vector<TItem>& items) {
    QStringList titles;
    for (const TItem& item : items)
        titles << item.Title;
    return titles.join(QStringLiteral(", ")).toStdString();
}

// Deleting a folder moves it into the recycle bin whole, with its own folders: everything
// under the bin is deleted, however deep, and the bin is the group the meta data names.
TEST(Read, KeePassXmlLeavesOutTheRecycleBinAtAnyDepth) {
    const std::string bank = "VDC/8aDdQ0m4nOhbdIaWYw==";
    const std::string online = "aq2/NklJSxWI33BDMfhquw==";
    const std::string old = "tbjL1Z+rRE+JAv9wYWNPZw==";
    const struct {
        const char* name;
        std::string groups;
        const char* kept;
        const char* leftOut;
    } cases[] = {
        {"in the bin", XmlGroup(kBinUuid, "Recycle Bin", XmlEntry("Gone")), "", "Gone"},
        {"in a folder in the bin",
         XmlGroup(kBinUuid, "Recycle Bin", XmlGroup(bank, "Bank", XmlEntry("Gone"))), "", "Gone"},
        {"three folders deep",
         XmlGroup(kBinUuid, "Recycle Bin",
                  XmlGroup(bank, "Bank",
                           XmlGroup(online, "Online", XmlGroup(old, "Alt", XmlEntry("Gone"))))),
         "", "Gone"},
        {"the bin's own entries after its folder, then a folder beside the bin",
         XmlGroup(kBinUuid, "Recycle Bin",
                  XmlGroup(bank, "Bank", XmlEntry("Deep")) + XmlEntry("Direct")) +
             XmlGroup(online, "Mail", XmlEntry("Kept")) + XmlEntry("At root"),
         "Kept, At root", "Deep, Direct"},
        {"the bin renamed",
         XmlGroup(kBinUuid, "Papierkorb", XmlGroup(bank, "Bank", XmlEntry("Gone"))), "", "Gone"},
        {"a folder named like the bin, deep in another",
         XmlGroup(bank, "Bank", XmlGroup(old, "Recycle Bin", XmlEntry("Kept"))), "Kept", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TForeignFile file = ReadKeePassXml(XmlWithBin(c.groups));
        EXPECT_EQ(TitlesOf(file.Entries), c.kept);
        EXPECT_EQ(TitlesOf(file.LeftOut), c.leftOut);
        for (const TLeftOut& item : file.LeftOut)
            EXPECT_EQ(item.Reason, "recycle bin");
    }
}

// KeePassXC's CSV names no bin: it is the root group's folder of that name, in English or
// German, and everything under it.
TEST(Read, KeePassXcCsvLeavesOutTheRecycleBinAtAnyDepth) {
    const std::pair<const char*, bool> cases[] = {
        {"Passwords/Recycle Bin", true},
        {"Passwords/Recycle Bin/Bank", true},
        {"Passwords/Recycle Bin/Bank/Online/Alt", true},
        {"Passwords/Papierkorb/Bank/Online", true},
        {"Passwords", false},
        {"Passwords/Bank", false},
        {"Passwords/Bank/Recycle Bin", false},
        {"Passwords/Recycle Bins/Bank", false},
    };
    for (const auto& [group, binned] : cases) {
        SCOPED_TRACE(group);
        const QByteArray csv = QByteArray("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\","
                                          "\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
                                          "\"Created\"\n\"") +
                               group + "\",\"Konto\",\"u\",\"p\",\"\",\"\",\"\",\"0\",\"\",\"\"\n";
        const TForeignFile file = ReadKeePassXcCsv(csv);
        EXPECT_EQ(TitlesOf(file.Entries), binned ? "" : "Konto");
        EXPECT_EQ(TitlesOf(file.LeftOut), binned ? "Konto" : "");
        for (const TLeftOut& item : file.LeftOut)
            EXPECT_EQ(item.Group, QString::fromLatin1(group).section(u'/', 1));
    }
}

TEST(Read, MalformedXmlIsRefused) {
    for (const char* text : {"<KeePassFile><Root><Group>", "<other/>",
                             "<KeePassFile><Root><Group><Entry><String><Key>Password</Key>"
                             "<Value Protected=\"True\">abc=</Value></String></Entry></Group>"
                             "</Root></KeePassFile>"})
        EXPECT_THROW(ReadKeePassXml(text), EInteropError) << text;
}

} // namespace
