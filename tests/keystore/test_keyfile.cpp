#include "key_file_builder.h"
#include "ts_class.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using fixture::Bytes;
using fixture::Packed;
using ts::TSecretList;

namespace {

struct Version {
    std::uint8_t major, minor;
    int Number() const { return major * 100 + minor; }
};

const Version kVersions[] = {{0, 99}, {1, 4},  {1, 10}, {1, 11}, {1, 15}, {1, 19}, {1, 20},
                             {1, 50}, {1, 99}, {2, 0},  {2, 5},  {2, 9},  {2, 10}};

// One file's worth of content that exercises every field a version can hold.
fixture::KeyFile Rich(Version version, const Bytes& password) {
    fixture::KeyFile file;
    file.major = version.major;
    file.minor = version.minor;
    file.password = password;
    file.categories = {"Banken", "Mail", Bytes(40, 'c')};

    fixture::Key bank;
    bank.description = "Sparkasse";
    bank.login = "kunde\xe4";
    bank.password = "geheim 1";
    bank.remarks = "Zeile 1\r\nZeile 2";
    bank.url = "https://www.sparkasse.example/online-banking/login.html";
    bank.category = 1;
    bank.icon = 7;
    bank.created = Packed(2024, 6, 15);
    bank.expires = Packed(2026, 1, 1);
    bank.legacyTanLength = 6;
    bank.legacyBenLength = 2;
    bank.legacyTans = {{true, "111111", "AA"}, {false, "222222", ""}};

    fixture::Key mail;
    mail.description = "Mail";
    mail.category = 2;

    fixture::Key bare;
    bare.legacyTanLength = 4;
    bare.legacyTans = {{false, "9999", ""}};
    file.keys = {bank, mail, bare};

    fixture::TanList giro;
    giro.name = "Giro";
    giro.tanLength = 6;
    giro.benLength = 3;
    fixture::Tan spent;
    spent.tan = "123456";
    spent.ben = "XYZ";
    spent.used = true;
    spent.date = Packed(2023, 12, 24);
    spent.hundredths = -1999;
    spent.currency = "EUR";
    spent.description = "Miete";
    fixture::Tan fresh;
    fresh.tan = "654321";
    giro.tans = {spent, fresh};
    fixture::TanList empty;
    empty.name = "Leer";
    empty.tanLength = 5;
    file.tanLists = {giro, empty};
    return file;
}

// What a reader must make of a file of that version, written again as version 2.10.
fixture::KeyFile AsWrittenAgain(const fixture::KeyFile& source) {
    const int v = source.Version();
    fixture::KeyFile out = source;
    out.major = 2;
    out.minor = 10;
    out.tanLists.clear();
    if (v < 110) {
        out.categories.clear();
    }
    for (auto& key : out.keys) {
        if (v < 210) {
            key.remarks = fixture::Pad(key.remarks, 255);
            key.created = key.expires = fixture::kNoDate;
        }
        if (v < 110) {
            key.url.clear();
            key.category = 0;
        } else if (v == 110) {
            key.url = key.url.substr(0, std::min<std::size_t>(40, key.url.size()));
        }
        if (v < 120) {
            key.icon = 0;
        }
        if (v >= 120 && v < 200 && !key.legacyTans.empty()) {
            fixture::TanList list;
            list.name = key.description;
            list.tanLength = key.legacyTanLength;
            list.benLength = key.legacyBenLength;
            for (const auto& legacy : key.legacyTans) {
                fixture::Tan tan;
                tan.tan = legacy.tan;
                tan.ben = legacy.ben;
                tan.used = legacy.used;
                list.tans.push_back(tan);
            }
            out.tanLists.push_back(list);
        }
    }
    if (v >= 200) {
        out.tanLists = source.tanLists;
    }
    return out;
}

void ExpectEmpty(const TSecretList& doc) {
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_TRUE(doc.Categories().empty());
    EXPECT_EQ(doc.TanLists().Count(), 0);
    EXPECT_EQ(doc.MasterPassword(), "");
    EXPECT_FALSE(doc.Modified());
}

Bytes Saved(TSecretList& doc) {
    return doc.SaveToBytes();
}

} // namespace

