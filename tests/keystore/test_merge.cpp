#include "ts_merge.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ts::Bytes;
using ts::TMergeConflict;
using ts::TSecretList;

namespace {

using TKind = TMergeConflict::TKind;

// Documents written as short texts. A key: "Description=password@Category" (no "@": not
// filed). A TAN list: "Name#TanLength|TAN|TAN*amount:purpose|..." ("#6" may be left out; "*"
// marks a used TAN, with its amount and purpose).
struct Doc {
    std::vector<std::string> keys;
    std::vector<std::string> lists;
    // Categories beyond those the keys name, in front of them.
    std::vector<std::string> categories;
};

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, at)) {
        parts.push_back(part);
    }
    return parts;
}

const double kUsedOn = ts::EncodeDate(2026, 3, 1);

std::unique_ptr<TSecretList> Build(const Doc& shape, const std::string& password = "Master-1") {
    auto doc = std::make_unique<TSecretList>();
    doc->SetMasterPassword(password);
    for (const auto& name : shape.categories) {
        doc->AddCategory(name);
    }
    for (const auto& key : shape.keys) {
        const auto at = key.find('@');
        const std::string fields = key.substr(0, at);
        const auto eq = fields.find('=');
        auto secret = std::make_unique<ts::TSecret>(*doc);
        secret->SetDescription(fields.substr(0, eq));
        secret->SetPassword(fields.substr(eq + 1));
        if (at != std::string::npos) {
            const std::string category = key.substr(at + 1);
            int number = 0;
            for (std::size_t i = 0; i < doc->Categories().size(); ++i) {
                if (doc->Categories()[i] == category) {
                    number = static_cast<int>(i) + 1;
                }
            }
            secret->SetCategory(number != 0 ? number : doc->AddCategory(category));
        }
        doc->AddSecret(std::move(secret));
    }
    for (const auto& text : shape.lists) {
        const auto parts = Split(text, '|');
        auto list = std::make_unique<ts::TTanList>(*doc);
        const auto hash = parts[0].find('#');
        list->SetName(parts[0].substr(0, hash));
        list->SetTanLength(hash == std::string::npos ? 6 : std::stoi(parts[0].substr(hash + 1)));
        for (std::size_t i = 1; i < parts.size(); ++i) {
            auto tan = std::make_unique<ts::TTan>(*list);
            const auto star = parts[i].find('*');
            tan->SetTan(parts[i].substr(0, star));
            if (star != std::string::npos) {
                const auto colon = parts[i].find(':', star);
                tan->SetUsed(true);
                tan->SetDate(kUsedOn);
                tan->SetAmount(std::stod(parts[i].substr(star + 1, colon - star - 1)));
                tan->SetDescription(parts[i].substr(colon + 1));
            }
            list->AddTan(std::move(tan));
        }
        doc->TanLists().Add(std::move(list));
    }
    doc->SetModified(false);
    return doc;
}

std::string Amount(double amount) {
    std::ostringstream out;
    out << amount;
    return out.str();
}

// The document in the texts Build takes, categories listed on their own.
Doc Describe(const TSecretList& doc) {
    Doc out;
    out.categories = doc.Categories();
    for (int i = 0; i < doc.Count(); ++i) {
        const auto& key = doc.Secrets(i);
        std::string text = key.Description() + "=" + key.Password();
        if (key.Category() > 0) {
            text += "@" + doc.Categories()[static_cast<std::size_t>(key.Category()) - 1];
        }
        out.keys.push_back(text);
    }
    for (int l = 0; l < doc.TanLists().Count(); ++l) {
        const auto& list = doc.TanLists().Items(l);
        std::string text = list.Name();
        if (list.TanLength() != 6) {
            text += "#" + std::to_string(list.TanLength());
        }
        for (int t = 0; t < list.Count(); ++t) {
            const auto& tan = list.Tans(t);
            text += "|" + tan.Tan();
            if (tan.Used()) {
                EXPECT_EQ(tan.Date(), kUsedOn) << tan.Tan();
                text += "*" + Amount(tan.Amount()) + ":" + tan.Description();
            }
        }
        out.lists.push_back(text);
    }
    return out;
}

