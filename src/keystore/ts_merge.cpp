#include "ts_merge.h"

#include "ts_class_fields.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace ts {

namespace detail {

struct TMergeAccess {
    static std::string_view Record(const TSecret& secret) { return secret.Record(); }
    static std::size_t CategoryOffset(const TSecret& secret) {
        return TSecret::kCategoryOffset + secret.RemarksLength();
    }
    static const Bytes& Name(const TTanList& list) { return list.name_; }
    // The TAN's record as the file holds it in its list: the TAN and the BEN at the list's
    // lengths. Only a TAN stored before its list's lengths changed needs a copy, in holder.
    static std::string_view TanRecord(const TTan& tan, const TTanList& list, std::string_view key,
                                      std::deque<Bytes>& holder) {
        if (tan.tanWidth_ == list.tanLength_ && tan.benWidth_ == list.benLength_) {
            return tan.Record();
        }
        Bytes record = FixedWidth(Bytes(tan.StoredTan()), list.tanLength_, key);
        if (list.benLength_ > 0) {
            record += FixedWidth(Bytes(tan.StoredBen()), list.benLength_, key);
        }
        record += tan.Record().substr(tan.Head());
        holder.push_back(std::move(record));
        return holder.back();
    }
    // Reads data into document as LoadFromBytes does, but hands the buffer over instead of
    // copying it: a merged file of 65,535 keys is some 20 MB, and its records stay in it.
    // data ends empty when it was taken, else the caller still wipes it.
    static void Load(TSecretList& document, Bytes&& data) {
        document.InBulk([&] {
            document.Clear();
            document.LoadFrom(std::move(data), {}, nullptr);
        });
    }
    // The document as a classic key file, also a protected one: the merge reads it again
    // under another master password.
    static Bytes ClassicBytes(const TSecretList& document) {
        const TSecretBytes key = document.SecretMasterPassword();
        std::vector<Bytes> scrambled;
        for (const auto& name : document.Categories()) {
            scrambled.push_back(StoreText(name, kTextWidth, key));
        }
        // The stream only reads the document it is bound to.
        TSecretMemoryStream stream(const_cast<TSecretList&>(document));
        stream.SetVersion(kNewestVersion);
        stream.WriteHeader(document.MasterPasswordField(), document.Count(),
                           document.TanLists().Count());
        stream.WriteCategories(scrambled);
        for (int i = 0; i < document.Count(); ++i) {
            stream.WriteSecret(document.Secrets(i));
        }
        for (int i = 0; i < document.TanLists().Count(); ++i) {
            stream.WriteTanList(document.TanLists().Items(i));
        }
        return stream.TakeData();
    }
};

} // namespace detail

namespace {

using detail::TMergeAccess;

enum TSideIndex { kBase = 0, kMine = 1, kTheirs = 2 };

// Items of the three documents paired by name: the n-th item of a name in one document meets
// the n-th item of that name in the others.
//
// A merge before a save pairs some 200,000 names; an open-addressed table of group numbers
// and the slots of one name chained through Next keep that to a few steps and no allocation
// per name.
struct TPairing {
    struct TSlot {
        std::array<int, 3> Index{-1, -1, -1};
        // The slot of the next item of the same name; -1: none yet.
        int Next = -1;
    };
    std::vector<TSlot> Slots;
    // The slot of every item, per document.
    std::array<std::vector<int>, 3> SlotOf;

    void Pair(const std::array<std::vector<std::string_view>, 3>& names) {
        struct TGroup {
            std::string_view Name;
            std::uint64_t Hash = 0;
            int First = -1;
            int Last = -1;
            // Per document, the slot its latest item of this name went to.
            std::array<int, 3> At{-1, -1, -1};
        };
        const std::size_t total = names[0].size() + names[1].size() + names[2].size();
        // At most half full: probe runs stay short.
        std::size_t capacity = 16;
        while (capacity < 2 * total) {
            capacity *= 2;
        }
        const std::size_t mask = capacity - 1;
        std::vector<int> table(capacity, -1);
        std::vector<TGroup> groups;
        groups.reserve(std::max(names[kMine].size(), names[kTheirs].size()) + 16);
        Slots.reserve(names[kMine].size() + 16);
        for (std::size_t side = 0; side < 3; ++side) {
            const auto& list = names[side];
            auto& slotOf = SlotOf[side];
            slotOf.resize(list.size());
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string_view name = list[i];
                const std::uint64_t hash = HashOf(name);
                std::size_t at = static_cast<std::size_t>(hash) & mask;
                while (table[at] >= 0) {
                    const TGroup& group = groups[static_cast<std::size_t>(table[at])];
                    if (group.Hash == hash && group.Name == name) {
                        break;
                    }
                    at = (at + 1) & mask;
                }
                if (table[at] < 0) {
                    table[at] = static_cast<int>(groups.size());
                    const int first = NewSlot();
                    groups.push_back({name, hash, first, first, {-1, -1, -1}});
                }
                TGroup& group = groups[static_cast<std::size_t>(table[at])];
                int slot = -1;
                if (group.At[side] < 0) {
                    slot = group.First;
                } else {
                    slot = Slots[static_cast<std::size_t>(group.At[side])].Next;
                    if (slot < 0) {
                        slot = NewSlot();
                        Slots[static_cast<std::size_t>(group.Last)].Next = slot;
                        group.Last = slot;
                    }
                }
                group.At[side] = slot;
                Slots[static_cast<std::size_t>(slot)].Index[side] = static_cast<int>(i);
                slotOf[i] = slot;
            }
        }
    }

private:
    int NewSlot() {
        Slots.emplace_back();
        return static_cast<int>(Slots.size()) - 1;
    }