// Every version is read with its own layout; what comes out is checked field by field through
// the getters and, as a whole, by the bytes of the version 2.10 file it is written back as.
TEST(KeyFile, ReadsEveryVersionAndWritesItBackAs210) {
    for (const Bytes password : {"geheim", ""}) {
        for (const Version version : kVersions) {
            SCOPED_TRACE("version " + std::to_string(version.Number()) + ", password \"" +
                         password + "\"");
            const int v = version.Number();
            const fixture::KeyFile file = Rich(version, password);
            TSecretList doc;
            doc.SetModified(true);
            doc.LoadFromBytes(file.Build());
            EXPECT_FALSE(doc.Modified());
            EXPECT_EQ(doc.FileVersion(), v);
            EXPECT_EQ(doc.MasterPassword(), password);
            ASSERT_EQ(doc.Count(), 3);

            const ts::TSecret& bank = doc.Secrets(0);
            EXPECT_EQ(bank.Description(), "Sparkasse");
            EXPECT_EQ(bank.Login(), "kunde\xe4");
            EXPECT_EQ(bank.Password(), "geheim 1");
            EXPECT_EQ(bank.Remarks(), "Zeile 1\r\nZeile 2");
            EXPECT_EQ(bank.URL(), v < 110    ? ""
                                  : v == 110 ? "https://www.sparkasse.example/online-ban"
                                             : "https://www.sparkasse.example/online-banking/"
                                               "login.html");
            EXPECT_EQ(bank.Category(), v < 110 ? 0 : 1);
            EXPECT_EQ(bank.Icon(), v < 120 ? 0 : 7);
            EXPECT_EQ(bank.CreationDate(), v < 210 ? 0.0 : ts::EncodeDate(2024, 6, 15));
            EXPECT_EQ(bank.ExpirationDate(), v < 210 ? 0.0 : ts::EncodeDate(2026, 1, 1));
            EXPECT_EQ(doc.Secrets(2).Remarks(), "");
            const std::vector<Bytes> categories = {"Banken", "Mail", Bytes(40, 'c')};
            EXPECT_EQ(doc.Categories(), v < 110 ? std::vector<Bytes>() : categories);

            const ts::TTanListList& lists = doc.TanLists();
            if (v >= 120 && v < 200) {
                ASSERT_EQ(lists.Count(), 2);
                EXPECT_EQ(lists.Items(0).Name(), "Sparkasse");
                EXPECT_EQ(lists.Items(0).TanLength(), 6);
                EXPECT_EQ(lists.Items(0).BenLength(), 2);
                ASSERT_EQ(lists.Items(0).Count(), 2);
                EXPECT_TRUE(lists.Items(0).Tans(0).Used());
                EXPECT_EQ(lists.Items(0).Tans(0).Ben(), "AA");
                EXPECT_EQ(lists.Items(0).Tans(1).Tan(), "222222");
                EXPECT_EQ(lists.Items(1).Name(), "");
                EXPECT_EQ(lists.Items(1).Tans(0).Tan(), "9999");
            } else if (v >= 200) {
                ASSERT_EQ(lists.Count(), 2);
                const ts::TTan& spent = lists.Items(0).Tans(0);
                EXPECT_EQ(spent.Tan(), "123456");
                EXPECT_EQ(spent.Ben(), "XYZ");
                EXPECT_TRUE(spent.Used());
                EXPECT_EQ(spent.Date(), ts::EncodeDate(2023, 12, 24));
                EXPECT_DOUBLE_EQ(spent.Amount(), -19.99);
                EXPECT_EQ(spent.Currency(), "EUR");
                EXPECT_EQ(spent.Description(), "Miete");
                EXPECT_FALSE(lists.Items(0).Tans(1).Used());
                EXPECT_EQ(lists.Items(1).Name(), "Leer");
                EXPECT_EQ(lists.Items(1).TanLength(), 5);
                EXPECT_EQ(lists.Items(1).Count(), 0);
            } else {
                EXPECT_EQ(lists.Count(), 0);
            }

            const Bytes written = Saved(doc);
            EXPECT_EQ(written, AsWrittenAgain(file).Build());
            if (password.empty()) {
                EXPECT_NE(written.find(fixture::Pad("Sparkasse", 40)), Bytes::npos);
                EXPECT_EQ(written.substr(9, 40),
                          plain::Scramble(Bytes(40, ' '), ts::kDefaultHeaderKey));
            }
        }
    }
}

