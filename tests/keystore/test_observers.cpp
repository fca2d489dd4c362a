#include "ts_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ts::TDocumentObserver;
using ts::TObserverToken;
using ts::TSecretList;

namespace {

// Keys "description:category", then the category names, then each TAN list as "name:TANs".
std::string State(const TSecretList& doc) {
    std::string state;
    for (int i = 0; i < doc.Count(); ++i) {
        state +=
            doc.Secrets(i).Description() + ":" + std::to_string(doc.Secrets(i).Category()) + " ";
    }
    state += "|";
    for (const auto& name : doc.Categories()) {
        state += " " + name;
    }
    state += " |";
    for (int i = 0; i < doc.TanLists().Count(); ++i) {
        const auto& list = doc.TanLists().Items(i);
        state += " " + list.Name() + ":" + std::to_string(list.Count());
    }
    return state;
}

void AddKey(TSecretList& doc, const std::string& description, int category) {
    auto key = std::make_unique<ts::TSecret>(doc);
    key->SetDescription(description);
    key->SetCategory(category);
    doc.AddSecret(std::move(key));
}

void AddTanList(TSecretList& doc, const std::string& name, int tans) {
    auto list = std::make_unique<ts::TTanList>(doc);
    list->SetTanLength(3);
    list->SetName(name);
    for (int i = 0; i < tans; ++i) {
        list->AppendTan(std::to_string(100 + i), {}, false);
    }
    doc.TanLists().Add(std::move(list));
}

// Keys a:1 b:2 c:1, categories Eins and Zwei, the TAN list Giro with two TANs.
std::unique_ptr<TSecretList> Sample() {
    auto doc = std::make_unique<TSecretList>();
    doc->SetMasterPassword("master");
    doc->AddCategory("Eins");
    doc->AddCategory("Zwei");
    AddKey(*doc, "a", 1);
    AddKey(*doc, "b", 2);
    AddKey(*doc, "c", 1);
    AddTanList(*doc, "Giro", 2);
    doc->SetModified(false);
    return doc;
}

// Notes every call with the state of the document at that moment.
class TRecorder {
public:
    explicit TRecorder(const TSecretList& doc) : doc_(doc) {
        TDocumentObserver observer;
        const auto note = [this](const char* event) {
            return [this, event](int value) {
                Calls.push_back(std::string(event) + " " + std::to_string(value) + " = " +
                                State(doc_));
            };
        };
        observer.KeyAdded = note("KeyAdded");
        observer.KeyRemoved = note("KeyRemoved");
        observer.KeyChanged = note("KeyChanged");
        observer.CategoryAdded = note("CategoryAdded");
        observer.CategoryRemoved = note("CategoryRemoved");
        observer.CategoryRenamed = note("CategoryRenamed");
        observer.TanListAdded = note("TanListAdded");
        observer.TanListRemoved = note("TanListRemoved");
        observer.TanListRenamed = note("TanListRenamed");
        observer.TanChanged = note("TanChanged");
        observer.Replaced = [this] { Calls.push_back("Replaced = " + State(doc_)); };
        token_ = doc.Subscribe(std::move(observer));
    }

    std::vector<std::string> Calls;

private:
    const TSecretList& doc_;
    TObserverToken token_;
};

struct TStep {
    const char* Name;
    std::function<void(TSecretList&)> Change;
    std::vector<std::string> Calls;
};

template <class TCall>
TDocumentObserver Observer(std::function<void(int)> TDocumentObserver::*event, TCall call) {
    TDocumentObserver observer;
    observer.*event = call;
    return observer;
}

std::string SavedSample() {
    return Sample()->SaveToBytes();
}

} // namespace

