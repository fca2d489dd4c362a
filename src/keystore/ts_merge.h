// Three-way merge of key files: the file as it was loaded (base), the document as edited here
// (mine) and the file as another program or machine saved it since (theirs).
//
// Keys carry no identity in the file, so they are matched by description: the n-th key of one
// description in one document is the n-th key of that description in the others (the order of
// the documents breaks the tie, which keeps duplicates of one description apart). A key renamed
// on one side is therefore a deletion and an addition there. Per matched key:
//   - changed on one side only: that side's key;
//   - changed on both sides alike: that key;
//   - changed on both sides differently: mine, and theirs as a copy whose description carries
//     the conflict mark, right after it (a conflict); a copy's name is one no other key of
//     either side has, and carries one mark only;
//   - deleted on one side, unchanged on the other: deleted;
//   - deleted on one side, changed on the other: the changed key stays (a conflict);
//   - new on one side: kept; new on both sides: as changed on both sides.
// A key's category counts by name (letters A to Z without regard to case), so a category
// renamed on one side moves its keys there. A name that took the place of base's on one side
// only, while the other side still has base's name there, is that category renamed: the keys
// the other side added to it or changed in it go along. The result has mine's categories in
// mine's order and then theirs' new ones; a category that one side deleted goes unless a key
// still uses it.
//
// TAN lists are matched by name in the same way, their TANs by TAN and BEN. A TAN used on
// either side stays used, with date, amount, currency and purpose from the side that used it;
// a TAN used on both sides with different details keeps mine's, and theirs are reported with
// the conflict as not kept: a TAN holds one use only. New TANs of both
// sides are kept, mine's first. A list whose TAN or BEN length differs between the sides stays
// mine, and theirs is added as a copy with the conflict mark.
//
// The master password: theirs when only theirs changed it, else mine. Documents with another
// password are compared in that password.
#pragma once

#include "ts_class.h"

#include <string>
#include <string_view>
#include <vector>

namespace ts {

struct TMergeConflict {
    enum class TKind {
        // Both sides changed the key differently; theirs is kept as a marked copy.
        KeyChangedTwice,
        // One side deleted the key, the other changed it; the changed key stays.
        KeyDeletedAndChanged,
        // Both sides used the TAN with different details; mine's stay, theirs are lost.
        TanUsedTwice,
        // The TAN or BEN length differs between the sides; theirs is kept as a marked copy.
        TanListLengths,
        // One side deleted the TAN list, the other changed it; the changed list stays.
        TanListDeletedAndChanged,
    };
    TKind Kind = TKind::KeyChangedTwice;
    // The key's description or the TAN list's name.
    Bytes Name;
    // The marked description or list name of theirs' copy; empty when no copy was made.
    Bytes CopyName;
    // The TAN of a TanUsedTwice conflict.
    Bytes Tan;
    // TanUsedTwice: how each side used the TAN; theirs is nowhere but in TheirsUse.
    struct TTanUse {
        double Date = 0;
        double Amount = 0;
        Bytes Currency;
        Bytes Purpose;
    };
    TTanUse MineUse;
    TTanUse TheirsUse;
    // Something of one side is not in the result but here only (TanUsedTwice).
    bool Lost = false;
    // KeyDeletedAndChanged, TanListDeletedAndChanged: whether mine (rather than theirs) deleted.
    bool DeletedByMine = false;
};

struct TMergeOptions {
    // Appended to a copy's description or list name, e.g. " (conflict 2026-12-16)"; the name
    // is cut so that the whole mark fits into 40 characters, and a number goes into the mark
    // where the name is taken: " (conflict 2026-12-16 2)".
    Bytes ConflictMark = " (conflict)";
};

// " (<word> YYYY-MM-DD)" for a date value.
Bytes ConflictMark(std::string_view word, double date);
// name without the marks of earlier conflicts (" (<word> YYYY-MM-DD)", numbered or not, and
// mark itself), with mark, numbered when number > 1; the name is cut to fit the field, never
// the mark.
Bytes MarkedName(std::string_view name, std::string_view mark, int number = 1);

struct TMergeResult {
    std::vector<TMergeConflict> Conflicts;
    // Whether a conflict lost something: the result does not hold everything of both sides.
    bool Lost() const;
    // The result equals theirs: nothing of mine needs writing.
    bool SameAsTheirs = false;
    // The result equals mine: theirs brought nothing new.
    bool SameAsMine = false;
};

// Merges into target, which may be mine itself; target gets the merged content as if loaded
// from a file (its views rebuild once), marked changed unless it equals theirs. Its protection
// and envelope parameters stay as they were (mine's when target is mine). The limits are
// checked before target changes (ELimitExceeded: more than 65,535 keys or TAN lists, TANs in a
// list, or 255 categories).
TMergeResult MergeDocuments(const TSecretList& base, const TSecretList& mine,
                            const TSecretList& theirs, TSecretList& target,
                            const TMergeOptions& options = {});

// The same, giving the merged key file's bytes (classic format, the caller wipes them).
TMergeResult MergeToBytes(const TSecretList& base, const TSecretList& mine,
                          const TSecretList& theirs, Bytes& data,
                          const TMergeOptions& options = {});

// Makes target a copy of source (keys, categories, TAN lists, master password), scrambled as
// source is: the base a later merge starts from. Protection is not copied.
void CopyDocument(const TSecretList& source, TSecretList& target);

} // namespace ts