TEST(KeyFile, WriterFollowsTheLayout) {
    TSecretList doc;
    EXPECT_EQ(Saved(doc), fixture::KeyFile{}.Build());
    EXPECT_EQ(Saved(doc).size(), 50u);

    doc.SetMasterPassword("Passwort");
    doc.Categories() = {"Mail", "Bank   ", Bytes(45, 'x')};
    auto key = std::make_unique<ts::TSecret>(doc);
    key->SetDescription("no remarks");
    key->SetCategory(2);
    key->SetIcon(200);
    key->SetExpirationDate(ts::EncodeDate(2025, 12, 31));
    doc.AddSecret(std::move(key));
    auto list = std::make_unique<ts::TTanList>(doc);
    list->SetTanLength(5);
    list->SetName("Without TANs");
    doc.TanLists().Add(std::move(list));

    fixture::KeyFile expected;
    expected.password = "Passwort";
    expected.categories = {"Mail", "Bank", Bytes(40, 'x')};
    fixture::Key plainKey;
    plainKey.description = "no remarks";
    plainKey.category = 2;
    plainKey.icon = 200;
    plainKey.expires = Packed(2025, 12, 31);
    expected.keys = {plainKey};
    fixture::TanList emptyList;
    emptyList.name = "Without TANs";
    emptyList.tanLength = 5;
    expected.tanLists = {emptyList};
    const Bytes written = Saved(doc);
    EXPECT_EQ(written, expected.Build());
    // The empty list ends after its 44 bytes of header and name.
    EXPECT_EQ(written.size(), 50u + 3 * 40 + 210 + 44);
    // Names are kept as the file holds them.
    EXPECT_EQ(doc.Categories(), expected.categories);
}

TEST(KeyFile, RejectedBytesLeaveTheDocumentEmpty) {
    using Reason = ts::EKeyFileRejected::TReason;
    fixture::KeyFile v211 = Rich({2, 11}, "pw");
    fixture::KeyFile v300 = Rich({3, 0}, "pw");
    const Bytes good = Rich({2, 10}, "pw").Build();
    struct Case {
        const char* what;
        Bytes data;
        Reason reason;
    };
    const Case cases[] = {
        {"lower-case magic", "sec" + good.substr(3), Reason::NotAKeyFile},
        {"other magic", "SEX" + good.substr(3), Reason::NotAKeyFile},
        {"short other bytes", "S!", Reason::NotAKeyFile},
        {"text file", "Bank,Login\r\n", Reason::NotAKeyFile},
        {"version 2.11", v211.Build(), Reason::NewerVersion},
        {"version 3.00", v300.Build(), Reason::NewerVersion},
        {"empty", "", Reason::TruncatedHeader},
        {"magic only", "SE", Reason::TruncatedHeader},
        {"no minor version", "SEC\x02", Reason::TruncatedHeader},
        {"inside the password field", good.substr(0, 48), Reason::TruncatedHeader},
        {"version 1.x inside the counts", Rich({1, 50}, "pw").Build().substr(0, 6),
         Reason::TruncatedHeader},
    };
    for (const auto& c : cases) {
        TSecretList doc;
        doc.LoadFromBytes(good);
        ASSERT_GT(doc.Count(), 0);
        try {
            doc.LoadFromBytes(c.data);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ts::EKeyFileRejected& e) {
            EXPECT_EQ(e.Reason(), c.reason) << c.what;
        }
        ExpectEmpty(doc);
    }
}

TEST(KeyFile, FileEndingBeforeItsCategoryCountHasNoCategories) {
    fixture::KeyFile file = Rich({2, 10}, "pw");
    const Bytes headerOnly = file.Header();
    ASSERT_EQ(headerOnly.size(), 49u);
    TSecretList doc;
    doc.LoadFromBytes(headerOnly);
    EXPECT_TRUE(doc.Categories().empty());
    EXPECT_EQ(doc.Count(), 3);
    EXPECT_EQ(doc.TanLists().Count(), 2);
    EXPECT_EQ(doc.MasterPassword(), "pw");
    EXPECT_EQ(doc.Secrets(0).Description(), "");
}

