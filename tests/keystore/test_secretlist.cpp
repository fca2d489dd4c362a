#include "ts_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ts::Bytes;
using ts::TSecret;
using ts::TSecretList;

namespace {

TSecret& AddKey(TSecretList& doc, const Bytes& description, int category = 0) {
    auto key = std::make_unique<TSecret>(doc);
    key->SetDescription(description);
    key->SetCategory(category);
    return doc.Secrets(doc.AddSecret(std::move(key)));
}

struct KeyValues {
    Bytes description, login, password, url, remarks;
    double created = 0, expires = 0;
    int category = 0, icon = 0;
    bool operator==(const KeyValues&) const = default;
};

KeyValues ValuesOf(const TSecret& key) {
    return {key.Description(),  key.Login(),          key.Password(), key.URL(), key.Remarks(),
            key.CreationDate(), key.ExpirationDate(), key.Category(), key.Icon()};
}

void Fill(TSecret& key, const KeyValues& v) {
    key.SetDescription(v.description);
    key.SetLogin(v.login);
    key.SetPassword(v.password);
    key.SetURL(v.url);
    key.SetRemarks(v.remarks);
    key.SetCreationDate(v.created);
    key.SetExpirationDate(v.expires);
    key.SetCategory(v.category);
    key.SetIcon(v.icon);
}

const KeyValues kSample{"Bank",
                        "user\xe4",
                        "p\"w d",
                        "https://bank.example/login",
                        "line 1\r\nline 2\t",
                        ts::EncodeDate(2024, 6, 15),
                        ts::EncodeDate(2030, 1, 31),
                        2,
                        17};

std::vector<int> Categories(const TSecretList& doc) {
    std::vector<int> out;
    for (int i = 0; i < doc.Count(); ++i) {
        out.push_back(doc.Secrets(i).Category());
    }
    return out;
}

} // namespace

TEST(Secret, NewKeyIsEmptyAndDoesNotTouchTheDocument) {
    TSecretList doc;
    doc.SetMasterPassword("secret");
    doc.SetModified(false);
    TSecret key(doc);
    EXPECT_EQ(ValuesOf(key), KeyValues{});
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.Count(), 0);
}

TEST(Secret, TextFieldsAreCutToTheirWidthAndLoseTrailingBlanks) {
    TSecretList doc;
    doc.SetMasterPassword("secret");
    TSecret key(doc);
    const Bytes text90(90, 'u');
    struct Case {
        const char* field;
        std::function<void(std::string_view)> set;
        std::function<Bytes()> get;
        std::size_t width;
    };
    const Case cases[] = {
        {"Description", [&](auto t) { key.SetDescription(t); }, [&] { return key.Description(); },
         40},
        {"Login", [&](auto t) { key.SetLogin(t); }, [&] { return key.Login(); }, 40},
        {"Password", [&](auto t) { key.SetPassword(t); }, [&] { return key.Password(); }, 40},
        {"URL", [&](auto t) { key.SetURL(t); }, [&] { return key.URL(); }, 80},
        {"Remarks", [&](auto t) { key.SetRemarks(t); }, [&] { return key.Remarks(); }, 65535},
    };
    for (const auto& c : cases) {
        c.set(text90);
        EXPECT_EQ(c.get(), text90.substr(0, c.width)) << c.field;
        c.set("with blanks   ");
        EXPECT_EQ(c.get(), "with blanks") << c.field;
        c.set("      ");
        EXPECT_EQ(c.get(), "") << c.field;
        c.set(Bytes(" a\0\xff", 4));
        EXPECT_EQ(c.get(), Bytes(" a\0\xff", 4)) << c.field;
        c.set("");
        EXPECT_EQ(c.get(), "") << c.field;
    }
}

TEST(Secret, SettersThatMarkTheDocumentChanged) {
    TSecretList doc;
    TSecret key(doc);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    const Case cases[] = {
        {"Login", [&] { key.SetLogin("x"); }, true},
        {"Password", [&] { key.SetPassword("x"); }, true},
        {"Description", [&] { key.SetDescription("x"); }, true},
        {"URL", [&] { key.SetURL("x"); }, true},
        {"Remarks", [&] { key.SetRemarks("x"); }, true},
        {"Category", [&] { key.SetCategory(1); }, true},
        {"Icon", [&] { key.SetIcon(3); }, false},
        {"CreationDate", [&] { key.SetCreationDate(45000); }, false},
        {"ExpirationDate", [&] { key.SetExpirationDate(45000); }, false},
    };
    for (const auto& c : cases) {
        doc.SetModified(false);
        c.change();
        EXPECT_EQ(doc.Modified(), c.marks) << c.what;
    }
}