ts::TMergeOptions Options() {
    ts::TMergeOptions options;
    options.ConflictMark = ts::ConflictMark("conflict", ts::EncodeDate(2026, 12, 16));
    return options;
}

struct MergeCase {
    const char* name;
    Doc base, mine, theirs;
    Doc merged;
    std::vector<TKind> conflicts;
};

const MergeCase kCases[] = {
    {"changed in mine only", {{"Giro=a"}}, {{"Giro=b"}}, {{"Giro=a"}}, {{"Giro=b"}}},
    {"changed in theirs only", {{"Giro=a"}}, {{"Giro=a"}}, {{"Giro=c"}}, {{"Giro=c"}}},
    {"changed alike on both sides", {{"Giro=a"}}, {{"Giro=b"}}, {{"Giro=b"}}, {{"Giro=b"}}},
    {"changed differently on both sides: both kept, theirs marked",
     {{"Giro=a", "Mail=m"}},
     {{"Giro=b", "Mail=m"}},
     {{"Giro=c", "Mail=m"}},
     {{"Giro=b", "Giro (conflict 2026-12-16)=c", "Mail=m"}},
     {TKind::KeyChangedTwice}},
    {"a long description is cut to fit the mark",
     {{"Ein sehr langer Name fuer ein Girokonto=a"}},
     {{"Ein sehr langer Name fuer ein Girokonto=b"}},
     {{"Ein sehr langer Name fuer ein Girokonto=c"}},
     {{"Ein sehr langer Name fuer ein Girokonto=b", "Ein sehr langer Na (conflict 2026-12-16)=c"}},
     {TKind::KeyChangedTwice}},
    {"two long descriptions cut alike keep distinct copy names",
     {{"Online banking account of the family AA=a", "Online banking account of the family BB=b"}},
     {{"Online banking account of the family AA=a2", "Online banking account of the family BB=b2"}},
     {{"Online banking account of the family AA=a3", "Online banking account of the family BB=b3"}},
     {{"Online banking account of the family AA=a2", "Online banking acc (conflict 2026-12-16)=a3",
       "Online banking account of the family BB=b2",
       "Online banking a (conflict 2026-12-16 2)=b3"}},
     {TKind::KeyChangedTwice, TKind::KeyChangedTwice}},
    {"a copy's name is not one a key already has",
     {{"Giro=a", "Giro (conflict 2026-12-16)=z"}},
     {{"Giro=b", "Giro (conflict 2026-12-16)=z"}},
     {{"Giro=c", "giro (CONFLICT 2026-12-16)=y"}},
     {{"Giro=b", "Giro (conflict 2026-12-16 2)=c", "giro (CONFLICT 2026-12-16)=y"}},
     {TKind::KeyChangedTwice}},
    {"a conflict of a conflict carries one mark",
     {{"Mail (Konflikt 2026-12-01)=m", "Post (conflict 2026-11-30 3)=p"}},
     {{"Mail (Konflikt 2026-12-01)=n", "Post (conflict 2026-11-30 3)=q"}},
     {{"Mail (Konflikt 2026-12-01)=x", "Post (conflict 2026-11-30 3)=y"}},
     {{"Mail (Konflikt 2026-12-01)=n", "Mail (conflict 2026-12-16)=x",
       "Post (conflict 2026-11-30 3)=q", "Post (conflict 2026-12-16)=y"}},
     {TKind::KeyChangedTwice, TKind::KeyChangedTwice}},
    {"deleted in mine, unchanged in theirs",
     {{"Giro=a", "Mail=m"}},
     {{"Mail=m"}},
     {{"Giro=a", "Mail=m"}},
     {{"Mail=m"}}},
    {"deleted in theirs, unchanged in mine",
     {{"Giro=a", "Mail=m"}},
     {{"Giro=a", "Mail=m"}},
     {{"Mail=m"}},
     {{"Mail=m"}}},
    {"deleted in theirs, changed in mine: the edit stays",
     {{"Giro=a"}},
     {{"Giro=b"}},
     {{}},
     {{"Giro=b"}},
     {TKind::KeyDeletedAndChanged}},
    {"deleted in mine, changed in theirs: the edit stays",
     {{"Giro=a"}},
     {{}},
     {{"Giro=c"}},
     {{"Giro=c"}},
     {TKind::KeyDeletedAndChanged}},
    {"deleted on both sides", {{"Giro=a"}}, {{}}, {{}}, {{}}},
    {"new keys of both sides, mine first",
     {{"Giro=a"}},
     {{"Giro=a", "Neu=n"}},
     {{"Giro=a", "Fremd=f"}},
     {{"Giro=a", "Neu=n", "Fremd=f"}}},
    {"the same new key on both sides", {{}}, {{"Neu=n"}}, {{"Neu=n"}}, {{"Neu=n"}}},
    {"a new key of one description on both sides, different",
     {{}},
     {{"Neu=n"}},
     {{"Neu=x"}},
     {{"Neu=n", "Neu (conflict 2026-12-16)=x"}},
     {TKind::KeyChangedTwice}},
    {"keys of one description pair in order",
     {{"Pin=1", "Pin=2"}},
     {{"Pin=1", "Pin=3"}},
     {{"Pin=4", "Pin=2"}},
     {{"Pin=4", "Pin=3"}}},
    {"more keys of one description on one side than on the others",
     {{"Pin=1"}},
     {{"Pin=1", "Pin=2", "Pin=3"}},
     {{"Pin=1", "Pin=5"}},
     {{"Pin=1", "Pin=2", "Pin (conflict 2026-12-16)=5", "Pin=3"}},
     {TKind::KeyChangedTwice}},
    {"more keys of one description in theirs, between others",
     {{"Pin=1", "Giro=a"}},
     {{"Giro=a", "Pin=1"}},
     {{"Pin=1", "Pin=6", "Giro=b", "Pin=7"}},
     {{"Giro=b", "Pin=1", "Pin=6", "Pin=7"}}},
    {"a key renamed in mine, unchanged in theirs",
     {{"Giro=a"}},
     {{"Girokonto=a"}},
     {{"Giro=a"}},
     {{"Girokonto=a"}}},
    {"a key moved to another category in theirs",
     {{"Giro=a@Bank", "Post=p@Privat"}},
     {{"Giro=a@Bank", "Post=p@Privat"}},
     {{"Giro=a@Privat", "Post=p@Privat"}, {}, {"Bank"}},
     {{"Giro=a@Privat", "Post=p@Privat"}, {}, {"Bank", "Privat"}}},
    {"a category renamed in theirs moves mine's unchanged keys",
     {{"Giro=a@Bank"}},
     {{"Giro=a@Bank"}},
     {{"Giro=a@Banken"}},
     {{"Giro=a@Banken"}, {}, {"Banken"}}},
    {"a category renamed in theirs takes along a key mine added to it",
     {{"Giro=a@Bank"}},
     {{"Giro=a@Bank", "Depot=d@Bank"}},
     {{"Giro=a@Banken"}},
     {{"Giro=a@Banken", "Depot=d@Banken"}, {}, {"Banken"}}},
    {"a category renamed in mine takes along a key theirs added to it",
     {{"Amazon=a@Shop", "Giro=g@Bank"}},
     {{"Amazon=a@Shopping", "Giro=g@Bank"}, {}, {"Shopping", "Bank"}},
     {{"Amazon=a@Shop", "Giro=g@Bank", "Bahn=b@Shop"}},
     {{"Amazon=a@Shopping", "Giro=g@Bank", "Bahn=b@Shopping"}, {}, {"Shopping", "Bank"}}},
    {"a key changed in a category the other side renamed is no conflict",
     {{"Amazon=a@Shop"}},
     {{"Amazon=a@Shopping"}},
     {{"Amazon=x@Shop"}},
     {{"Amazon=x@Shopping"}}},
    {"a category renamed on both sides differently keeps both",
     {{"Amazon=a@Shop"}},
     {{"Amazon=a@Shopping"}},
     {{"Amazon=a@Laden", "Bahn=b@Laden"}},
     {{"Amazon=a@Shopping", "Amazon (conflict 2026-12-16)=a@Laden", "Bahn=b@Laden"},
      {},
      {"Shopping", "Laden"}},
     {TKind::KeyChangedTwice}},
    {"a category deleted on one side and another added at its place is no rename",
     {{"Amazon=a@Shop", "Giro=g@Bank"}},
     {{"Giro=g@Bank"}, {}, {"Bank", "Neu"}},
     {{"Amazon=a@Shop", "Giro=g@Bank"}},
     {{"Giro=g@Bank"}, {}, {"Bank", "Neu"}}},
    {"categories match without regard to case",
     {{"Giro=a@Bank"}},
     {{"Giro=a@BANK"}},
     {{"Giro=c@Bank"}},
     {{"Giro=c@BANK"}, {}, {"BANK"}}},
    {"empty categories: new ones kept, deleted ones gone",
     {{}, {}, {"Alt", "Beide"}},
     {{}, {}, {"Beide", "Meins"}},
     {{}, {}, {"Alt", "Beide", "Deins"}},
     {{}, {}, {"Beide", "Meins", "Deins"}}},
    {"a TAN used on each side",
     {{}, {"Giro|111111|222222|333333"}},
     {{}, {"Giro|111111*12.5:Miete|222222|333333"}},
     {{}, {"Giro|111111|222222*20:Strom|333333"}},
     {{}, {"Giro|111111*12.5:Miete|222222*20:Strom|333333"}}},
    {"a TAN used in theirs stays used when mine edits the list",
     {{}, {"Giro|111111|222222"}},
     {{}, {"Giro|111111|222222|444444"}},
     {{}, {"Giro|111111*7:Kino|222222"}},
     {{}, {"Giro|111111*7:Kino|222222|444444"}}},
    {"a TAN spent stays used when the other side marks it unused again",
     {{}, {"Giro|111111*5:Brot|222222"}},
     {{}, {"Giro|111111*5:Brot|222222"}},
     {{}, {"Giro|111111|222222"}},
     {{}, {"Giro|111111*5:Brot|222222"}}},
    {"a TAN used on both sides alike",
     {{}, {"Giro|111111"}},
     {{}, {"Giro|111111*5:Brot"}},
     {{}, {"Giro|111111*5:Brot"}},
     {{}, {"Giro|111111*5:Brot"}}},
    {"a TAN used on both sides with different amounts keeps mine's",
     {{}, {"Giro|111111"}},
     {{}, {"Giro|111111*5:Brot"}},
     {{}, {"Giro|111111*9:Wein"}},
     {{}, {"Giro|111111*5:Brot"}},
     {TKind::TanUsedTwice}},
    {"a TAN used in theirs that mine deleted stays",
     {{}, {"Giro|111111|222222"}},
     {{}, {"Giro|222222"}},
     {{}, {"Giro|111111*3:Taxi|222222"}},
     {{}, {"Giro|222222|111111*3:Taxi"}}},
    {"new TANs of both sides are kept",
     {{}, {"Giro|111111"}},
     {{}, {"Giro|111111|222222"}},
     {{}, {"Giro|111111|333333"}},
     {{}, {"Giro|111111|222222|333333"}}},
    {"new TAN lists on both sides",
     {{}, {"Giro|111111"}},
     {{}, {"Giro|111111", "Depot|444444"}},
     {{}, {"Giro|111111", "Karte|555555"}},
     {{}, {"Giro|111111", "Depot|444444", "Karte|555555"}}},
    {"a TAN list deleted in theirs, unchanged in mine",
     {{}, {"Giro|111111", "Alt|999999"}},
     {{}, {"Giro|111111", "Alt|999999"}},
     {{}, {"Giro|111111"}},
     {{}, {"Giro|111111"}}},
    {"a TAN list deleted in theirs, used in mine",
     {{}, {"Alt|999999"}},
     {{}, {"Alt|999999*1:Bus"}},
     {{}, {}},
     {{}, {"Alt|999999*1:Bus"}},
     {TKind::TanListDeletedAndChanged}},
    {"a TAN list of other lengths on each side",
     {{}, {}},
     {{}, {"Karte|123456"}},
     {{}, {"Karte#4|1234"}},
     {{}, {"Karte|123456", "Karte (conflict 2026-12-16)#4|1234"}},
     {TKind::TanListLengths}},
    {"a TAN list copy's name is not one a list already has",
     {{}, {}},
     {{}, {"Karte|123456", "Karte (conflict 2026-12-16)|654321"}},
     {{}, {"Karte#4|1234"}},
     {{},
      {"Karte|123456", "Karte (conflict 2026-12-16 2)#4|1234",
       "Karte (conflict 2026-12-16)|654321"}},
     {TKind::TanListLengths}},
};

