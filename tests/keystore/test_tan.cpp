#include "ts_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using ts::Bytes;
using ts::TSecretList;
using ts::TTan;
using ts::TTanList;

namespace {

TTanList& AddList(TSecretList& doc, int tanLength, int benLength, const Bytes& name = "List") {
    auto list = std::make_unique<TTanList>(doc);
    list->SetTanLength(tanLength);
    list->SetBenLength(benLength);
    list->SetName(name);
    return doc.TanLists().Items(doc.TanLists().Add(std::move(list)));
}

} // namespace

TEST(Tan, NewTanIsEmpty) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TTanList& list = AddList(doc, 6, 3);
    TTan tan(list);
    EXPECT_EQ(tan.Tan(), "");
    EXPECT_EQ(tan.Ben(), "");
    EXPECT_FALSE(tan.Used());
    EXPECT_EQ(tan.Date(), 0.0);
    EXPECT_EQ(tan.Amount(), 0.0);
    EXPECT_EQ(tan.Currency(), "");
    EXPECT_EQ(tan.Description(), "");
    EXPECT_EQ(list.Count(), 0);
}

TEST(Tan, FieldsFollowTheListLengths) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    struct Case {
        int tanLength, benLength;
        Bytes tan, ben, tanBack, benBack;
    };
    const Case cases[] = {
        {6, 0, "123456", "XY", "123456", ""},
        {6, 2, "12345678", "XYZ", "123456", "XY"},
        {6, 4, "12", "X", "12", "X"},
        {0, 0, "123", "X", "", ""},
    };
    for (const auto& c : cases) {
        TTanList& list = AddList(doc, c.tanLength, c.benLength);
        TTan& tan = list.Tans(list.AppendTan(c.tan, c.ben, false));
        EXPECT_EQ(tan.Tan(), c.tanBack) << c.tanLength << "/" << c.benLength;
        EXPECT_EQ(tan.Ben(), c.benBack) << c.tanLength << "/" << c.benLength;
    }
}

TEST(Tan, UsedSurvivesTogglingAndRekeying) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TTanList& list = AddList(doc, 4, 0);
    TTan& tan = list.Tans(list.AppendTan("1234", "", false));
    for (bool used : {true, false, true}) {
        tan.SetUsed(used);
        EXPECT_EQ(tan.Used(), used);
        doc.SetMasterPassword(used ? "other" : "x");
        EXPECT_EQ(tan.Used(), used);
    }
}

TEST(Tan, AmountsAreKeptInHundredthsWithHalvesToEven) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TTanList& list = AddList(doc, 4, 0);
    TTan tan(list);
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {0.125, 0.12},
        {0.375, 0.38},
        {19.99, 19.99},
        {-0.125, -0.12},
        {-7.5, -7.5},
        {0.001, 0.0},
        {ts::kMaxAmount, 21474836.47},
        {ts::kMinAmount, -21474836.48},
    };
    for (const auto& c : cases) {
        tan.SetAmount(c.in);
        EXPECT_DOUBLE_EQ(tan.Amount(), c.out) << c.in;
    }
    tan.SetAmount(1.0);
    for (double refused :
         {21474836.48, -21474836.49, 1e300, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(tan.SetAmount(refused), ts::ELimitExceeded) << refused;
        EXPECT_EQ(tan.Amount(), 1.0) << "a refused amount leaves the stored one";
    }
}

TEST(Tan, CurrencyDescriptionAndDate) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    TTanList& list = AddList(doc, 4, 0);
    TTan tan(list);
    tan.SetCurrency("EURO$");
    EXPECT_EQ(tan.Currency(), "EUR");
    tan.SetCurrency("\x80");
    EXPECT_EQ(tan.Currency(), "\x80");
    tan.SetDescription(Bytes(50, 'd'));
    EXPECT_EQ(tan.Description(), Bytes(40, 'd'));
    tan.SetDate(ts::EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_EQ(tan.Date(), ts::EncodeDate(2024, 2, 29));
}

TEST(TanList, NextFreeTan) {
    struct Case {
        std::vector<bool> used;
        int expected;
    };
    const Case cases[] = {
        {{}, -1},
        {{true, true, false, false}, 2},
        {{false}, 0},
        {{true, true}, -1},
    };
    for (const auto& c : cases) {
        TSecretList doc;
        TTanList& list = AddList(doc, 3, 0);
        for (bool used : c.used) {
            list.AppendTan("123", "", used);
        }
        EXPECT_EQ(list.NextFreeTan(), c.expected);
    }
}