TEST(Secret, ByteFieldsRefuseValuesTheFileCannotHold) {
    TSecretList doc;
    TSecret key(doc);
    key.SetCategory(255);
    key.SetIcon(255);
    EXPECT_THROW(key.SetCategory(256), ts::ELimitExceeded);
    EXPECT_THROW(key.SetCategory(-1), ts::ELimitExceeded);
    EXPECT_THROW(key.SetIcon(256), ts::ELimitExceeded);
    EXPECT_EQ(key.Category(), 255);
    EXPECT_EQ(key.Icon(), 255);
    key.SetRemarks(Bytes(65535, 'r'));
    EXPECT_THROW(key.SetRemarks(Bytes(65536, 'r')), ts::ELimitExceeded);
    EXPECT_EQ(key.Remarks().size(), 65535u);
}

TEST(Secret, AssignCopiesAllButTheCategoryAcrossPasswords) {
    TSecretList source;
    source.SetMasterPassword("first password");
    TSecret& from = AddKey(source, "x");
    Fill(from, kSample);

    TSecretList target;
    target.SetMasterPassword("zweites");
    TSecret& to = AddKey(target, "y", 5);
    to.Assign(&from);
    KeyValues expected = kSample;
    expected.category = 5;
    EXPECT_EQ(ValuesOf(to), expected);

    to.Assign(nullptr);
    KeyValues cleared;
    cleared.category = 5;
    EXPECT_EQ(ValuesOf(to), cleared);
}

TEST(Secret, LoadURLWidensTheOldFortyByteField) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TSecret key(doc);
    key.LoadURL(ts::ScrambleText(ts::PadText("www.example.com", 40), "pw"));
    EXPECT_EQ(key.URL(), "www.example.com");
    key.SetURL("other");
    doc.SetModified(false);
    const Bytes stored80 = ts::ScrambleText(ts::PadText("http://eighty.example", 80), "pw");
    key.LoadURL(stored80);
    EXPECT_EQ(key.URL(), "http://eighty.example");
}

TEST(SecretList, NewAndClearedDocumentsAreEmptyAndUnchanged) {
    TSecretList doc;
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.MasterPassword(), "");
    Fill(AddKey(doc, "k"), kSample);
    doc.AddCategory("c");
    doc.TanLists().Add(std::make_unique<ts::TTanList>(doc));
    doc.SetMasterPassword("pw");
    int notifications = 0;
    doc.OnChange = [&](TSecretList& sender) {
        EXPECT_EQ(&sender, &doc);
        ++notifications;
    };
    doc.Clear();
    EXPECT_EQ(doc.Count(), 0);
    EXPECT_TRUE(doc.Categories().empty());
    EXPECT_EQ(doc.TanLists().Count(), 0);
    EXPECT_EQ(doc.MasterPassword(), "");
    EXPECT_FALSE(doc.Modified());
    EXPECT_GE(notifications, 1);
}