class MergeTable : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTable, MergesAsTheRuleSays) {
    const MergeCase& c = GetParam();
    const auto base = Build(c.base);
    const auto mine = Build(c.mine);
    const auto theirs = Build(c.theirs);
    TSecretList merged;
    const auto result = ts::MergeDocuments(*base, *mine, *theirs, merged, Options());

    const Doc got = Describe(merged);
    EXPECT_EQ(got.keys, c.merged.keys);
    EXPECT_EQ(got.lists, c.merged.lists);
    // Cases that name no categories expect those of the keys, in order of appearance.
    std::vector<std::string> categories = c.merged.categories;
    if (categories.empty()) {
        categories = Build(Doc{c.merged.keys})->Categories();
    }
    EXPECT_EQ(got.categories, categories);
    std::vector<TKind> kinds;
    for (const auto& conflict : result.Conflicts) {
        kinds.push_back(conflict.Kind);
    }
    EXPECT_EQ(kinds, c.conflicts);
    EXPECT_EQ(merged.MasterPassword(), "Master-1");
    // The merged bytes read back as a key file of their own.
    TSecretList again;
    again.LoadFromBytes(merged.SaveToBytes());
    EXPECT_EQ(Describe(again).keys, got.keys);
    EXPECT_EQ(Describe(again).lists, got.lists);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(Merge, ReportsWhatEachConflictConcerns) {
    const auto base = Build({{"Giro=a", "Mail=m"}, {"Karte|111111"}});
    const auto mine = Build({{"Giro=b"}, {"Karte|111111*5:Brot"}});
    const auto theirs = Build({{"Giro=c"}, {"Karte|111111*9:Wein"}});
    TSecretList merged;
    const auto result = ts::MergeDocuments(*base, *mine, *theirs, merged, Options());
    ASSERT_EQ(result.Conflicts.size(), 2u);
    EXPECT_EQ(result.Conflicts[0].Name, "Giro");
    EXPECT_EQ(result.Conflicts[0].CopyName, "Giro (conflict 2026-12-16)");
    EXPECT_EQ(result.Conflicts[1].Kind, TKind::TanUsedTwice);
    EXPECT_EQ(result.Conflicts[1].Name, "Karte");
    EXPECT_EQ(result.Conflicts[1].Tan, "111111");
    // A TAN holds one use: theirs is not in the result, so the conflict is all that holds it.
    EXPECT_FALSE(result.Conflicts[0].Lost);
    EXPECT_TRUE(result.Conflicts[1].Lost);
    EXPECT_TRUE(result.Lost());
    const auto& mineUse = result.Conflicts[1].MineUse;
    const auto& theirsUse = result.Conflicts[1].TheirsUse;
    EXPECT_EQ(mineUse.Date, kUsedOn);
    EXPECT_EQ(mineUse.Amount, 5);
    EXPECT_EQ(mineUse.Purpose, "Brot");
    EXPECT_EQ(theirsUse.Date, kUsedOn);
    EXPECT_EQ(theirsUse.Amount, 9);
    EXPECT_EQ(theirsUse.Purpose, "Wein");

    const auto deletedHere =
        ts::MergeDocuments(*base, *Build({{"Giro=a"}}), *Build({{"Giro=a", "Mail=x"}}), merged);
    ASSERT_EQ(deletedHere.Conflicts.size(), 1u);
    EXPECT_TRUE(deletedHere.Conflicts[0].DeletedByMine);
    EXPECT_EQ(deletedHere.Conflicts[0].Name, "Mail");
    EXPECT_FALSE(deletedHere.Lost());

    // Another currency alone is another use, and is reported.
    const auto euro = Build({{}, {"Karte|111111*5:Brot"}});
    euro->TanLists().Items(0).Tans(0).SetCurrency("EUR");
    const auto franc = Build({{}, {"Karte|111111*5:Brot"}});
    franc->TanLists().Items(0).Tans(0).SetCurrency("CHF");
    const auto currencies =
        ts::MergeDocuments(*Build({{}, {"Karte|111111"}}), *euro, *franc, merged);
    ASSERT_EQ(currencies.Conflicts.size(), 1u);
    EXPECT_EQ(currencies.Conflicts[0].MineUse.Currency, "EUR");
    EXPECT_EQ(currencies.Conflicts[0].TheirsUse.Currency, "CHF");
}

TEST(Merge, TellsWhetherTheResultIsOneOfTheSides) {
    const auto base = Build({{"Giro=a", "Mail=m"}});
    TSecretList merged;
    auto result = ts::MergeDocuments(*base, *Build({{"Giro=a", "Mail=m"}}),
                                     *Build({{"Giro=c", "Mail=m"}}), merged);
    EXPECT_TRUE(result.SameAsTheirs);
    EXPECT_FALSE(result.SameAsMine);
    EXPECT_FALSE(merged.Modified());

    result = ts::MergeDocuments(*base, *Build({{"Giro=b", "Mail=m"}}),
                                *Build({{"Giro=a", "Mail=m"}}), merged);
    EXPECT_FALSE(result.SameAsTheirs);
    EXPECT_TRUE(result.SameAsMine);
    EXPECT_TRUE(merged.Modified());

    result = ts::MergeDocuments(*base, *Build({{"Giro=b", "Mail=m"}}),
                                *Build({{"Giro=a", "Mail=x"}}), merged);
    EXPECT_FALSE(result.SameAsTheirs);
    EXPECT_FALSE(result.SameAsMine);
}

TEST(Merge, IntoMineKeepsItsProtectionAndTellsTheViewsOnce) {
    const auto base = Build({{"Giro=a"}});
    auto mine = Build({{"Giro=b"}});
    mine->SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    mine->SetProtected(true);
    int replaced = 0;
    const auto token = mine->Subscribe({.Replaced = [&] { ++replaced; }});
    ts::MergeDocuments(*base, *mine, *Build({{"Giro=a", "Neu=n"}}), *mine);
    EXPECT_EQ(Describe(*mine).keys, (std::vector<std::string>{"Giro=b", "Neu=n"}));
    EXPECT_TRUE(mine->Protected());
    EXPECT_EQ(mine->EnvelopeParameters(), ts::kMinEnvelopeParameters);
    EXPECT_TRUE(mine->Modified());
    EXPECT_EQ(replaced, 1);
}

TEST(Merge, ComparesDocumentsOfAnotherPasswordByTheirTexts) {
    const auto base = Build({{"Giro=a@Bank", "Mail=m"}, {"Karte|111111"}}, "Alt-1");
    // Theirs changed the password and a TAN; mine kept the password and changed a key.
    const auto mine = Build({{"Giro=b@Bank", "Mail=m"}, {"Karte|111111"}}, "Alt-1");
    const auto theirs = Build({{"Giro=a@Bank", "Mail=m"}, {"Karte|111111*4:Eis"}}, "Neu-2");
    TSecretList merged;
    const auto result = ts::MergeDocuments(*base, *mine, *theirs, merged);
    EXPECT_TRUE(result.Conflicts.empty());
    EXPECT_EQ(merged.MasterPassword(), "Neu-2");
    EXPECT_EQ(Describe(merged).keys, (std::vector<std::string>{"Giro=b@Bank", "Mail=m"}));
    EXPECT_EQ(Describe(merged).lists, (std::vector<std::string>{"Karte|111111*4:Eis"}));

    // Mine changed the password: it stays, and theirs is read in it.
    const auto mineNew = Build({{"Giro=a@Bank", "Mail=m"}, {"Karte|111111"}}, "Mein-3");
    const auto theirsOld = Build({{"Giro=c@Bank", "Mail=m"}, {"Karte|111111"}}, "Alt-1");
    ts::MergeDocuments(*base, *mineNew, *theirsOld, merged);
    EXPECT_EQ(merged.MasterPassword(), "Mein-3");
    EXPECT_EQ(Describe(merged).keys, (std::vector<std::string>{"Giro=c@Bank", "Mail=m"}));
}

TEST(Merge, KeepsEveryFieldOfAKeyAndComparesThemAll) {
    const auto base = Build({{"Giro=a@Bank"}});
    auto mine = Build({{"Giro=a@Bank"}});
    auto theirs = Build({{"Giro=a@Bank"}});
    auto& key = theirs->Secrets(0);
    key.SetLogin("kunde");
    key.SetURL("https://bank.example");
    key.SetRemarks("PIN 1234\r\nTAN per App");
    key.SetIcon(7);
    key.SetCreationDate(ts::EncodeDate(2020, 1, 2));
    key.SetExpirationDate(ts::EncodeDate(2031, 5, 6));
    mine->Secrets(0).SetIcon(3);
    TSecretList merged;
    const auto result = ts::MergeDocuments(*base, *mine, *theirs, merged, Options());
    // Icon 3 against all the rest: both sides changed the key.
    ASSERT_EQ(merged.Count(), 2);
    EXPECT_EQ(merged.Secrets(0).Icon(), 3);
    const auto& copy = merged.Secrets(1);
    EXPECT_EQ(copy.Description(), "Giro (conflict 2026-12-16)");
    EXPECT_EQ(copy.Login(), "kunde");
    EXPECT_EQ(copy.URL(), "https://bank.example");
    EXPECT_EQ(copy.Remarks(), "PIN 1234\r\nTAN per App");
    EXPECT_EQ(copy.Icon(), 7);
    EXPECT_EQ(copy.Category(), 1);
    EXPECT_EQ(copy.CreationDate(), ts::EncodeDate(2020, 1, 2));
    EXPECT_EQ(copy.ExpirationDate(), ts::EncodeDate(2031, 5, 6));
    EXPECT_EQ(result.Conflicts.size(), 1u);
}

std::unique_ptr<TSecretList> ManyKeys(int count, const std::string& prefix) {
    auto doc = Build({});
    for (int i = 0; i < count; ++i) {
        auto secret = std::make_unique<ts::TSecret>(*doc);
        secret->SetDescription(prefix + std::to_string(i));
        doc->AddSecret(std::move(secret));
    }
    return doc;
}

TEST(MergeLimits, FillsAKeyFileToTheLastKeyAndRefusesOneMore) {
    const auto base = Build({});
    const auto mine = ManyKeys(ts::kMaxSecrets - 1, "m");
    TSecretList merged;
    ts::MergeDocuments(*base, *mine, *ManyKeys(1, "t"), merged);
    EXPECT_EQ(merged.Count(), ts::kMaxSecrets);

    merged.Clear();
    try {
        ts::MergeDocuments(*base, *mine, *ManyKeys(2, "t"), merged);
        FAIL() << "a merge beyond the key limit went through";
    } catch (const ts::ELimitExceeded& e) {
        EXPECT_EQ(e.Limit(), ts::ELimitExceeded::TLimit::Secrets);
    }
    EXPECT_EQ(merged.Count(), 0) << "a refused merge changed the target";
}

TEST(MergeLimits, FillsTheCategoriesToTheLastAndRefusesOneMore) {
    const auto base = Build({});
    Doc mineSpec, theirsSpec, oneMore;
    for (int i = 0; i < 200; ++i) {
        mineSpec.categories.push_back("m" + std::to_string(i));
    }
    for (int i = 0; i < 55; ++i) {
        theirsSpec.categories.push_back("t" + std::to_string(i));
    }
    oneMore = theirsSpec;
    oneMore.categories.push_back("zu viel");
    TSecretList merged;
    ts::MergeDocuments(*base, *Build(mineSpec), *Build(theirsSpec), merged);
    EXPECT_EQ(merged.Categories().size(), 255u);
    EXPECT_THROW(ts::MergeDocuments(*base, *Build(mineSpec), *Build(oneMore), merged),
                 ts::ELimitExceeded);
}

TEST(Merge, MarkedNamesFitTheField) {
    EXPECT_EQ(ts::ConflictMark("Konflikt", ts::EncodeDate(2026, 1, 5)), " (Konflikt 2026-01-05)");
    EXPECT_EQ(ts::MarkedName("Giro ", " (x)"), "Giro (x)");
    EXPECT_EQ(ts::MarkedName(std::string(40, 'a'), " (x)"), std::string(36, 'a') + " (x)");
    // The name gives way, never the mark, numbered or not.
    const std::string mark = " (Konflikt 2026-12-17)";
    const std::string mail = "Mail (conflict 2026-12-17)";
    EXPECT_EQ(ts::MarkedName(mail, mark), "Mail (Konflikt 2026-12-17)");
    EXPECT_EQ(ts::MarkedName(mail + " (Konflikt 2026-12-17 12)", mark, 3),
              "Mail (Konflikt 2026-12-17 3)");
    EXPECT_EQ(ts::MarkedName(std::string(40, 'b'), mark, 12),
              std::string(15, 'b') + " (Konflikt 2026-12-17 12)");
    EXPECT_EQ(ts::MarkedName("Giro (x)", " (x)"), "Giro (x)");
    // Brackets that are no mark stay.
    for (const std::string name : {"Reise (Urlaub)", "Bank (2026-12-17)", "Tage (a b 2026-12-17)",
                                   "Kasse (alt 2026-12-1)", "Kasse (alt 2026-12-17 x)"}) {
        EXPECT_EQ(ts::MarkedName(name, " (x)"), name + " (x)") << name;
    }
}

} // namespace

