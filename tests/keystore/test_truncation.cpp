// A key file that ends before the content it announces loads as far as it goes and says what
// was missing, for every version and wherever the cut falls.
#include "key_file_builder.h"
#include "ts_class.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

using fixture::Bytes;

namespace {

fixture::KeyFile Sample(std::uint8_t major, std::uint8_t minor) {
    fixture::KeyFile file;
    file.major = major;
    file.minor = minor;
    file.password = "geheim";
    file.categories = {"Bank", "Mail"};
    fixture::Key bank;
    bank.description = "Sparkasse";
    bank.remarks = "Zeile 1\r\nZeile 2";
    bank.legacyTanLength = 4;
    bank.legacyTans = {{true, "1111", ""}, {false, "2222", ""}};
    fixture::Key mail;
    mail.description = "Mail";
    file.keys = {bank, mail};
    fixture::TanList giro;
    giro.name = "Giro";
    giro.tanLength = 6;
    giro.benLength = 2;
    for (const auto& [number, ben] : {std::pair{"123456", "AB"}, std::pair{"654321", "CD"}}) {
        fixture::Tan tan;
        tan.tan = number;
        tan.ben = ben;
        giro.tans.push_back(tan);
    }
    fixture::TanList empty;
    empty.name = "Leer";
    empty.tanLength = 5;
    file.tanLists = {giro, empty};
    return file;
}

const std::pair<std::uint8_t, std::uint8_t> kVersions[] = {{0, 99}, {1, 4},  {1, 10}, {1, 11},
                                                           {1, 20}, {1, 99}, {2, 0},  {2, 10}};

} // namespace

// Every cut between the end of the header and the last byte is reported, with every announced
// key and TAN list still in the document; the whole file, also with bytes after its content,
// is not.
TEST(Truncation, EveryCutOfEveryVersionIsReported) {
    for (const auto& [major, minor] : kVersions) {
        const fixture::KeyFile file = Sample(major, minor);
        const Bytes whole = file.Build();
        const std::size_t headerEnd = file.Header().size();
        ts::TSecretList doc;
        for (std::size_t size = headerEnd; size < whole.size(); ++size) {
            doc.LoadFromBytes(std::string_view(whole).substr(0, size));
            ASSERT_TRUE(doc.Truncated()) << file.Version() << " cut at " << size;
            EXPECT_EQ(doc.Truncation().FileSize, size);
            EXPECT_EQ(doc.Count(), 2);
            if (file.Version() >= 200) {
                EXPECT_EQ(doc.TanLists().Count(), 2);
            }
            EXPECT_FALSE(doc.Truncation().Text().empty());
            EXPECT_FALSE(doc.Modified());
        }
        for (const Bytes& complete : {whole, whole + "trailing bytes"}) {
            doc.LoadFromBytes(complete);
            EXPECT_FALSE(doc.Truncated()) << file.Version() << ": " << doc.Truncation().Text();
            EXPECT_EQ(doc.Truncation().Text(), "");
        }
    }
}

TEST(Truncation, TheReportSaysWhatWasMissing) {
    const fixture::KeyFile file = Sample(2, 10);
    const Bytes whole = file.Build();
    const std::size_t keysStart = file.Header().size() + file.CategoryBlock().size();
    const std::size_t listsStart =
        keysStart + file.KeyRecord(file.keys[0]).size() + file.KeyRecord(file.keys[1]).size();
    const std::size_t giroSize = file.TanListRecord(file.tanLists[0]).size();
    struct Case {
        const char* what;
        std::size_t size;
        int categories, keys, lists;
        std::size_t tansAnnounced, tans;
        const char* text;
    };
    const Case cases[] = {
        {"in the category names", keysStart - 10, 1, 0, 0, 0, 0,
         "not read whole: 1 of 2 category names, 2 of 2 keys, 2 of 2 TAN lists."},
        {"in the second key", listsStart - 1, 2, 1, 0, 0, 0,
         "not read whole: 1 of 2 keys, 2 of 2 TAN lists."},
        {"in the last TAN of the first list", listsStart + giroSize - 1, 2, 2, 0, 2, 1,
         "not read whole: 2 of 2 TAN lists, 1 of 2 TANs."},
        {"before the last list", listsStart + giroSize, 2, 2, 1, 2, 2,
         "not read whole: 1 of 2 TAN lists."},
    };
    for (const auto& c : cases) {
        ts::TSecretList doc;
        doc.LoadFromBytes(std::string_view(whole).substr(0, c.size));
        const ts::TTruncationReport& r = doc.Truncation();
        EXPECT_EQ(r.CategoriesRead, c.categories) << c.what;
        EXPECT_EQ(r.CategoriesAnnounced, 2) << c.what;
        EXPECT_EQ(r.KeysWhole, c.keys) << c.what;
        EXPECT_EQ(r.KeysAnnounced, 2) << c.what;
        EXPECT_EQ(r.TanListsWhole, c.lists) << c.what;
        EXPECT_EQ(r.TanListsAnnounced, 2) << c.what;
        EXPECT_EQ(r.TansAnnounced, c.tansAnnounced) << c.what;
        EXPECT_EQ(r.TansWhole, c.tans) << c.what;
        EXPECT_EQ(r.Text(), "The file ends after " + std::to_string(c.size) +
                                " bytes, before the content it announces; " + c.text)
            << c.what;
    }

    // Keys of versions 1.20 to 1.99 carry their TANs: a key is whole only with all of them.
    const fixture::KeyFile legacy = Sample(1, 20);
    const std::size_t firstKeyEnd = legacy.Header().size() + legacy.CategoryBlock().size() +
                                    legacy.KeyRecord(legacy.keys[0]).size();
    ts::TSecretList doc;
    doc.LoadFromBytes(legacy.Build().substr(0, firstKeyEnd - 1));
    EXPECT_EQ(doc.Truncation().KeysWhole, 0);
    EXPECT_EQ(doc.Truncation().TansWhole, 1u);
    EXPECT_EQ(doc.Truncation().TansAnnounced, 2u);

    doc.LoadFromBytes(file.Header());
    EXPECT_TRUE(doc.Truncation().CategoryCountMissing);
    EXPECT_NE(doc.Truncation().Text().find("the number of categories"), std::string::npos);
}

// From a file on disk as from bytes; a later load or Clear forgets the report.
TEST(Truncation, LoadingAgainOrClearingForgetsTheReport) {
    const fixture::KeyFile file = Sample(2, 10);
    const Bytes whole = file.Build();
    const std::string name =
        (std::filesystem::temp_directory_path() / ("ts_truncated_" + std::to_string(::getpid())))
            .string();
    std::ofstream(name, std::ios::binary) << whole.substr(0, whole.size() - 5);
    ts::TSecretList doc;
    doc.LoadFromFile(name);
    std::remove(name.c_str());
    EXPECT_TRUE(doc.Truncated());
    EXPECT_EQ(doc.Truncation().FileSize, whole.size() - 5);
    doc.Clear();
    EXPECT_FALSE(doc.Truncated());
    doc.LoadFromBytes(whole.substr(0, 60));
    EXPECT_TRUE(doc.Truncated());
    doc.LoadFromBytes(whole);
    EXPECT_FALSE(doc.Truncated());
    EXPECT_EQ(doc.Truncation().KeysWhole, 2);
}