TEST(SecretList, SetModifiedNotifiesOnEveryCall) {
    TSecretList doc;
    std::vector<bool> seen;
    doc.OnChange = [&](TSecretList& d) { seen.push_back(d.Modified()); };
    doc.SetModified(true);
    doc.SetModified(true);
    doc.SetModified(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

TEST(SecretList, MasterPasswordChangesKeepEveryField) {
    const Bytes forty = "0123456789012345678901234567890123456789";
    struct Case {
        Bytes password;
        Bytes expected;
    };
    const Case cases[] = {
        {"", ""},
        {"x", "x"},
        {"ab", "ab"},
        {"pass word  ", "pass word"},
        {forty + "abcde", forty},
        {Bytes(45, ' '), ""},
    };
    TSecretList doc;
    Fill(AddKey(doc, "k"), kSample);
    auto list = std::make_unique<ts::TTanList>(doc);
    list->SetTanLength(6);
    list->SetBenLength(2);
    list->SetName("Giro");
    list->AppendTan("123456", "AB", true);
    ts::TTan& tan = list->Tans(list->AppendTan("654321", "", false));
    tan.SetAmount(-12.5);
    tan.SetCurrency("EUR");
    tan.SetDate(ts::EncodeDate(2023, 3, 1));
    tan.SetDescription("Miete");
    doc.TanLists().Add(std::move(list));

    for (const auto& c : cases) {
        doc.SetModified(false);
        doc.SetMasterPassword(c.password);
        EXPECT_TRUE(doc.Modified());
        EXPECT_EQ(doc.MasterPassword(), c.expected);
        EXPECT_EQ(ValuesOf(doc.Secrets(0)), kSample) << "password \"" << c.password << "\"";
        const ts::TTanList& l = doc.TanLists().Items(0);
        EXPECT_EQ(l.Name(), "Giro");
        EXPECT_EQ(l.Tans(0).Tan(), "123456");
        EXPECT_EQ(l.Tans(0).Ben(), "AB");
        EXPECT_TRUE(l.Tans(0).Used());
        EXPECT_EQ(l.Tans(1).Tan(), "654321");
        EXPECT_FALSE(l.Tans(1).Used());
        EXPECT_EQ(l.Tans(1).Amount(), -12.5);
        EXPECT_EQ(l.Tans(1).Currency(), "EUR");
        EXPECT_EQ(l.Tans(1).Date(), ts::EncodeDate(2023, 3, 1));
        EXPECT_EQ(l.Tans(1).Description(), "Miete");
    }
}

TEST(SecretList, IndexErrors) {
    TSecretList doc;
    AddKey(doc, "only");
    EXPECT_THROW(doc.Secrets(1), ts::EListIndexError);
    EXPECT_THROW(doc.Secrets(-1), ts::EListIndexError);
    EXPECT_THROW(doc.DeleteSecret(1), ts::EListIndexError);
    EXPECT_THROW(doc.TanLists().Items(0), ts::EListIndexError);
    EXPECT_THROW(doc.TanLists().DeleteList(0), ts::EListIndexError);
    EXPECT_EQ(doc.Count(), 1);
}

TEST(SecretList, AddAndDeleteSecretMarkTheDocument) {
    TSecretList doc;
    AddKey(doc, "a");
    AddKey(doc, "b");
    AddKey(doc, "c");
    doc.SetModified(false);
    doc.DeleteSecret(1);
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(doc.Secrets(1).Description(), "c");
    TSecretList other;
    EXPECT_THROW(doc.AddSecret(std::make_unique<TSecret>(other)), std::invalid_argument);
}

TEST(SecretList, DeleteCategory) {
    struct Case {
        std::vector<int> keys;
        int number;
        bool deleteKeys;
        std::vector<Bytes> categoriesAfter;
        std::vector<int> keysAfter;
        bool changes;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, false, {"A", "C"}, {0, 1, 0, 2}, true},
        {{0, 1, 2, 3}, 2, true, {"A", "C"}, {0, 1, 2}, true},
        {{3}, 2, false, {"A", "C"}, {2}, true}, // fewer keys than categories
        {{2}, 2, true, {"A", "C"}, {}, true},
        {{0, 1, 2, 3}, 0, true, {"A", "B", "C"}, {0, 1, 2, 3}, false},
        {{0, 1, 2, 3}, 4, true, {"A", "B", "C"}, {0, 1, 2, 3}, false},
        {{0, 1, 2, 3}, -1, true, {"A", "B", "C"}, {0, 1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        TSecretList doc;
        doc.Categories() = {"A", "B", "C"};
        for (int category : c.keys) {
            AddKey(doc, "k" + std::to_string(category), category);
        }
        doc.SetModified(false);
        doc.DeleteCategory(c.number, c.deleteKeys);
        EXPECT_EQ(doc.Categories(), c.categoriesAfter) << c.number << " " << c.deleteKeys;
        EXPECT_EQ(Categories(doc), c.keysAfter) << c.number << " " << c.deleteKeys;
        EXPECT_EQ(doc.Modified(), c.changes);
    }
}

TEST(Secret, ReadTextGivesWhatTheGettersGiveIntoOneBuffer) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TSecret key(doc);
    key.SetDescription("Bank  ");
    key.SetLogin("a login of exactly forty characters long");
    key.SetRemarks("remarks move the URL");
    key.SetURL("https://example.org/");
    key.SetPassword("");
    const Bytes password = doc.MasterPassword();
    Bytes text;
    key.ReadText(TSecret::TTextField::Description, password, text);
    EXPECT_EQ(text, key.Description());
    const char* buffer = text.data();
    key.ReadText(TSecret::TTextField::Login, password, text);
    EXPECT_EQ(text, key.Login());
    key.ReadText(TSecret::TTextField::Password, password, text);
    EXPECT_EQ(text, "");
    key.ReadText(TSecret::TTextField::URL, password, text);
    EXPECT_EQ(text, "https://example.org/");
    EXPECT_EQ(text.data(), buffer);
}

TEST(SecretList, CountInCategoryAndIndexOfDescription) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    doc.Categories() = {"A", "B"};
    AddKey(doc, "Mail", 0);
    AddKey(doc, "bank", 1);
    AddKey(doc, "Bank", 1);
    AddKey(doc, "\xc4rzte", 2);
    EXPECT_EQ(doc.CountInCategory(-1), 4);
    EXPECT_EQ(doc.CountInCategory(0), 1);
    EXPECT_EQ(doc.CountInCategory(1), 2);
    EXPECT_EQ(doc.CountInCategory(3), 0);
    EXPECT_EQ(doc.IndexOfDescription("BANK"), 1);
    EXPECT_EQ(doc.IndexOfDescription("mail"), 0);
    EXPECT_EQ(doc.IndexOfDescription("\xe4rzte"), -1); // umlauts are compared by code
    EXPECT_EQ(doc.IndexOfDescription("\xc4RZTE"), 3);
    EXPECT_EQ(doc.IndexOfDescription("Ban"), -1);

    // All numbers counted in one pass, up to the highest a key can hold.
    AddKey(doc, "Stray", 255);
    const std::vector<int> counts = doc.CountPerCategory();
    ASSERT_EQ(counts.size(), 256u);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[255], 1);
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(counts[static_cast<std::size_t>(n)], doc.CountInCategory(n)) << n;
    }
}