// Each change of the sample calls the observer once, after the change is complete.
TEST(Observers, EachChangeIsToldOnceWhenComplete) {
    const std::vector<TStep> steps = {
        {"new key: its fields are set before the document takes it",
         [](TSecretList& d) { AddKey(d, "d", 2); },
         {"KeyAdded 3 = a:1 b:2 c:1 d:2 | Eins Zwei | Giro:2"}},
        {"deleted key: the later ones have moved down",
         [](TSecretList& d) { d.DeleteSecret(1); },
         {"KeyRemoved 1 = a:1 c:1 | Eins Zwei | Giro:2"}},
        {"edited field",
         [](TSecretList& d) { d.Secrets(2).SetLogin("me"); },
         {"KeyChanged 2 = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"new category of a key",
         [](TSecretList& d) { d.Secrets(0).SetCategory(2); },
         {"KeyChanged 0 = a:2 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"symbol and dates, which do not mark the document changed",
         [](TSecretList& d) {
             d.Secrets(1).SetIcon(4);
             d.Secrets(1).SetExpirationDate(45000);
         },
         {"KeyChanged 1 = a:1 b:2 c:1 | Eins Zwei | Giro:2",
          "KeyChanged 1 = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"key edited in one change: one call for all its fields",
         [](TSecretList& d) {
             ts::TSecret& key = d.Secrets(1);
             key.Change([&key] {
                 key.SetDescription("e");
                 key.SetLogin("me");
                 key.Change([&key] { key.SetCategory(1); });
                 key.SetIcon(3);
                 key.SetExpirationDate(45000);
             });
         },
         {"KeyChanged 1 = a:1 e:1 c:1 | Eins Zwei | Giro:2"}},
        {"key change that sets no field", [](TSecretList& d) { d.Secrets(0).Change([] {}); }, {}},
        {"key change refused part way: what was set is told once",
         [](TSecretList& d) {
             ts::TSecret& key = d.Secrets(0);
             EXPECT_THROW(key.Change([&key] {
                 key.SetCategory(2);
                 key.SetRemarks(std::string(ts::kMaxRemarksLength + 1, 'x'));
             }),
                          ts::ELimitExceeded);
         },
         {"KeyChanged 0 = a:2 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"copied key: one call",
         [](TSecretList& d) { d.Secrets(2).Assign(&d.Secrets(0)); },
         {"KeyChanged 2 = a:1 b:2 a:1 | Eins Zwei | Giro:2"}},
        {"new category",
         [](TSecretList& d) { d.AddCategory("Drei"); },
         {"CategoryAdded 3 = a:1 b:2 c:1 | Eins Zwei Drei | Giro:2"}},
        {"renamed category",
         [](TSecretList& d) { d.RenameCategory(2, "Two"); },
         {"CategoryRenamed 2 = a:1 b:2 c:1 | Eins Two | Giro:2"}},
        {"renamed beyond the categories", [](TSecretList& d) { d.RenameCategory(3, "x"); }, {}},
        {"deleted category, keys unfiled",
         [](TSecretList& d) { d.DeleteCategory(1, false); },
         {"CategoryRemoved 1 = a:0 b:1 c:0 | Zwei | Giro:2"}},
        {"deleted category with its keys",
         [](TSecretList& d) { d.DeleteCategory(1, true); },
         {"CategoryRemoved 1 = b:1 | Zwei | Giro:2"}},
        {"deleted category beyond the categories",
         [](TSecretList& d) { d.DeleteCategory(3, true); },
         {}},
        {"new TAN list: its TANs are added before the document takes it",
         [](TSecretList& d) { AddTanList(d, "Spar", 3); },
         {"TanListAdded 1 = a:1 b:2 c:1 | Eins Zwei | Giro:2 Spar:3"}},
        {"deleted TAN list",
         [](TSecretList& d) { d.TanLists().DeleteList(0); },
         {"TanListRemoved 0 = a:1 b:2 c:1 | Eins Zwei |"}},
        {"renamed TAN list",
         [](TSecretList& d) { d.TanLists().Items(0).SetName("Tages"); },
         {"TanListRenamed 0 = a:1 b:2 c:1 | Eins Zwei | Tages:2"}},
        {"appended TAN: its fields are set before the list takes it",
         [](TSecretList& d) { d.TanLists().Items(0).AppendTan("999", {}, false); },
         {"TanChanged 0 = a:1 b:2 c:1 | Eins Zwei | Giro:3"}},
        {"edited TAN",
         [](TSecretList& d) { d.TanLists().Items(0).Tans(1).SetUsed(true); },
         {"TanChanged 0 = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"TAN edited in one change: one call for all its fields",
         [](TSecretList& d) {
             ts::TTan& tan = d.TanLists().Items(0).Tans(1);
             tan.Change([&tan] {
                 tan.SetTan("555");
                 tan.SetUsed(true);
                 tan.Change([&tan] { tan.SetDescription("Miete"); });
                 tan.SetAmount(12.5);
             });
         },
         {"TanChanged 0 = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"change that sets no field",
         [](TSecretList& d) { d.TanLists().Items(0).Tans(0).Change([] {}); },
         {}},
        {"change refused part way: what was set is told once",
         [](TSecretList& d) {
             ts::TTan& tan = d.TanLists().Items(0).Tans(0);
             EXPECT_THROW(tan.Change([&tan] {
                 tan.SetUsed(true);
                 tan.SetAmount(1e12);
             }),
                          ts::ELimitExceeded);
         },
         {"TanChanged 0 = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"deleted TAN",
         [](TSecretList& d) { d.TanLists().Items(0).DeleteTan(0); },
         {"TanChanged 0 = a:1 b:2 c:1 | Eins Zwei | Giro:1"}},
        {"cleared", [](TSecretList& d) { d.Clear(); }, {"Replaced = | |"}},
        {"loaded: one call, none per key",
         [](TSecretList& d) { d.LoadFromBytes(SavedSample()); },
         {"Replaced = a:1 b:2 c:1 | Eins Zwei | Giro:2"}},
        {"refused load leaves an empty document",
         [](TSecretList& d) { EXPECT_THROW(d.LoadFromBytes("no key file"), ts::EKeyFileRejected); },
         {"Replaced = | |"}},
        {"merged: one call, none per key",
         [](TSecretList& d) {
             TSecretList other;
             other.AddCategory("Drei");
             AddKey(other, "b", 1);
             AddKey(other, "e", 0);
             d.MergeFrom(other);
         },
         {"Replaced = a:1 b:3 c:1 e:0 | Eins Zwei Drei | Giro:2"}},
        {"new master password: every text reads the same",
         [](TSecretList& d) { d.SetMasterPassword("other"); },
         {}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        auto doc = Sample();
        TRecorder recorder(*doc);
        step.Change(*doc);
        EXPECT_EQ(recorder.Calls, step.Calls);
    }
}

// A view that updates its status from OnChange finds its rows already in step.
TEST(Observers, ObserversHearBeforeOnChange) {
    auto doc = Sample();
    std::vector<std::string> order;
    TDocumentObserver observer;
    observer.KeyRemoved = [&order](int) { order.push_back("observer"); };
    const TObserverToken token = doc->Subscribe(std::move(observer));
    doc->OnChange = [&order](TSecretList& d) {
        order.push_back(d.Modified() ? "OnChange modified" : "OnChange");
    };
    doc->DeleteSecret(0);
    EXPECT_EQ(order, (std::vector<std::string>{"observer", "OnChange modified"}));
}

// An import of thousands of keys must not refresh the window once per field: OnChange comes
// once, after the observers heard of the whole change.
TEST(Observers, BulkChangesCallOnChangeOnceAtTheEnd) {
    auto doc = Sample();
    std::vector<std::string> order;
    TDocumentObserver observer;
    observer.Replaced = [&order] { order.push_back("Replaced"); };
    const TObserverToken token = doc->Subscribe(std::move(observer));
    doc->OnChange = [&order](TSecretList& d) {
        order.push_back(d.Modified() ? "OnChange modified" : "OnChange");
    };
    TSecretList other;
    other.AddCategory("Drei");
    AddKey(other, "b", 1);
    AddKey(other, "e", 0);
    AddKey(other, "f", 1);
    doc->MergeFrom(other);
    EXPECT_EQ(order, (std::vector<std::string>{"Replaced", "OnChange modified"}));
}

// A key edited in one change calls OnChange once, after the observers heard of it; it marks
// the document changed only when one of its fields does.
TEST(Observers, KeyChangeCallsOnChangeOnceAtTheEnd) {
    struct TCase {
        const char* Name;
        std::function<void(ts::TSecret&)> Edit;
        std::vector<std::string> Order;
    };
    const std::vector<TCase> cases = {
        {"marking fields",
         [](ts::TSecret& key) {
             key.SetDescription("e");
             key.SetLogin("me");
             key.SetRemarks("note");
             key.SetIcon(3);
         },
         {"observer", "OnChange modified"}},
        {"symbol and dates only",
         [](ts::TSecret& key) {
             key.SetIcon(3);
             key.SetCreationDate(44000);
             key.SetExpirationDate(45000);
         },
         {"observer"}},
        {"nothing set", [](ts::TSecret&) {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = Sample();
        std::vector<std::string> order;
        const TObserverToken token = doc->Subscribe(Observer(
            &TDocumentObserver::KeyChanged, [&order](int) { order.push_back("observer"); }));
        doc->OnChange = [&order](TSecretList& d) {
            order.push_back(d.Modified() ? "OnChange modified" : "OnChange");
        };
        ts::TSecret& key = doc->Secrets(1);
        key.Change([&] { c.Edit(key); });
        EXPECT_EQ(order, c.Order);
        EXPECT_EQ(doc->Modified(), c.Order.size() == 2);
    }
}

TEST(Observers, SeveralListenUntilTheirTokenGoes) {
    auto doc = Sample();
    int first = 0;
    int second = 0;
    TObserverToken one =
        doc->Subscribe(Observer(&TDocumentObserver::KeyChanged, [&first](int) { ++first; }));
    TObserverToken two =
        doc->Subscribe(Observer(&TDocumentObserver::KeyChanged, [&second](int) { ++second; }));
    doc->Secrets(0).SetLogin("x");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    one.Reset();
    EXPECT_FALSE(one.Active());
    doc->Secrets(0).SetLogin("y");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // A moved token keeps the subscription; the emptied one has none to end.
    TObserverToken moved = std::move(two);
    two.Reset();
    doc->Secrets(0).SetLogin("z");
    EXPECT_EQ(second, 3);
    { const TObserverToken gone = std::move(moved); }
    doc->Secrets(0).SetLogin("w");
    EXPECT_EQ(second, 3);
}

// A view may die after its document, and an observer may end its own subscription.
TEST(Observers, TokensOutliveTheDocumentAndMayEndInACall) {
    auto doc = Sample();
    TObserverToken survivor = doc->Subscribe({});
    TObserverToken self;
    int calls = 0;
    self = doc->Subscribe(Observer(&TDocumentObserver::KeyAdded, [&](int) {
        ++calls;
        self.Reset();
    }));
    AddKey(*doc, "d", 0);
    AddKey(*doc, "e", 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(survivor.Active());
    doc.reset();
    EXPECT_FALSE(survivor.Active());
    survivor.Reset();
}

TEST(Observers, RevisionCountsTheToldChanges) {
    auto doc = Sample();
    const std::uint64_t start = doc->Revision();
    TObserverToken token = doc->Subscribe({});
    std::uint64_t seen = 0;
    token = doc->Subscribe(
        Observer(&TDocumentObserver::KeyChanged, [&](int) { seen = doc->Revision(); }));
    doc->Secrets(0).SetLogin("x");
    EXPECT_EQ(seen, start + 1);
    doc->Clear();
    EXPECT_EQ(doc->Revision(), start + 2);
}