    // Stored names are scrambled and mostly of one width; eight bytes at a time, mixed.
    static std::uint64_t HashOf(std::string_view name) {
        std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.size();
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + i, 8);
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
            hash ^= hash >> 32;
        }
        if (i < name.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, name.data() + i, name.size() - i);
            hash = (hash ^ word) * 0xC4CEB9FE1A85EC53ULL;
        }
        hash ^= hash >> 29;
        return hash;
    }
};

// What becomes of one slot.
enum class TOutcome { Drop, Mine, Theirs, MineAndTheirsCopy };

// The outcome of a slot whose items are present (p) and equal to base (eqBase) or to each
// other (same); the rule of the header, for keys and TAN lists alike.
struct TDecision {
    TOutcome Outcome = TOutcome::Drop;
    bool Conflict = false;
    bool DeletedByMine = false;
};

TDecision Decide(bool hasBase, bool hasMine, bool hasTheirs, bool mineIsBase, bool theirsIsBase,
                 bool mineIsTheirs) {
    if (hasMine && hasTheirs) {
        if (mineIsTheirs || theirsIsBase) {
            return {TOutcome::Mine};
        }
        if (mineIsBase) {
            return {TOutcome::Theirs};
        }
        return {TOutcome::MineAndTheirsCopy, true};
    }
    if (hasMine) {
        if (!hasBase) {
            return {TOutcome::Mine};
        }
        return mineIsBase ? TDecision{TOutcome::Drop} : TDecision{TOutcome::Mine, true, false};
    }
    if (hasTheirs) {
        if (!hasBase) {
            return {TOutcome::Theirs};
        }
        return theirsIsBase ? TDecision{TOutcome::Drop} : TDecision{TOutcome::Theirs, true, true};
    }
    return {TOutcome::Drop};
}

class TMerger {
public:
    TMerger(const TSecretList& base, const TSecretList& mine, const TSecretList& theirs,
            const TMergeOptions& options)
        : options_(options) {
        const std::array<const TSecretList*, 3> given{&base, &mine, &theirs};
        const TSecretBytes basePassword = base.SecretMasterPassword();
        const TSecretBytes minePassword = mine.SecretMasterPassword();
        const TSecretBytes theirsPassword = theirs.SecretMasterPassword();
        // Theirs' password only when mine kept the one the file had.
        const bool takeTheirs = minePassword.Get() == basePassword.Get();
        key_ = TSecretBytes(Bytes(takeTheirs ? theirsPassword.Get() : minePassword.Get()));
        passwordField_ = takeTheirs ? theirs.MasterPasswordField() : mine.MasterPasswordField();
        for (std::size_t side = 0; side < 3; ++side) {
            const TSecretList& document = *given[side];
            if (document.SecretMasterPassword().Get() == key_.Get()) {
                docs_[side] = &document;
                continue;
            }
            // Compared in the result's password, stored forms equal exactly when the texts do.
            auto converted = std::make_unique<TSecretList>();
            Bytes classic = TMergeAccess::ClassicBytes(document);
            try {
                TMergeAccess::Load(*converted, std::move(classic));
            } catch (...) {
                SecureWipe(classic);
                throw;
            }
            converted->SetMasterPassword(key_);
            docs_[side] = converted.get();
            converted_.push_back(std::move(converted));
        }
    }

    TMergeResult Run(Bytes& data) {
        PrepareCategories();
        MergeKeys();
        BuildCategories();
        MergeTanLists();
        CheckLimits();
        Write(data);
        result_.SameAsTheirs = SameAs(kTheirs);
        result_.SameAsMine = SameAs(kMine);
        return std::move(result_);
    }

private:
    // One item of the result: which document it comes from and, for each side, the index of
    // its equal there (-1: none), so that the merger can tell whether the result equals a side.
    struct TOutKey {
        int Side = kMine;
        int Index = -1;
        Bytes MarkedDescription;
        std::array<int, 2> Equal{-1, -1};
    };
    struct TOutTanList {
        int Side = kMine;
        int Index = -1;
        Bytes MarkedName;
        std::vector<std::string_view> Tans;
        std::array<int, 2> Equal{-1, -1};
    };
    struct TListView {
        std::string_view Name;
        std::vector<std::string_view> Tans;
        std::vector<std::string_view> Heads;
    };