TEST(SecretList, AddCategoryRefusesTheTwoHundredFiftySixth) {
    TSecretList doc;
    for (int i = 1; i <= 255; ++i) {
        EXPECT_EQ(doc.AddCategory("c" + std::to_string(i)), i);
    }
    EXPECT_THROW(doc.AddCategory("one too many"), ts::ELimitExceeded);
    EXPECT_EQ(doc.Categories().size(), 255u);
}

TEST(SecretList, AddSecretRefusesKeysBeyondTheFileLimit) {
    TSecretList doc;
    for (int i = 0; i < ts::kMaxSecrets; ++i) {
        doc.AddSecret(std::make_unique<TSecret>(doc));
    }
    try {
        doc.AddSecret(std::make_unique<TSecret>(doc));
        FAIL() << "the 65536th key was taken";
    } catch (const ts::ELimitExceeded& e) {
        EXPECT_EQ(e.Limit(), ts::ELimitExceeded::TLimit::Secrets);
        EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos);
    }
    EXPECT_EQ(doc.Count(), ts::kMaxSecrets);
}

TEST(SecretList, MergeFromMatchesDescriptionsAndCategoryNames) {
    TSecretList doc;
    doc.SetMasterPassword("mine");
    doc.Categories() = {"Banken", "Mail"};
    AddKey(doc, "Bank", 1).SetLogin("old");
    AddKey(doc, "Untouched", 2).SetLogin("stays");

    TSecretList other;
    other.SetMasterPassword("theirs");
    other.Categories() = {"MAIL", "Shops", "Spiele"};
    TSecret& bank = AddKey(other, "BANK", 1);
    bank.SetLogin("new");
    bank.SetRemarks("merged");
    AddKey(other, "Shop", 2).SetLogin("first");
    AddKey(other, "shop", 2).SetLogin("second"); // a later key with the same description wins
    AddKey(other, "Orphan", 9);                  // a number beyond the other's categories

    doc.SetModified(false);
    doc.MergeFrom(other);
    EXPECT_TRUE(doc.Modified());
    ASSERT_EQ(doc.Count(), 4);
    EXPECT_EQ(doc.Secrets(0).Description(), "BANK");
    EXPECT_EQ(doc.Secrets(0).Login(), "new");
    EXPECT_EQ(doc.Secrets(0).Remarks(), "merged");
    EXPECT_EQ(doc.Secrets(0).Category(), 2); // "MAIL" found as "Mail"
    EXPECT_EQ(doc.Secrets(1).Login(), "stays");
    EXPECT_EQ(doc.Secrets(2).Description(), "shop");
    EXPECT_EQ(doc.Secrets(2).Login(), "second");
    EXPECT_EQ(doc.Secrets(2).Category(), 3);
    EXPECT_EQ(doc.Secrets(3).Category(), 0);
    EXPECT_EQ(doc.Categories(), (std::vector<Bytes>{"Banken", "Mail", "Shops"}));
}