// A file that ends anywhere after its header still gives every announced key and TAN list;
// what was read whole is kept, the rest holds a new object's values, and the document can be
// written and read again without any field losing its width.
TEST(KeyFile, FilesEndingEarlyKeepTheirRecordsInShape) {
    for (const Version version : {Version{2, 10}, Version{1, 50}, Version{1, 4}}) {
        const fixture::KeyFile file = Rich(version, "geheim");
        const Bytes full = file.Build();
        const std::size_t header = file.Header().size();
        const std::size_t firstKeyEnd =
            header + file.CategoryBlock().size() + file.KeyRecord(file.keys[0]).size();
        for (std::size_t length = header; length <= full.size(); ++length) {
            SCOPED_TRACE("version " + std::to_string(version.Number()) + ", " +
                         std::to_string(length) + " bytes");
            TSecretList doc;
            ASSERT_NO_THROW(doc.LoadFromBytes(std::string_view(full).substr(0, length)));
            ASSERT_EQ(doc.Count(), 3);
            if (version.Number() >= 200) {
                ASSERT_EQ(doc.TanLists().Count(), 2);
            }
            if (length >= firstKeyEnd) {
                EXPECT_EQ(doc.Secrets(0).Remarks(), "Zeile 1\r\nZeile 2");
            }
            if (length >= header + 1 + 40 * 3 + 40) {
                EXPECT_EQ(doc.Secrets(0).Description(), "Sparkasse");
            }
            const Bytes written = Saved(doc);
            TSecretList again;
            again.LoadFromBytes(written);
            ASSERT_EQ(again.Count(), 3);
            ASSERT_EQ(again.TanLists().Count(), doc.TanLists().Count());
            for (int i = 0; i < doc.TanLists().Count(); ++i) {
                EXPECT_EQ(again.TanLists().Items(i).Count(), doc.TanLists().Items(i).Count());
                EXPECT_EQ(again.TanLists().Items(i).Name(), doc.TanLists().Items(i).Name());
            }
            ASSERT_EQ(Saved(again), written);
        }
    }
}

TEST(KeyFile, ListsWhoseRecordEndedBeforeTheirNameGetOne) {
    fixture::KeyFile file = Rich({2, 10}, "pw");
    file.tanListCount = 4;
    Bytes data = file.Build();
    data += plain::Scramble(Bytes("\x01\x00\x03\x00", 4), "pw"); // a header, then the end
    TSecretList doc;
    doc.LoadFromBytes(data);
    ASSERT_EQ(doc.TanLists().Count(), 4);
    EXPECT_EQ(doc.TanLists().GetNames(),
              (std::vector<Bytes>{"Giro", "Leer", "TAN list 3", "TAN list 4"}));
    EXPECT_EQ(doc.TanLists().Items(2).TanLength(), 3);
    EXPECT_EQ(doc.TanLists().Items(2).Count(), 1);
    EXPECT_EQ(ts::UnnamedTanListName(4), "TAN list 4");

    TSecretList again;
    again.LoadFromBytes(Saved(doc));
    EXPECT_EQ(again.TanLists().GetNames(), doc.TanLists().GetNames());
}

TEST(KeyFile, LargeCountsInATinyFileGiveEmptyObjects) {
    fixture::KeyFile keys;
    keys.password = "pw";
    keys.keyCount = 65535;
    TSecretList doc;
    doc.LoadFromBytes(keys.Build());
    EXPECT_EQ(doc.Count(), 65535);
    EXPECT_EQ(doc.Secrets(65534).Description(), "");

    fixture::KeyFile lists;
    lists.password = "pw";
    lists.tanListCount = 65535;
    Bytes data = lists.Build();
    data += plain::Scramble(Bytes("\xff\xff\x04\x00", 4), "pw"); // 65535 TANs announced
    doc.LoadFromBytes(data);
    EXPECT_EQ(doc.Count(), 0);
    ASSERT_EQ(doc.TanLists().Count(), 65535);
    EXPECT_EQ(doc.TanLists().Items(0).Count(), 65535);
    EXPECT_EQ(doc.TanLists().Items(0).Tans(65534).Tan(), "");
    EXPECT_EQ(doc.TanLists().Items(0).Name(), "TAN list 1");
    EXPECT_EQ(doc.TanLists().Items(65534).Name(), "TAN list 65535");
    EXPECT_FALSE(doc.Modified());
}