    const TSecretList& Doc(int side) const { return *docs_[static_cast<std::size_t>(side)]; }

    // Category numbers of every document as ids of folded names; id 0 is "not filed".
    void PrepareCategories() {
        std::unordered_map<Bytes, int> ids;
        categoryNames_.emplace_back();
        categoryIn_.push_back({});
        const std::array<int, 3> order{kMine, kTheirs, kBase};
        for (int side : order) {
            const auto& names = Doc(side).Categories();
            auto& idOf = categoryId_[static_cast<std::size_t>(side)];
            idOf.assign(256, 0);
            for (std::size_t n = 0; n < names.size() && n < 255; ++n) {
                const Bytes folded = detail::FoldCase(names[n]);
                auto [it, added] = ids.emplace(folded, static_cast<int>(categoryNames_.size()));
                if (added) {
                    categoryNames_.push_back(names[n]);
                    categoryIn_.push_back({});
                }
                idOf[n + 1] = it->second;
                categoryIn_[static_cast<std::size_t>(it->second)][static_cast<std::size_t>(side)] =
                    true;
            }
        }
        JoinRenamedCategories();
        categoryUsed_.assign(categoryNames_.size(), false);
    }

    // A category renamed on one side keeps its place in the list, and the other side still
    // files keys under the old name: those keys, added or changed there, belong to the new
    // name. A rename is told by the place: there one side has a name base does not know, and
    // the other has base's name, which the renaming side no longer has anywhere.
    void JoinRenamedCategories() {
        std::vector<int> renamedTo(categoryNames_.size(), -1);
        bool any = false;
        for (int side : {kMine, kTheirs}) {
            const int other = side == kMine ? kTheirs : kMine;
            const std::size_t places =
                std::min({Doc(kBase).Categories().size(), Doc(side).Categories().size(),
                          Doc(other).Categories().size(), std::size_t{255}});
            for (std::size_t n = 1; n <= places; ++n) {
                const auto was = static_cast<std::size_t>(categoryId_[kBase][n]);
                const auto now =
                    static_cast<std::size_t>(categoryId_[static_cast<std::size_t>(side)][n]);
                const auto& nowIn = categoryIn_[now];
                if (was == now ||
                    categoryId_[static_cast<std::size_t>(other)][n] != static_cast<int>(was) ||
                    nowIn[kBase] || nowIn[static_cast<std::size_t>(other)] ||
                    categoryIn_[was][static_cast<std::size_t>(side)] || renamedTo[was] >= 0) {
                    continue;
                }
                renamedTo[was] = static_cast<int>(now);
                any = true;
            }
        }
        if (!any) {
            return;
        }
        for (auto& idOf : categoryId_) {
            for (int& id : idOf) {
                const int to = renamedTo[static_cast<std::size_t>(id)];
                if (to >= 0) {
                    id = to;
                }
            }
        }
        for (std::size_t was = 0; was < renamedTo.size(); ++was) {
            if (renamedTo[was] >= 0) {
                auto& in = categoryIn_[static_cast<std::size_t>(renamedTo[was])];
                for (std::size_t side = 0; side < 3; ++side) {
                    in[side] = in[side] || categoryIn_[was][side];
                }
                categoryIn_[was] = {};
            }
        }
    }

    int CategoryOf(int side, const TSecret& secret) const {
        return categoryId_[static_cast<std::size_t>(side)]
                          [static_cast<std::size_t>(secret.Category())];
    }

    bool SameKey(int sideA, int a, int sideB, int b) const {
        const TSecret& x = Doc(sideA).Secrets(a);
        const TSecret& y = Doc(sideB).Secrets(b);
        if (x.Icon() != y.Icon() || CategoryOf(sideA, x) != CategoryOf(sideB, y)) {
            return false;
        }
        const std::string_view rx = TMergeAccess::Record(x);
        const std::string_view ry = TMergeAccess::Record(y);
        if (rx.size() != ry.size()) {
            return false;
        }
        // The category and icon bytes of a record count for nothing; the fields above do.
        const std::size_t c = TMergeAccess::CategoryOffset(x);
        return rx.substr(0, c) == ry.substr(0, c) && rx.substr(c + 2) == ry.substr(c + 2);
    }

    Bytes Plain(std::string_view stored) const { return detail::ReadStored(stored, key_); }

