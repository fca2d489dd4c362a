// What of another manager's entries a key file cannot hold, and how each such entry comes in.
//
// A key file holds 40 characters for description, login and password, 80 for the address,
// 65,535 for the remarks, Windows-1252 only, 65,535 keys and 255 category names of 40
// characters; the import merge overwrites a key of equal description. Nothing of that is cut
// silently: every entry that does not fit is reported, and comes in only as the user chose.
#pragma once

#include "ts_interop.h"

#include <vector>

namespace ts {
class TSecretList;
}

namespace interop {

enum class TMisfitReason {
    TooLong,          // longer than the field holds
    NotCp1252,        // a character outside Windows-1252
    TrailingBlank,    // ends in a blank, which the field drops
    Duplicate,        // the description of a key already there (or of an earlier entry)
    TooManyKeys,      // beyond 65,535 keys
    TooManyCategories // a new category beyond 255
};

struct TMisfit {
    QString Field; // "title", "username", "password", "url", "notes", "group"
    TMisfitReason Reason = TMisfitReason::TooLong;
    qsizetype Length = 0; // TooLong: the length; NotCp1252: the position
    qsizetype Limit = 0;  // TooLong: what the field holds
    QString Character;    // NotCp1252: the first character refused
};

struct TEntryFit {
    int Entry = 0; // index into TForeignFile::Entries
    std::vector<TMisfit> Misfits;
    // Whether the entry can come in at all (beyond the key limit it cannot).
    bool CanKeep() const;
};

struct TFitReport {
    int Entries = 0;
    std::vector<TEntryFit> Misfits; // in entry order
    bool Fits() const { return Misfits.empty(); }
};

// Remarks: the entry comes in with shortened fields, the whole values kept in its remarks
// (characters outside Windows-1252 written as "<U+20AC>"), a description made unique by
// " (2)", " (3)" ..., an unfiled key for a category beyond the limit. Skip: left out.
enum class TFitChoice { Remarks, Skip };

// Reason in English for reports, "too long" ...
QString ReasonText(TMisfitReason reason);

// What does not fit when all entries come into Target.
TFitReport CheckFit(const TForeignFile& file, const ts::TSecretList& target);

struct TImportResult {
    int Imported = 0;
    std::vector<int> Skipped; // entry indices, in order
};

// Fills Out (a new, empty document) with the entries, ready for Target.MergeFrom(Out): a key
// per entry that fits, and for the others as Choice says (index: entry; entries missing from
// it or beyond its end are taken with Remarks). Entries that cannot come in are skipped.
TImportResult BuildImport(const TForeignFile& file, const ts::TSecretList& target,
                          const std::vector<TFitChoice>& choices, ts::TSecretList& out);

} // namespace interop