TEST(TanList, WhichOperationsMarkTheDocumentChanged) {
    TSecretList doc;
    TTanList& list = AddList(doc, 3, 0);
    list.AppendTan("111", "", false);
    list.AppendTan("222", "", false);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    const Case cases[] = {
        {"SetName", [&] { list.SetName("n"); }, false},
        {"SetTan", [&] { list.Tans(0).SetTan("333"); }, false},
        {"SetUsed", [&] { list.Tans(0).SetUsed(true); }, false},
        {"SetAmount", [&] { list.Tans(0).SetAmount(3); }, false},
        {"Add", [&] { doc.TanLists().Add(std::make_unique<TTanList>(doc)); }, false},
        {"AppendTan", [&] { list.AppendTan("444", "", false); }, true},
        {"DeleteTan", [&] { list.DeleteTan(0); }, true},
        {"DeleteList", [&] { doc.TanLists().DeleteList(1); }, true},
    };
    for (const auto& c : cases) {
        doc.SetModified(false);
        c.change();
        EXPECT_EQ(doc.Modified(), c.marks) << c.what;
    }
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Tans(0).Tan(), "222");
}

TEST(TanList, LimitsAndIndexErrors) {
    TSecretList doc;
    TTanList& list = AddList(doc, 0, 0);
    for (int i = 0; i < ts::kMaxTans; ++i) {
        list.AppendTan("", "", false);
    }
    EXPECT_THROW(list.AppendTan("", "", false), ts::ELimitExceeded);
    EXPECT_EQ(list.Count(), ts::kMaxTans);
    EXPECT_THROW(list.Tans(ts::kMaxTans), ts::EListIndexError);
    EXPECT_THROW(list.DeleteTan(-1), ts::EListIndexError);
    EXPECT_THROW(list.SetTanLength(256), ts::ELimitExceeded);
    EXPECT_THROW(list.SetBenLength(-1), ts::ELimitExceeded);
    TTanList& other = AddList(doc, 3, 0);
    EXPECT_THROW(list.AddTan(std::make_unique<TTan>(other)), std::invalid_argument);
}

TEST(TanListList, GetNamesAndClear) {
    TSecretList doc;
    doc.SetMasterPassword("pw");
    AddList(doc, 6, 0, "Giro  ");
    AddList(doc, 6, 0, Bytes(45, 'n'));
    std::vector<Bytes> names = {"stale"};
    doc.TanLists().GetNames(names);
    EXPECT_EQ(names, (std::vector<Bytes>{"Giro", Bytes(40, 'n')}));
    doc.TanLists().Clear();
    EXPECT_TRUE(doc.TanLists().GetNames().empty());
}

// A list read from a file keeps its TANs in the file's bytes; when its lengths change after
// that, each field still reads back, a TAN or BEN set anew takes the new length, and the file
// written holds every TAN at the new lengths with its other fields unchanged.
TEST(TanList, LengthsChangedAfterReadingTakeEffectOnEachTan) {
    struct Case {
        int tanLength, benLength, newTanLength, newBenLength;
        Bytes tanBack, benBack, setTanBack, setBenBack;
    };
    const Case cases[] = {
        {6, 2, 8, 0, "123456", "", "87654321", ""},
        {6, 0, 4, 3, "1234", "", "8765", "ZYX"},
        {6, 2, 6, 2, "123456", "XY", "876543", "ZY"},
    };
    for (const auto& c : cases) {
        TSecretList source;
        source.SetMasterPassword("pw");
        TTanList& made = AddList(source, c.tanLength, c.benLength);
        for (int i = 0; i < 2; ++i) {
            TTan& tan = made.Tans(made.AppendTan("123456", "XY", i == 0));
            tan.SetAmount(12.34 + i);
            tan.SetDescription("Rent " + std::to_string(i));
        }
        TSecretList doc;
        doc.LoadFromBytes(source.SaveToBytes());
        TTanList& list = doc.TanLists().Items(0);
        list.SetTanLength(c.newTanLength);
        list.SetBenLength(c.newBenLength);
        list.Tans(1).SetTan("87654321");
        list.Tans(1).SetBen("ZYX");
        EXPECT_EQ(list.Tans(1).Tan(), c.setTanBack) << c.newTanLength;
        EXPECT_EQ(list.Tans(1).Ben(), c.setBenBack) << c.newBenLength;
        EXPECT_EQ(list.Tans(1).Description(), "Rent 1");

        TSecretList again;
        again.LoadFromBytes(doc.SaveToBytes());
        const TTanList& back = again.TanLists().Items(0);
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(back.TanLength(), c.newTanLength);
        EXPECT_EQ(back.BenLength(), c.newBenLength);
        EXPECT_EQ(back.Tans(0).Tan(), c.tanBack) << c.newTanLength;
        EXPECT_EQ(back.Tans(0).Ben(), c.benBack) << c.newBenLength;
        EXPECT_EQ(back.Tans(1).Tan(), c.setTanBack) << c.newTanLength;
        EXPECT_EQ(back.Tans(1).Ben(), c.setBenBack) << c.newBenLength;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(back.Tans(i).Used(), i == 0);
            EXPECT_DOUBLE_EQ(back.Tans(i).Amount(), 12.34 + i);
            EXPECT_EQ(back.Tans(i).Description(), "Rent " + std::to_string(i));
        }
    }
}