    // The marked name of a copy, one that taken (folded names) does not hold yet; a later
    // merge pairs keys by their names, and two copies of one name would pair wrongly.
    Bytes CopyName(const Bytes& name, std::unordered_set<Bytes>& taken) const {
        for (int number = 1;; ++number) {
            Bytes marked = MarkedName(name, options_.ConflictMark, number);
            if (taken.insert(detail::FoldCase(marked)).second) {
                return marked;
            }
        }
    }

    void MergeKeys() {
        std::array<std::vector<std::string_view>, 3> descriptions;
        for (int side = 0; side < 3; ++side) {
            auto& list = descriptions[static_cast<std::size_t>(side)];
            list.reserve(static_cast<std::size_t>(Doc(side).Count()));
            for (int i = 0; i < Doc(side).Count(); ++i) {
                list.push_back(TMergeAccess::Record(Doc(side).Secrets(i)).substr(0, kTextWidth));
            }
        }
        TPairing pairing;
        pairing.Pair(descriptions);
        std::vector<TDecision> decisions(pairing.Slots.size());
        // Per slot: whether mine and theirs hold the same key.
        std::vector<char> alike(pairing.Slots.size(), 0);
        for (std::size_t s = 0; s < pairing.Slots.size(); ++s) {
            const auto& at = pairing.Slots[s].Index;
            const bool b = at[kBase] >= 0, m = at[kMine] >= 0, t = at[kTheirs] >= 0;
            const bool mineIsBase = b && m && SameKey(kMine, at[kMine], kBase, at[kBase]);
            const bool theirsIsBase = b && t && SameKey(kTheirs, at[kTheirs], kBase, at[kBase]);
            // Equal keys are equal to each other; one equal to base and one not differ. Only
            // keys both changed (or both new) need a look of their own.
            bool mineIsTheirs = false;
            if (m && t) {
                mineIsTheirs = mineIsBase || theirsIsBase
                                   ? mineIsBase && theirsIsBase
                                   : SameKey(kMine, at[kMine], kTheirs, at[kTheirs]);
            }
            alike[s] = mineIsTheirs ? 1 : 0;
            decisions[s] = Decide(b, m, t, mineIsBase, theirsIsBase, mineIsTheirs);
        }
        keys_.reserve(descriptions[kMine].size() + 16);
        const auto emit = [&](int side, int index, std::size_t slot, bool copy) {
            TOutKey out;
            out.Side = side;
            out.Index = index;
            const auto& at = pairing.Slots[slot].Index;
            if (copy) {
                if (takenKeys_.empty()) {
                    for (int named : {kMine, kTheirs}) {
                        for (const std::string_view stored :
                             descriptions[static_cast<std::size_t>(named)]) {
                            takenKeys_.insert(detail::FoldCase(Plain(stored)));
                        }
                    }
                }
                out.MarkedDescription =
                    CopyName(Plain(descriptions[static_cast<std::size_t>(side)]
                                               [static_cast<std::size_t>(index)]),
                             takenKeys_);
            } else {
                const int other = side == kMine ? kTheirs : kMine;
                out.Equal[static_cast<std::size_t>(side - 1)] = index;
                if (alike[slot] != 0) {
                    out.Equal[static_cast<std::size_t>(other - 1)] =
                        at[static_cast<std::size_t>(other)];
                }
            }
            categoryUsed_[static_cast<std::size_t>(CategoryOf(side, Doc(side).Secrets(index)))] =
                true;
            keys_.push_back(std::move(out));
        };
        const auto report = [&](const TDecision& decision, int side, int index, bool copy) {
            TMergeConflict conflict;
            conflict.Kind = decision.Outcome == TOutcome::MineAndTheirsCopy
                                ? TMergeConflict::TKind::KeyChangedTwice
                                : TMergeConflict::TKind::KeyDeletedAndChanged;
            conflict.Name = Plain(
                descriptions[static_cast<std::size_t>(side)][static_cast<std::size_t>(index)]);
            if (copy) {
                conflict.CopyName = keys_.back().MarkedDescription;
            }
            conflict.DeletedByMine = decision.DeletedByMine;
            result_.Conflicts.push_back(std::move(conflict));
        };
        for (int i = 0; i < Doc(kMine).Count(); ++i) {
            const std::size_t slot =
                static_cast<std::size_t>(pairing.SlotOf[kMine][static_cast<std::size_t>(i)]);
            const TDecision& decision = decisions[slot];
            const int theirs = pairing.Slots[slot].Index[kTheirs];
            switch (decision.Outcome) {
            case TOutcome::Drop:
                break;
            case TOutcome::Mine:
                emit(kMine, i, slot, false);
                if (decision.Conflict) {
                    report(decision, kMine, i, false);
                }
                break;
            case TOutcome::Theirs:
                emit(kTheirs, theirs, slot, false);
                break;
            case TOutcome::MineAndTheirsCopy:
                emit(kMine, i, slot, false);
                emit(kTheirs, theirs, slot, true);
                report(decision, kMine, i, true);
                break;
            }
        }
        for (int j = 0; j < Doc(kTheirs).Count(); ++j) {
            const std::size_t slot =
                static_cast<std::size_t>(pairing.SlotOf[kTheirs][static_cast<std::size_t>(j)]);
            const TDecision& decision = decisions[slot];
            if (pairing.Slots[slot].Index[kMine] >= 0 || decision.Outcome != TOutcome::Theirs) {
                continue;
            }
            emit(kTheirs, j, slot, false);
            if (decision.Conflict) {
                report(decision, kTheirs, j, false);
            }
        }
    }