// The base of a merge is read from the bytes the open document was read from, shared rather
// than copied: it must stay the file as loaded whatever happens to the document afterwards,
// and must not depend on the document living on.
TEST(MergeBase, SharesTheLoadedBytesAndStaysTheFileAsLoaded) {
    const Doc original{{"Giro=a@Bank", "Mail=m", "Post=p@Bank"}, {"Karte|111111|222222"}, {"Leer"}};
    auto mine = std::make_unique<TSecretList>();
    mine->LoadFromBytes(Build(original)->SaveToBytes());
    TSecretList base;
    ASSERT_TRUE(base.LoadSharedFile(mine->SharedFileBytes()));
    EXPECT_EQ(Describe(base).keys, original.keys);
    EXPECT_EQ(Describe(base).lists, original.lists);
    EXPECT_EQ(Describe(base).categories, (std::vector<std::string>{"Leer", "Bank"}));

    mine->Secrets(0).SetPassword("b");
    mine->DeleteSecret(1);
    mine->TanLists().Items(0).Tans(0).SetUsed(true);
    mine->Categories()[0] = "Voll";
    // A second read shares the same bytes too, and sees the file, not the edits.
    TSecretList again;
    ASSERT_TRUE(again.LoadSharedFile(mine->SharedFileBytes()));
    EXPECT_EQ(Describe(again).keys, original.keys);

    mine.reset();
    EXPECT_EQ(Describe(base).keys, original.keys);
    EXPECT_EQ(Describe(base).lists, original.lists);
    EXPECT_EQ(base.MasterPassword(), "Master-1");
    // The shared bytes give the base records of its own to change, as any read document.
    base.Secrets(2).SetPassword("q");
    EXPECT_EQ(Describe(base).keys,
              (std::vector<std::string>{"Giro=a@Bank", "Mail=m", "Post=q@Bank"}));
    EXPECT_EQ(Describe(again).keys, original.keys);
}

TEST(MergeBase, NothingToShareWithoutReadBytes) {
    // Built in memory, never read: no file bytes to share.
    const auto built = Build({{"Giro=a"}});
    TSecretList base;
    base.AddCategory("alt");
    EXPECT_FALSE(base.LoadSharedFile(built->SharedFileBytes()));
    EXPECT_EQ(base.Count(), 0);
    EXPECT_TRUE(base.Categories().empty());

    // Read, then every record changed: the document lets its bytes go, while a holder of
    // them still reads the file as loaded.
    TSecretList mine;
    mine.LoadFromBytes(built->SaveToBytes());
    const ts::TSharedBytes held = mine.SharedFileBytes();
    mine.Secrets(0).SetPassword("b");
    EXPECT_FALSE(base.LoadSharedFile(mine.SharedFileBytes()));
    ASSERT_TRUE(base.LoadSharedFile(held));
    EXPECT_EQ(Describe(base).keys, (std::vector<std::string>{"Giro=a"}));
}
