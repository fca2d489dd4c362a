// Our exports read back by our own readers: every key, its category as group path, its dates.
#include "ts_interop.h"

#include "ts_class.h"

#include <gtest/gtest.h>

using namespace interop;

namespace {

void AddKey(ts::TSecretList& document, const std::string& description, int category,
            const std::string& remarks, double created, double expires) {
    auto key = std::make_unique<ts::TSecret>(document);
    key->SetDescription(description);
    key->SetLogin("l\xFC"
                  "gin");
    key->SetPassword("p\x80ss,\"q\"");
    key->SetURL("https://example.com/?a=1&b=<2>");
    key->SetRemarks(remarks);
    key->SetCreationDate(created);
    key->SetExpirationDate(expires);
    key->SetCategory(category);
    document.AddSecret(std::move(key));
}

TEST(Write, ExportsReadBackEqual) {
    ts::TSecretList document;
    document.AddCategory("Bank/Online");
    document.AddCategory("Mail");
    AddKey(document, "Konto", 1, "two\r\nlines", ts::EncodeDate(2024, 6, 15),
           ts::EncodeDate(2030, 1, 31));
    AddKey(document, "Unfiled", 0, "", 0, 0);
    AddKey(document, "Post", 2, "<xml> & \"csv\", too", ts::EncodeDate(1999, 12, 31), 0);
    const std::vector<TForeignEntry> expected = EntriesOf(document);
    ASSERT_EQ(expected[0].Group, "Bank/Online");

    const TForeignFile xml = ReadKeePassXml(WriteKeePassXml(document));
    EXPECT_EQ(xml.Entries.size(), expected.size());
    for (const TForeignEntry& entry : expected)
        EXPECT_NE(std::find(xml.Entries.begin(), xml.Entries.end(), entry), xml.Entries.end())
            << entry.Title.toStdString();

    // The CSV keeps no expiry date.
    std::vector<TForeignEntry> withoutExpiry = expected;
    for (TForeignEntry& entry : withoutExpiry)
        entry.Expires = QDate();
    EXPECT_EQ(ReadKeePassXcCsv(WriteKeePassXcCsv(document)).Entries, withoutExpiry);
}

} // namespace