    // Mine's categories in mine's order, then theirs' new ones. A name one side deleted (it
    // is in base but not there) goes unless a key of the result still uses it.
    void BuildCategories() {
        numberOf_.assign(categoryNames_.size(), 0);
        for (int side : {kMine, kTheirs}) {
            const auto& idOf = categoryId_[static_cast<std::size_t>(side)];
            for (std::size_t n = 1; n <= Doc(side).Categories().size() && n <= 255; ++n) {
                const auto id = static_cast<std::size_t>(idOf[n]);
                const auto& in = categoryIn_[id];
                if (numberOf_[id] != 0) {
                    continue;
                }
                if (categoryUsed_[id] || !in[kBase] || (in[kMine] && in[kTheirs])) {
                    categories_.push_back(categoryNames_[id]);
                    numberOf_[id] = static_cast<int>(categories_.size());
                }
            }
        }
    }

    bool SameTanList(const TListView& a, const TTanList& la, const TListView& b,
                     const TTanList& lb) const {
        return la.TanLength() == lb.TanLength() && la.BenLength() == lb.BenLength() &&
               a.Tans == b.Tans;
    }

    TListView ViewOf(const TTanList& list) {
        TListView view;
        view.Name = NameOf(list);
        view.Tans.reserve(static_cast<std::size_t>(list.Count()));
        const std::size_t head = static_cast<std::size_t>(list.TanLength() + list.BenLength());
        for (int i = 0; i < list.Count(); ++i) {
            view.Tans.push_back(TMergeAccess::TanRecord(list.Tans(i), list, key_, holder_));
            view.Heads.push_back(view.Tans.back().substr(0, head));
        }
        return view;
    }

    std::string_view NameOf(const TTanList& list) {
        const Bytes& name = TMergeAccess::Name(list);
        if (name.size() == static_cast<std::size_t>(kTextWidth)) {
            return name;
        }
        holder_.push_back(detail::FixedWidth(name, kTextWidth, key_));
        return holder_.back();
    }