// Damaged files: the reader never fails on them (beyond rejecting the header), never reads
// past the data (the sanitizer build checks that), and what it makes of them can be saved.
TEST(KeyFile, DamagedFilesAreReadWithoutHarm) {
    std::mt19937 rng(4711);
    const Bytes sources[] = {Rich({2, 10}, "geheim").Build(), Rich({1, 50}, "geheim").Build(),
                             Rich({1, 10}, "").Build()};
    for (int round = 0; round < 600; ++round) {
        Bytes data = sources[round % 3];
        // A shifted TAN list record reads as one of up to 65535 TANs, which the format allows
        // and which costs only time here, so the file with TAN lists is damaged in place.
        const bool shifts = round % 3 != 0;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The counts in the header stay: large counts have a test of their own.
            const std::size_t at = 9 + rng() % (data.size() - 9);
            switch (shifts ? rng() % 3 : 0) {
            case 0:
                data[at] = static_cast<char>(rng());
                break;
            case 1:
                data.erase(at, 1 + rng() % 40);
                break;
            default:
                data.insert(at, Bytes(1 + rng() % 40, static_cast<char>(rng())));
                break;
            }
            if (data.size() < 10) {
                break;
            }
        }
        TSecretList doc;
        try {
            doc.LoadFromBytes(data);
        } catch (const ts::EKeyFileRejected&) {
            ExpectEmpty(doc);
            continue;
        }
        const Bytes written = Saved(doc);
        TSecretList again;
        again.LoadFromBytes(written);
        ASSERT_EQ(Saved(again), written) << "round " << round;
    }
}

TEST(KeyFile, WriterRefusesDocumentsBeyondTheLimits) {
    TSecretList doc;
    for (int i = 0; i < 256; ++i) {
        doc.Categories().push_back("c" + std::to_string(i));
    }
    doc.SetModified(true);
    try {
        doc.SaveToBytes();
        FAIL() << "256 categories were written";
    } catch (const ts::ELimitExceeded& e) {
        EXPECT_EQ(e.Limit(), ts::ELimitExceeded::TLimit::Categories);
    }
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Categories().size(), 256u);
    EXPECT_EQ(doc.Categories()[255], "c255");
}

TEST(KeyFile, MasterPasswordFieldDependsOnTheHeaderKey) {
    fixture::KeyFile file = Rich({2, 10}, "geheim");
    file.headerKey = "Anderer";
    TSecretList doc;
    doc.LoadFromBytes(file.Build());
    EXPECT_NE(doc.MasterPassword(), "geheim");

    ts::SetHeaderKey("Anderer");
    doc.LoadFromBytes(file.Build());
    EXPECT_EQ(doc.MasterPassword(), "geheim");
    EXPECT_EQ(doc.Secrets(0).Login(), "kunde\xe4");
    ts::SetHeaderKey(ts::kDefaultHeaderKey);

    EXPECT_THROW(ts::SetHeaderKey("kurz"), ts::EKeyStoreError);
    EXPECT_THROW(ts::SetHeaderKey("viel zu lang"), ts::EKeyStoreError);
    EXPECT_EQ(ts::HeaderKey(), ts::kDefaultHeaderKey);
}

TEST(SecretMemoryStream, ReadsStopAtTheEndOfTheData) {
    TSecretList doc;
    ts::TSecretMemoryStream stream(doc);
    EXPECT_EQ(stream.Version(), 110);
    stream.LoadFromBytes(Bytes("\x03\x00"
                               "abc"
                               "\x05\x00"
                               "xy",
                               9));
    EXPECT_EQ(stream.ReadCountedText({}, false), "abc");
    EXPECT_EQ(stream.ReadCountedText({}, false), ""); // announces 5, only 2 remain
    EXPECT_EQ(stream.Remaining(), 0u);
    std::uint8_t byte = 42;
    EXPECT_FALSE(stream.ReadByte(byte));
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(stream.ReadText(10), "");

    stream.LoadFromBytes(plain::Scramble(Bytes("\x02\x00", 2), "pw") + "hi!");
    EXPECT_EQ(stream.ReadCountedText("pw", true), "hi");
    EXPECT_EQ(stream.ReadText(10), "!");
}