TEST(SecretList, MergeFromAnEmptyDocumentChangesNothing) {
    TSecretList doc;
    AddKey(doc, "a");
    for (bool modified : {false, true}) {
        doc.SetModified(modified);
        TSecretList empty;
        doc.MergeFrom(empty);
        EXPECT_EQ(doc.Modified(), modified);
        EXPECT_EQ(doc.Count(), 1);
    }
}

TEST(SecretList, MergeFromThatWouldPassTheCategoryLimitChangesNothing) {
    TSecretList doc;
    for (int i = 0; i < 254; ++i) {
        doc.AddCategory("mine " + std::to_string(i));
    }
    AddKey(doc, "Bank").SetLogin("old");
    TSecretList other;
    other.Categories() = {"new 1", "new 2"};
    AddKey(other, "Bank", 1).SetLogin("new");
    AddKey(other, "Shop", 2);
    doc.SetModified(false);
    EXPECT_THROW(doc.MergeFrom(other), ts::ELimitExceeded);
    EXPECT_EQ(doc.Categories().size(), 254u);
    EXPECT_EQ(doc.Count(), 1);
    EXPECT_EQ(doc.Secrets(0).Login(), "old");
    EXPECT_FALSE(doc.Modified());
}

TEST(SecretList, KeysReadFromOneFileChangeOneByOne) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    for (int i = 0; i < 3; ++i) {
        TSecret& key = AddKey(doc, "Key " + std::to_string(i), i);
        key.SetRemarks(i == 1 ? "" : "Remarks " + std::to_string(i));
        key.SetURL("https://example.org/" + std::to_string(i));
    }
    const Bytes saved = doc.SaveToBytes();

    TSecretList read;
    read.LoadFromBytes(saved);
    ASSERT_EQ(read.Count(), 3);
    read.Secrets(1).SetRemarks("now with remarks");
    read.Secrets(0).SetCategory(7);
    read.Secrets(2).SetDescription("Changed");
    EXPECT_EQ(read.Secrets(0).Description(), "Key 0");
    EXPECT_EQ(read.Secrets(0).Category(), 7);
    EXPECT_EQ(read.Secrets(1).Remarks(), "now with remarks");
    EXPECT_EQ(read.Secrets(1).URL(), "https://example.org/1");
    EXPECT_EQ(read.Secrets(2).Description(), "Changed");
    EXPECT_EQ(read.Secrets(2).Remarks(), "Remarks 2");

    // Keys deleted one by one: the one left still reads from the file's bytes.
    TSecretList partly;
    partly.LoadFromBytes(saved);
    partly.DeleteSecret(0);
    partly.DeleteSecret(1);
    EXPECT_EQ(partly.Secrets(0).URL(), "https://example.org/1");
    EXPECT_EQ(partly.Secrets(0).Remarks(), "");

    read.SetMasterPassword("other");
    TSecretList again;
    again.LoadFromBytes(read.SaveToBytes());
    again.SetMasterPassword("pw");
    EXPECT_EQ(again.Secrets(1).Remarks(), "now with remarks");
    EXPECT_EQ(again.Secrets(2).URL(), "https://example.org/2");
    again.Secrets(0).SetCategory(0);
    again.Secrets(1).SetRemarks("");
    again.Secrets(2).SetDescription("Key 2");
    EXPECT_EQ(again.SaveToBytes(), saved);
}