    // The TANs of lists matched by name, all of one TAN and BEN length; base only when its
    // lengths are the same too.
    void MergeTans(const TListView* base, const TTanList* baseList, const TListView& mine,
                   const TTanList& mineList, const TListView& theirs, const TTanList& theirsList,
                   TOutTanList& out) {
        static const TListView kEmpty;
        const TListView& b = base != nullptr ? *base : kEmpty;
        TPairing pairing;
        pairing.Pair({b.Heads, mine.Heads, theirs.Heads});
        const std::array<const TListView*, 3> views{&b, &mine, &theirs};
        const std::array<const TTanList*, 3> lists{baseList, &mineList, &theirsList};
        const auto record = [&](int side, int i) {
            return views[static_cast<std::size_t>(side)]->Tans[static_cast<std::size_t>(i)];
        };
        const auto used = [&](int side, int i) {
            return lists[static_cast<std::size_t>(side)]->Tans(i).Used();
        };
        std::vector<std::pair<int, int>> chosen(pairing.Slots.size(), {-1, -1});
        for (std::size_t s = 0; s < pairing.Slots.size(); ++s) {
            const auto& at = pairing.Slots[s].Index;
            const int bi = at[kBase], mi = at[kMine], ti = at[kTheirs];
            if (mi >= 0 && ti >= 0 && record(kMine, mi) != record(kTheirs, ti)) {
                const bool mineUsed = used(kMine, mi), theirsUsed = used(kTheirs, ti);
                if (mineUsed != theirsUsed) {
                    // A TAN spent on either side must never become unused again.
                    chosen[s] = mineUsed ? std::pair{kMine, mi} : std::pair{kTheirs, ti};
                    continue;
                }
                const bool mineIsBase = bi >= 0 && record(kMine, mi) == record(kBase, bi);
                const bool theirsIsBase = bi >= 0 && record(kTheirs, ti) == record(kBase, bi);
                if (mineIsBase && !theirsIsBase) {
                    chosen[s] = {kTheirs, ti};
                    continue;
                }
                chosen[s] = {kMine, mi};
                if (mineUsed && !theirsIsBase) {
                    const auto use = [](const TTan& tan) {
                        return TMergeConflict::TTanUse{tan.Date(), tan.Amount(), tan.Currency(),
                                                       tan.Description()};
                    };
                    TMergeConflict conflict;
                    conflict.Kind = TMergeConflict::TKind::TanUsedTwice;
                    conflict.Name = mineList.Name();
                    conflict.Tan = mineList.Tans(mi).Tan();
                    conflict.MineUse = use(mineList.Tans(mi));
                    conflict.TheirsUse = use(theirsList.Tans(ti));
                    conflict.Lost = true;
                    result_.Conflicts.push_back(std::move(conflict));
                }
                continue;
            }
            const TDecision decision = Decide(
                bi >= 0, mi >= 0, ti >= 0,
                bi >= 0 && mi >= 0 && record(kMine, mi) == record(kBase, bi),
                bi >= 0 && ti >= 0 && record(kTheirs, ti) == record(kBase, bi), mi >= 0 && ti >= 0);
            if (decision.Outcome == TOutcome::Mine) {
                chosen[s] = {kMine, mi};
            } else if (decision.Outcome == TOutcome::Theirs) {
                chosen[s] = {kTheirs, ti};
            }
        }
        std::array<bool, 2> equal{true, true};
        std::array<int, 2> next{0, 0};
        const auto take = [&](std::size_t s) {
            const auto [side, i] = chosen[s];
            if (side < 0) {
                return;
            }
            const std::string_view tan = record(side, i);
            out.Tans.push_back(tan);
            for (int other : {kMine, kTheirs}) {
                const auto o = static_cast<std::size_t>(other - 1);
                const int at = pairing.Slots[s].Index[static_cast<std::size_t>(other)];
                if (at != next[o] || record(other, at) != tan) {
                    equal[o] = false;
                }
                ++next[o];
            }
        };
        for (std::size_t i = 0; i < mine.Tans.size(); ++i) {
            take(static_cast<std::size_t>(pairing.SlotOf[kMine][i]));
        }
        for (std::size_t j = 0; j < theirs.Tans.size(); ++j) {
            const auto s = static_cast<std::size_t>(pairing.SlotOf[kTheirs][j]);
            if (pairing.Slots[s].Index[kMine] < 0) {
                take(s);
            }
        }
        for (int other : {kMine, kTheirs}) {
            const auto o = static_cast<std::size_t>(other - 1);
            if (equal[o] && static_cast<std::size_t>(next[o]) ==
                                views[static_cast<std::size_t>(other)]->Tans.size()) {
                out.Equal[o] = 0;
            } else {
                out.Equal[o] = -1;
            }
        }
    }

    void MergeTanLists() {
        std::array<std::vector<TListView>, 3> views;
        std::array<std::vector<std::string_view>, 3> names;
        for (int side = 0; side < 3; ++side) {
            const TTanListList& lists = Doc(side).TanLists();
            for (int i = 0; i < lists.Count(); ++i) {
                views[static_cast<std::size_t>(side)].push_back(ViewOf(lists.Items(i)));
                names[static_cast<std::size_t>(side)].push_back(
                    views[static_cast<std::size_t>(side)].back().Name);
            }
        }
        const auto list = [&](int side, int i) -> const TTanList& {
            return Doc(side).TanLists().Items(i);
        };
        const auto view = [&](int side, int i) -> const TListView& {
            return views[static_cast<std::size_t>(side)][static_cast<std::size_t>(i)];
        };
        const auto same = [&](int sa, int a, int sb, int b) {
            return SameTanList(view(sa, a), list(sa, a), view(sb, b), list(sb, b));
        };
        TPairing pairing;
        pairing.Pair(names);
        const auto whole = [&](int side, int i, std::size_t slot) {
            TOutTanList out;
            out.Side = side;
            out.Index = i;
            out.Tans = view(side, i).Tans;
            for (int other : {kMine, kTheirs}) {
                const int o = pairing.Slots[slot].Index[static_cast<std::size_t>(other)];
                if (other == side || (o >= 0 && same(side, i, other, o))) {
                    out.Equal[static_cast<std::size_t>(other - 1)] = o;
                }
            }
            lists_.push_back(std::move(out));
        };
        const auto decide = [&](std::size_t slot, int sideOfList, int index) {
            const auto& at = pairing.Slots[slot].Index;
            const int b = at[kBase], m = at[kMine], t = at[kTheirs];
            if (m >= 0 && t >= 0) {
                const TTanList& ml = list(kMine, m);
                const TTanList& tl = list(kTheirs, t);
                if (ml.TanLength() != tl.TanLength() || ml.BenLength() != tl.BenLength()) {
                    whole(kMine, m, slot);
                    whole(kTheirs, t, slot);
                    if (takenLists_.empty()) {
                        for (int named : {kMine, kTheirs}) {
                            for (const auto& v : views[static_cast<std::size_t>(named)]) {
                                takenLists_.insert(detail::FoldCase(Plain(v.Name)));
                            }
                        }
                    }
                    lists_.back().MarkedName = CopyName(tl.Name(), takenLists_);
                    lists_.back().Equal = {-1, -1};
                    TMergeConflict conflict;
                    conflict.Kind = TMergeConflict::TKind::TanListLengths;
                    conflict.Name = ml.Name();
                    conflict.CopyName = lists_.back().MarkedName;
                    result_.Conflicts.push_back(std::move(conflict));
                    return;
                }
                const bool baseFits = b >= 0 && list(kBase, b).TanLength() == ml.TanLength() &&
                                      list(kBase, b).BenLength() == ml.BenLength();
                TOutTanList out;
                out.Side = kMine;
                out.Index = m;
                MergeTans(baseFits ? &view(kBase, b) : nullptr,
                          baseFits ? &list(kBase, b) : nullptr, view(kMine, m), ml,
                          view(kTheirs, t), tl, out);
                out.Equal = {out.Equal[0] == 0 ? m : -1, out.Equal[1] == 0 ? t : -1};
                lists_.push_back(std::move(out));
                return;
            }
            const TDecision decision =
                Decide(b >= 0, m >= 0, t >= 0, b >= 0 && m >= 0 && same(kMine, m, kBase, b),
                       b >= 0 && t >= 0 && same(kTheirs, t, kBase, b), false);
            if (decision.Outcome == TOutcome::Drop) {
                return;
            }
            whole(sideOfList, index, slot);
            if (decision.Conflict) {
                TMergeConflict conflict;
                conflict.Kind = TMergeConflict::TKind::TanListDeletedAndChanged;
                conflict.Name = list(sideOfList, index).Name();
                conflict.DeletedByMine = decision.DeletedByMine;
                result_.Conflicts.push_back(std::move(conflict));
            }
        };
        for (std::size_t i = 0; i < views[kMine].size(); ++i) {
            decide(static_cast<std::size_t>(pairing.SlotOf[kMine][i]), kMine, static_cast<int>(i));
        }
        for (std::size_t j = 0; j < views[kTheirs].size(); ++j) {
            const auto slot = static_cast<std::size_t>(pairing.SlotOf[kTheirs][j]);
            if (pairing.Slots[slot].Index[kMine] < 0) {
                decide(slot, kTheirs, static_cast<int>(j));
            }
        }
    }

    void CheckLimits() const {
        if (categories_.size() > static_cast<std::size_t>(kMaxCategories)) {
            throw ELimitExceeded(
                ELimitExceeded::TLimit::Categories,
                "The merged file would have " + std::to_string(categories_.size()) +
                    " categories; a key file holds at most " + std::to_string(kMaxCategories));
        }
        if (keys_.size() > static_cast<std::size_t>(kMaxSecrets)) {
            throw ELimitExceeded(ELimitExceeded::TLimit::Secrets,
                                 "The merged file would have " + std::to_string(keys_.size()) +
                                     " keys; a key file holds at most " +
                                     std::to_string(kMaxSecrets));
        }
        if (lists_.size() > static_cast<std::size_t>(kMaxTanLists)) {
            throw ELimitExceeded(ELimitExceeded::TLimit::TanLists,
                                 "The merged file would have " + std::to_string(lists_.size()) +
                                     " TAN lists; a key file holds at most " +
                                     std::to_string(kMaxTanLists));
        }
        for (const auto& list : lists_) {
            if (list.Tans.size() > static_cast<std::size_t>(kMaxTans)) {
                throw ELimitExceeded(ELimitExceeded::TLimit::Tans,
                                     "A merged TAN list would have " +
                                         std::to_string(list.Tans.size()) +
                                         " TANs; a list holds at most " + std::to_string(kMaxTans));
            }
        }
    }

    void Write(Bytes& data) {
        std::size_t size = 3 + 2 + 4 + kTextWidth + 1 + categories_.size() * kTextWidth;
        for (const auto& out : keys_) {
            size += TMergeAccess::Record(Doc(out.Side).Secrets(out.Index)).size();
        }
        for (const auto& out : lists_) {
            size += 4 + kTextWidth;
            for (const auto& tan : out.Tans) {
                size += tan.size();
            }
        }
        data.clear();
        data.reserve(size);
        data += "SEC";
        data += static_cast<char>(kNewestVersion / 100);
        data += static_cast<char>(kNewestVersion % 100);
        data += WordToBytes(static_cast<std::uint16_t>(keys_.size()));
        data += WordToBytes(static_cast<std::uint16_t>(lists_.size()));
        data += passwordField_;
        data += static_cast<char>(categories_.size());
        for (const auto& name : categories_) {
            Bytes stored = detail::StoreText(name, kTextWidth, key_);
            data += stored;
        }
        for (const auto& out : keys_) {
            const TSecret& secret = Doc(out.Side).Secrets(out.Index);
            std::string_view record = TMergeAccess::Record(secret);
            if (!out.MarkedDescription.empty()) {
                data += detail::StoreText(out.MarkedDescription, kTextWidth, key_);
                record.remove_prefix(kTextWidth);
            }
            const std::size_t at = data.size() + TMergeAccess::CategoryOffset(secret) -
                                   (out.MarkedDescription.empty() ? 0 : kTextWidth);
            data += record;
            data[at] = static_cast<char>(
                numberOf_[static_cast<std::size_t>(CategoryOf(out.Side, secret))]);
            data[at + 1] = static_cast<char>(secret.Icon());
        }
        for (const auto& out : lists_) {
            const TTanList& list = Doc(out.Side).TanLists().Items(out.Index);
            Bytes header = WordToBytes(static_cast<std::uint16_t>(out.Tans.size()));
            header += static_cast<char>(list.TanLength());
            header += static_cast<char>(list.BenLength());
            data += ScrambleText(header, key_);
            if (out.MarkedName.empty()) {
                data += NameOf(list);
            } else {
                data += detail::StoreText(out.MarkedName, kTextWidth, key_);
            }
            for (const auto& tan : out.Tans) {
                data += tan;
            }
        }
    }

    // Whether the result holds exactly what that side holds, in its order.
    bool SameAs(int side) const {
        const auto o = static_cast<std::size_t>(side - 1);
        const TSecretList& document = Doc(side);
        if (key_.Get() != document.SecretMasterPassword().Get() ||
            keys_.size() != static_cast<std::size_t>(document.Count()) ||
            lists_.size() != static_cast<std::size_t>(document.TanLists().Count())) {
            return false;
        }
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i].Equal[o] != static_cast<int>(i)) {
                return false;
            }
            const TSecret& secret = document.Secrets(static_cast<int>(i));
            const int c = secret.Category();
            const int expected =
                c == 0 || static_cast<std::size_t>(c) > document.Categories().size() ? 0 : c;
            if (numberOf_[static_cast<std::size_t>(CategoryOf(side, secret))] != expected) {
                return false;
            }
        }
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            if (lists_[i].Equal[o] != static_cast<int>(i)) {
                return false;
            }
        }
        return categories_ == document.Categories();
    }

    const TMergeOptions& options_;
    std::array<const TSecretList*, 3> docs_{};
    std::vector<std::unique_ptr<TSecretList>> converted_;
    TSecretBytes key_;
    Bytes passwordField_;
    // Per category id: the name as first seen, and in which documents it is.
    std::vector<Bytes> categoryNames_;
    std::vector<std::array<bool, 3>> categoryIn_;
    std::vector<bool> categoryUsed_;
    std::array<std::vector<int>, 3> categoryId_;
    std::vector<Bytes> categories_;
    std::vector<int> numberOf_;
    std::vector<TOutKey> keys_;
    std::vector<TOutTanList> lists_;
    std::deque<Bytes> holder_;
    // The folded names of both sides' keys and TAN lists and of the copies made so far;
    // filled at the first copy.
    std::unordered_set<Bytes> takenKeys_;
    std::unordered_set<Bytes> takenLists_;
    TMergeResult result_;
};

} // namespace

bool TMergeResult::Lost() const {
    return std::any_of(Conflicts.begin(), Conflicts.end(),
                       [](const TMergeConflict& conflict) { return conflict.Lost; });
}

void CopyDocument(const TSecretList& source, TSecretList& target) {
    Bytes data = TMergeAccess::ClassicBytes(source);
    try {
        TMergeAccess::Load(target, std::move(data));
    } catch (...) {
        SecureWipe(data);
        throw;
    }
}

TMergeResult MergeToBytes(const TSecretList& base, const TSecretList& mine,
                          const TSecretList& theirs, Bytes& data, const TMergeOptions& options) {
    TMerger merger(base, mine, theirs, options);
    return merger.Run(data);
}

TMergeResult MergeDocuments(const TSecretList& base, const TSecretList& mine,
                            const TSecretList& theirs, TSecretList& target,
                            const TMergeOptions& options) {
    Bytes data;
    TMergeResult result;
    try {
        result = MergeToBytes(base, mine, theirs, data, options);
        const bool wasProtected = target.Protected();
        const TEnvelopeParameters parameters = target.EnvelopeParameters();
        TMergeAccess::Load(target, std::move(data));
        target.SetEnvelopeParameters(parameters);
        target.SetProtected(wasProtected);
        target.SetModified(!result.SameAsTheirs);
    } catch (...) {
        SecureWipe(data);
        throw;
    }
    SecureWipe(data);
    return result;
}

} // namespace ts
