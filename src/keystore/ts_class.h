// The document of the key store: keys, category names, TAN lists and the master password,
// with the key file reader and writer, the text export and category list files.
//
// Every text field of a key, a TAN list or a TAN is held in its scrambled, blank-filled stored
// form; getters unscramble and drop trailing blanks, setters fill to the field width (cutting
// longer text) and scramble. The stored form is the very byte string the key file holds.
#pragma once

#include "ts_envelope.h"
#include "ts_errors.h"
#include "ts_util.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts {

// The header key scrambles the master password field of every key file. It is a setting of
// the installation: two installations exchange key files only with the same header key.
inline constexpr std::string_view kDefaultHeaderKey = "Tolvar7";
inline constexpr std::size_t kHeaderKeyLength = 7;

// Sets the header key for the whole process; call once at start, before any document is
// read. Refuses (EKeyStoreError) a key that is not exactly seven bytes long.
void SetHeaderKey(std::string_view key);
const Bytes& HeaderKey();

// What a key file can hold.
inline constexpr int kMaxCategories = 255;
inline constexpr int kMaxSecrets = 65535;
inline constexpr int kMaxTanLists = 65535;
inline constexpr int kMaxTans = 65535;
inline constexpr std::size_t kMaxRemarksLength = 65535;
inline constexpr int kMaxTanLength = 255;
inline constexpr int kMaxBenLength = 255;
// Amounts are stored in hundredths as a signed 32-bit number.
inline constexpr double kMinAmount = -21474836.48;
inline constexpr double kMaxAmount = 21474836.47;

// Field widths of the stored forms.
inline constexpr int kTextWidth = 40; // Description, Login, Password, category and list names
inline constexpr int kURLWidth = 80;
inline constexpr int kCurrencyWidth = 3;
inline constexpr int kLegacyRemarksWidth = 255;

// The largest key file the format can describe: version 2.10 with every count and length at
// its limit (older versions hold less), about 2.4 TB, and a megabyte more for a wrapper around
// it. Readers never take in more, whatever a file claims or a device delivers.
inline constexpr std::uint64_t kLargestKeyFile = [] {
    constexpr std::uint64_t header = 3 + 2 + 2 + 2 + kTextWidth;
    constexpr std::uint64_t categories = 1 + std::uint64_t{kMaxCategories} * kTextWidth;
    constexpr std::uint64_t key =
        3 * kTextWidth + 2 + kMaxRemarksLength + kURLWidth + 1 + 1 + 3 + 3;
    constexpr std::uint64_t tan =
        kMaxTanLength + kMaxBenLength + 1 + 3 + 4 + kCurrencyWidth + kTextWidth;
    constexpr std::uint64_t tanList = 4 + kTextWidth + std::uint64_t{kMaxTans} * tan;
    return header + categories + std::uint64_t{kMaxSecrets} * key +
           std::uint64_t{kMaxTanLists} * tanList + (1u << 20);
}();
// Category lists hold at most 255 names of 40 characters with their line ends (10,710 bytes);
// a list edited by hand may be longer, and is still read up to this size.
inline constexpr std::uint64_t kLargestCategoryList = 1u << 20;

// Format versions: major * 100 + minor.
inline constexpr std::uint16_t kNewestVersion = 210;
inline constexpr std::uint16_t kStreamStartVersion = 110;

// How many bytes of a file that begins with head (its first bytes, at least the header) are
// worth reading: for a classic key file the most its version and counts can fill, for an
// envelope what its header announces; head.size() for bytes that are neither, whose reader
// refuses them from these bytes alone.
std::uint64_t ClassicKeyFileReadBound(std::string_view head);
std::uint64_t KeyFileReadBound(std::string_view head);

class TSecretList;
class TTanList;
class TSecretMemoryStream;

namespace detail {
// The three-way merge compares and copies stored records without unscrambling them.
struct TMergeAccess;
} // namespace detail

// What a key file held of the content its counts announce. A file cut short loads as far as
// it goes, every announced key and TAN list present with new values for what was missing;
// this tells what was missing, so that the user can decide before anything is saved over it.
struct TTruncationReport {
    std::size_t FileSize = 0;
    // Files of version 1.10 and later end their header with a category count.
    bool CategoryCountMissing = false;
    int CategoriesAnnounced = 0;
    int CategoriesRead = 0;
    int KeysAnnounced = 0;
    int KeysWhole = 0;
    int TanListsAnnounced = 0;
    int TanListsWhole = 0;
    std::size_t TansAnnounced = 0;
    std::size_t TansWhole = 0;

    bool operator==(const TTruncationReport&) const = default;
    bool Truncated() const {
        return CategoryCountMissing || CategoriesRead < CategoriesAnnounced ||
               KeysWhole < KeysAnnounced || TanListsWhole < TanListsAnnounced ||
               TansWhole < TansAnnounced;
    }
    // What could not be read, as a sentence: "The file ends after 812 bytes, before the
    // content it announces; not read whole: 7 of 10 keys, 1 of 1 TAN lists (5 of 20 TANs)."
    // Empty when nothing is missing.
    std::string Text() const;
};

// What a document tells its views after one of its items changed. Each call comes once the
// change is complete, so an observer sees a consistent document; any member may be left
// empty. Observers must not change the document.
struct TDocumentObserver {
    // The key at index was appended.
    std::function<void(int index)> KeyAdded;
    // The key that was at index is gone; the keys after it have moved down by one.
    std::function<void(int index)> KeyRemoved;
    // A field of the key at index changed (its category too).
    std::function<void(int index)> KeyChanged;
    // Category number was appended.
    std::function<void(int number)> CategoryAdded;
    // Category number is gone: its keys were deleted or are unfiled, higher numbers moved down
    // by one, and keys after a deleted one moved down in the key order.
    std::function<void(int number)> CategoryRemoved;
    std::function<void(int number)> CategoryRenamed;
    // The TAN list at index was appended.
    std::function<void(int index)> TanListAdded;
    // The TAN list that was at index is gone; the lists after it have moved down by one.
    std::function<void(int index)> TanListRemoved;
    std::function<void(int index)> TanListRenamed;
    // A TAN of the list at index was added, removed or edited.
    std::function<void(int list)> TanChanged;
    // Too much changed for single calls (load, clear, merge): rebuild from the document.
    std::function<void()> Replaced;
};

namespace detail {
class TObserverList;
std::shared_ptr<TObserverList> MakeObserverList();
} // namespace detail

// Keeps an observer subscribed until it is reset or destroyed. It may outlive its document.
class TObserverToken {
public:
    TObserverToken() = default;
    TObserverToken(TObserverToken&& other) noexcept;
    TObserverToken& operator=(TObserverToken&& other) noexcept;
    TObserverToken(const TObserverToken&) = delete;
    TObserverToken& operator=(const TObserverToken&) = delete;
    ~TObserverToken();

    void Reset();
    // False after Reset and once the document is gone.
    bool Active() const;

private:
    friend class TSecretList;
    TObserverToken(std::weak_ptr<detail::TObserverList> list, int id);

    std::weak_ptr<detail::TObserverList> list_;
    int id_ = 0;
};

// One key: a stored login entry. Belongs to exactly one document from creation on.
class TSecret {
public:
    // A new key with empty fields; it is not added to the document and does not mark it changed.
    explicit TSecret(TSecretList& document);
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret();

    TSecretList& Document() const { return *document_; }

    Bytes Login() const;
    Bytes Password() const;
    Bytes Description() const;
    Bytes URL() const;
    Bytes Remarks() const;
    double CreationDate() const;
    double ExpirationDate() const;
    int Category() const { return category_; }
    int Icon() const { return icon_; }

    // Text setters cut to the field width; they (except the dates and Icon) mark the document
    // changed. SetRemarks refuses more than kMaxRemarksLength bytes; SetCategory and SetIcon
    // refuse values outside 0..255 (ELimitExceeded).
    void SetLogin(std::string_view text);
    void SetPassword(std::string_view text);
    void SetDescription(std::string_view text);
    void SetURL(std::string_view text);
    void SetRemarks(std::string_view text);
    void SetCreationDate(double date);
    void SetExpirationDate(double date);
    void SetCategory(int category);
    void SetIcon(int icon);
    // Runs edit, which calls the setters above, as one change: the document tells its
    // observers once when edit is done (also when it throws part way), not once per field, and
    // is marked changed then if any of the fields set marks it.
    void Change(const std::function<void()>& edit);

    // Copies every field but Category from source (none: empty fields, no dates, Icon 0), as
    // one change.
    void Assign(const TSecret* source);
    // Re-scrambles every field from the document's current master password to newKey.
    void Rekey(std::string_view newKey);
    // Takes a URL field as a key file stores it; the 40-byte field of old files is widened.
    void LoadURL(std::string_view storedField);

    enum class TTextField { Description, Login, Password, URL };
    // The plain text of field, without trailing blanks, into out, whose buffer is kept: one
    // buffer, reserved for the widest field and wiped by the caller, serves a pass over many
    // keys. key is the document's master password, fetched once for the pass.
    void ReadText(TTextField field, std::string_view key, Bytes& out) const;

private:
    friend class TSecretMemoryStream;
    friend class TSecretList;
    friend struct detail::TMergeAccess;

    // A key of document without a record yet; the reader gives it one.
    struct TForReader {};
    TSecret(TSecretList& document, TForReader);

    // Offsets into the record. The remarks lie between the fixed fields, so the URL, the
    // category and icon bytes and the dates start RemarksLength() bytes later than their
    // offsets here say.
    static constexpr std::size_t kDescriptionOffset = 0;
    static constexpr std::size_t kLoginOffset = 40;
    static constexpr std::size_t kPasswordOffset = 80;
    static constexpr std::size_t kRemarksLengthOffset = 120;
    static constexpr std::size_t kRemarksOffset = 122;
    static constexpr std::size_t kURLOffset = 122;
    static constexpr std::size_t kCategoryOffset = 202;
    static constexpr std::size_t kCreationOffset = 204;
    static constexpr std::size_t kExpirationOffset = 207;
    static constexpr std::size_t kFixedRecordSize = 210;

    std::string_view Record() const { return {record_, size_}; }
    std::size_t RemarksLength() const { return size_ - kFixedRecordSize; }
    std::string_view Stored(std::size_t offset, std::size_t width) const {
        return Record().substr(offset, width);
    }
    // Scrambles plain (exactly width bytes) with key into the field at offset.
    void Store(std::size_t offset, std::string_view plain, std::string_view key);
    // Fills the text to the field's width and stores it; marks the document changed.
    void SetText(std::size_t offset, int width, std::string_view text);
    // Takes new stored remarks, the record growing or shrinking around them.
    void StoreRemarks(std::string_view stored, std::string_view key);
    // The record in a buffer of this key's own, copied out of the document's file bytes on
    // first use.
    char* OwnRecord();
    // Makes a copy of record the key's own record; the one it had before is wiped.
    void SetOwnRecord(std::string_view record);
    // Lets go of the record: wipes an own one, tells the document of one in its file bytes.
    void DropRecord() noexcept;
    // A field was set; mark: whether that marks the document changed. Tells the document at
    // once, or when the outermost Change ends.
    void Edited(bool mark);
    // Assign without its Change around it.
    void AssignFields(const TSecret* source);

    // What the running Change has to tell when it ends; a marking edit outweighs the others.
    enum class TPending : std::uint8_t { None, Edited, Marked };

    TSecretList* document_;
    // Every stored field in one record, laid out as a key record of the newest file version:
    // description, login, password, the scrambled remarks length, the remarks, URL, category
    // and icon (whose bytes there count for nothing: category_ and icon_ do), creation and
    // expiration date. A key read whole from a file keeps its record in the document's copy
    // of the file until it is first changed; from then on the record is own_.
    const char* record_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint8_t category_ = 0;
    std::uint8_t icon_ = 0;
    // Inside Change: how deep, and what was set. Bytes, so that a key stays as small as it
    // was: a large file holds a great many of them.
    std::uint8_t changing_ = 0;
    TPending pending_ = TPending::None;
    std::unique_ptr<char[]> own_;
};

// One transaction number of a TAN list. No setter here marks the document changed.
class TTan {
public:
    // A new TAN with empty fields; not yet added to the list.
    explicit TTan(TTanList& list);
    TTan(const TTan&) = delete;
    TTan& operator=(const TTan&) = delete;
    ~TTan();

    TTanList& List() const { return *list_; }

    Bytes Tan() const;
    Bytes Ben() const;
    bool Used() const;
    double Date() const;
    double Amount() const;
    Bytes Currency() const;
    Bytes Description() const;

    void SetTan(std::string_view text);
    void SetBen(std::string_view text);
    void SetUsed(bool used);
    void SetDate(double date);
    // Rounds to hundredths (halves to even); refuses amounts outside kMinAmount..kMaxAmount
    // and non-numbers (ELimitExceeded).
    void SetAmount(double amount);
    void SetCurrency(std::string_view text);
    void SetDescription(std::string_view text);
    // Runs edit, which calls the setters above, as one change: the document tells its
    // observers once when edit is done (also when it throws part way), not once per field.
    void Change(const std::function<void()>& edit);

    void Rekey(std::string_view newKey);

private:
    friend class TSecretMemoryStream;
    friend class TTanList;
    friend struct detail::TMergeAccess;

    // A TAN of list without a record yet; the reader gives it one.
    struct TForReader {};
    TTan(TTanList& list, TForReader);

    // Offsets of the fields after the TAN and the BEN, which take tanWidth_ and benWidth_
    // bytes at the start of the record.
    static constexpr std::size_t kUsedOffset = 0;
    static constexpr std::size_t kDateOffset = 1;
    static constexpr std::size_t kAmountOffset = 4;
    static constexpr std::size_t kCurrencyOffset = 8;
    static constexpr std::size_t kDescriptionOffset = 11;
    static constexpr std::size_t kFixedRecordSize = 51;

    std::size_t Head() const { return std::size_t{tanWidth_} + benWidth_; }
    std::string_view Record() const { return {record_, Head() + kFixedRecordSize}; }
    std::string_view StoredTan() const { return Record().substr(0, tanWidth_); }
    std::string_view StoredBen() const { return Record().substr(tanWidth_, benWidth_); }
    // A field after the TAN and the BEN.
    std::string_view Stored(std::size_t offset, std::size_t width) const {
        return Record().substr(Head() + offset, width);
    }
    // Scrambles plain into the field at offset after the TAN and the BEN.
    void Store(std::size_t offset, std::string_view plain, std::string_view key);
    // Stores the TAN or the BEN, filled to the list's length; the record is laid out anew when
    // that length is not the one the field has.
    void StoreHead(bool ben, std::string_view text);
    char* OwnRecord();
    void SetOwnRecord(std::string_view record, std::size_t tanWidth, std::size_t benWidth);
    void DropRecord() noexcept;
    // Tells the document, once the TAN belongs to its list and no change is still running.
    void Edited();

    TTanList* list_;
    // Every stored field in one record, laid out as a TAN record of the key file: TAN, BEN,
    // used flag, date, amount, currency, description. The TAN and the BEN take the widths the
    // list's lengths had when they were stored. A TAN read whole from a file keeps its record
    // in the document's copy of the file until it is first changed.
    const char* record_ = nullptr;
    std::uint8_t tanWidth_ = 0;
    std::uint8_t benWidth_ = 0;
    // Set when the list took the TAN: edits before then concern no one.
    bool inList_ = false;
    // Inside Change: how deep, and whether a field was set.
    int changing_ = 0;
    bool changed_ = false;
    std::unique_ptr<char[]> own_;
};

// One TAN list: a name, a fixed TAN length and BEN length (0 = no BENs), and its TANs.
class TTanList {
public:
    explicit TTanList(TSecretList& document);
    TTanList(const TTanList&) = delete;
    TTanList& operator=(const TTanList&) = delete;
    ~TTanList();

    TSecretList& Document() const { return *document_; }

    int TanLength() const { return tanLength_; }
    int BenLength() const { return benLength_; }
    // Refuse lengths outside 0..255 (ELimitExceeded).
    void SetTanLength(int length);
    void SetBenLength(int length);

    Bytes Name() const;
    // Does not mark the document changed.
    void SetName(std::string_view text);

    TTan& Tans(int index);
    const TTan& Tans(int index) const;
    int Count() const { return static_cast<int>(tans_.size()); }

    // AddTan takes a TAN created for this list; it refuses the 65536th (ELimitExceeded).
    // AddTan, AppendTan and DeleteTan mark the document changed.
    int AddTan(std::unique_ptr<TTan> tan);
    int AppendTan(std::string_view tan, std::string_view ben, bool used);
    void DeleteTan(int index);
    // The first unused TAN from the start, or -1.
    int NextFreeTan() const;

    void Rekey(std::string_view newKey);

private:
    friend class TSecretMemoryStream;
    friend class TSecretList;
    friend class TTan;
    friend struct detail::TMergeAccess;

    int tanLength_ = 0;
    int benLength_ = 0;
    TSecretList* document_;
    Bytes name_;
    std::vector<std::unique_ptr<TTan>> tans_;
};

// The document's TAN lists, in the order they were added.
class TTanListList {
public:
    explicit TTanListList(TSecretList& document);
    TTanListList(const TTanListList&) = delete;
    TTanListList& operator=(const TTanListList&) = delete;
    ~TTanListList();

    TSecretList& Document() const { return *document_; }

    TTanList& Items(int index);
    const TTanList& Items(int index) const;
    int Count() const { return static_cast<int>(lists_.size()); }

    // Appends a list created for this document without marking it changed; refuses the
    // 65536th (ELimitExceeded).
    int Add(std::unique_ptr<TTanList> list);
    // Marks the document changed.
    void DeleteList(int index);
    void GetNames(std::vector<Bytes>& names) const;
    std::vector<Bytes> GetNames() const;
    void Clear();

private:
    TSecretList* document_;
    std::vector<std::unique_ptr<TTanList>> lists_;
};

// The document: everything one key file holds.
class TSecretList {
public:
    TSecretList();
    TSecretList(const TSecretList&) = delete;
    TSecretList& operator=(const TSecretList&) = delete;
    ~TSecretList();

    // Frees keys, categories and TAN lists, sets the empty master password, Modified false.
    void Clear();

    TSecret& Secrets(int index);
    const TSecret& Secrets(int index) const;
    int Count() const { return static_cast<int>(secrets_.size()); }
    // Takes a key created for this document; refuses the 65536th (ELimitExceeded).
    int AddSecret(std::unique_ptr<TSecret> secret);
    void DeleteSecret(int index);

    bool Modified() const { return modified_; }
    // Sets Modified and calls OnChange, on every call.
    void SetModified(bool modified);
    // Called by every SetModified and by every change that marks the document changed, after
    // the observers heard of that change.
    std::function<void(TSecretList&)> OnChange;

    // Several observers may listen; each stays subscribed while its token lives.
    [[nodiscard]] TObserverToken Subscribe(TDocumentObserver observer) const;
    // Counts the changes told to observers. A view built from the document while a change is
    // being told already shows it: the view skips the calls of revisions it was built at.
    std::uint64_t Revision() const { return revision_; }

    // The master password as set: at most 40 characters, no trailing blanks. The caller
    // wipes the copy (SecureWipe); SecretMasterPassword's copy wipes itself.
    Bytes MasterPassword() const;
    TSecretBytes SecretMasterPassword() const { return TSecretBytes(MasterPassword()); }
    // Re-scrambles every key and TAN list with the new password; marks changed.
    void SetMasterPassword(std::string_view password);

    // Plain category names in the user's order; category number n is Categories()[n - 1].
    std::vector<Bytes>& Categories() { return categories_; }
    const std::vector<Bytes>& Categories() const { return categories_; }
    // Appends a name and returns its category number; refuses the 256th (ELimitExceeded).
    // Does not mark the document changed (callers do, as after editing Categories directly).
    int AddCategory(std::string_view name);
    // Names category number (1-based) anew, cut to kTextWidth; numbers outside 1..count do
    // nothing. Does not mark the document changed. Observers hear of it, unlike of a direct
    // edit of Categories.
    void RenameCategory(int number, std::string_view name);
    void ScrambleCategories();
    void UnscrambleCategories();
    // Removes category number (1-based); its keys are deleted or become unfiled, higher
    // numbers move down by one. Numbers outside 1..count do nothing.
    void DeleteCategory(int number, bool deleteKeys);
    // A negative number counts all keys; 0 counts the unfiled ones.
    int CountInCategory(int number) const;
    // The keys of every category number in one pass: entry n counts category n, entry 0 the
    // unfiled keys; 256 entries, one for each number a key can hold.
    std::vector<int> CountPerCategory() const;
    // The first key whose Description equals text (A-Z without regard to case), or -1.
    int IndexOfDescription(std::string_view text) const;

    // Copies the keys of other in, matching by description; checks the limits first and
    // changes nothing when the merged document would pass one (ELimitExceeded).
    void MergeFrom(const TSecretList& other);

    TTanListList& TanLists() { return *tanLists_; }
    const TTanListList& TanLists() const { return *tanLists_; }

    // Key file (.tvl): read every version up to 2.10, write 2.10.
    // Loading clears the document first; a file that cannot be read raises EFileError, bytes
    // that are not a key file raise EKeyFileRejected; either way the document stays empty.
    // A file that ends after its header still gives every key and TAN list its counts
    // announce, with the fields that could be read whole and new values for the rest; one
    // that ends before its category count has no categories.
    // An encrypted envelope raises EPasswordRequired here and is read with the calls below.
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(std::string_view data);
    // The bytes the document was last read from, as they were then, while it keeps them:
    // nullptr once nothing was read, or every key and TAN it read changed since. Whoever holds
    // them keeps them as they are, also when the document lets them go. For a key file that
    // was not an envelope, the file's bytes exactly.
    TSharedBytes SharedFileBytes() const { return fileBytes_; }
    // Reads bytes that a document was read from (SharedFileBytes). They are shared, not
    // copied: a second document of the file as loaded (the base of a merge) costs its keys
    // alone, not another copy of the file. False, and the document empty, for nullptr.
    bool LoadSharedFile(TSharedBytes bytes);
    // Reads a key file and proves the password (without its trailing blanks) at once. An
    // envelope is opened with it (EWrongPassword for a wrong password or an altered byte,
    // EEnvelopeRejected for a malformed header, before any key derivation); the key file
    // inside must carry the same master password. A classic key file whose master password
    // differs raises EWrongPassword. On any failure the document stays empty.
    void LoadFromFile(const std::string& fileName, std::string_view password);
    void LoadFromBytes(std::string_view data, std::string_view password);
    // Saving replaces the file only once the new content is complete on disk; on failure the
    // old file is unchanged, EFileError is raised and Modified stays as it was. A document
    // beyond a limit of the format is refused (ELimitExceeded) before anything is written.
    // A protected document is written as an envelope sealed with its master password.
    void SaveToFile(const std::string& fileName);
    Bytes SaveToBytes();

    // Whether the document came from an envelope and is to be saved as one; loading sets it,
    // Clear resets it. Switching it marks the document changed.
    bool Protected() const { return protected_; }
    void SetProtected(bool value);
    // The key derivation cost the next protected save uses: the file's own after loading an
    // envelope, else kDefaultEnvelopeParameters. Refuses values outside the bounds
    // (EKeyStoreError).
    const TEnvelopeParameters& EnvelopeParameters() const { return envelopeParameters_; }
    void SetEnvelopeParameters(const TEnvelopeParameters& parameters);
    // How loading and saving an envelope run its key derivation; none: DeriveEnvelopeKey right
    // here.
    // Kept by Clear, like OnChange.
    void SetKeyDerivation(TKeyDerivation derive) { keyDerivation_ = std::move(derive); }

    // Plain-text export of all keys (does not touch Modified).
    void ExportToText(const std::string& fileName) const;
    Bytes ExportToTextBytes() const;

    // The format version of the last file read into this document; 0 when none was read.
    std::uint16_t FileVersion() const { return fileVersion_; }
    // Whether the last file read ended before the content it announced, and what was missing.
    bool Truncated() const { return truncation_.Truncated(); }
    const TTruncationReport& Truncation() const { return truncation_; }

    // The stored master password field (40 bytes, scrambled with the header key).
    const Bytes& MasterPasswordField() const { return masterPasswordField_; }

private:
    friend class TSecretMemoryStream;
    friend class TSecret;
    friend class TTanListList;
    friend class TTanList;
    friend class TTan;
    friend struct detail::TMergeAccess;

    std::vector<std::unique_ptr<TSecret>> secrets_;
    // The bytes of the file last read. The records of the keys and TANs not changed since lie
    // in them; once none does, they are let go, and wiped and freed once no other document
    // read from them holds them either.
    TSharedBytes fileBytes_;
    std::size_t fileRecords_ = 0;
    Bytes masterPasswordField_;
    bool modified_ = false;
    std::vector<Bytes> categories_;
    std::unique_ptr<TTanListList> tanLists_;
    std::uint16_t fileVersion_ = 0;
    TTruncationReport truncation_;
    // While a file is read, the per-item change marks and notifications stay silent.
    bool loading_ = false;
    // Depth of changes too large to tell item by item; they end with one Replaced.
    int bulk_ = 0;
    // A change inside a bulk change calls OnChange once, when the bulk change ends.
    bool changedInBulk_ = false;
    std::uint64_t revision_ = 0;
    std::shared_ptr<detail::TObserverList> observers_;

    void MarkChanged();
    // A record in fileBytes_ was given up.
    void ReleaseFileRecord() noexcept;
    void ForgetFileBytes() noexcept;
    // Takes the bytes just read, in which records of keys and TANs lie.
    void KeepFileBytes(TSecretMemoryStream& stream);
    // Whether item calls would reach anyone now.
    bool Observed() const;
    void Notify(std::function<void(int)> TDocumentObserver::*event, int value);
    void NotifyReplaced();
    // Runs change, then tells the observers once that the document was replaced.
    void InBulk(const std::function<void()>& change);
    // A field of secret changed; mark: whether that marks the document changed.
    void SecretEdited(const TSecret& secret, bool mark);
    void TanListRenamed(const TTanList& list);
    void TanEdited(const TTanList& list);
    int IndexOf(const TSecret& secret) const;
    int IndexOf(const TTanList& list) const;
    void CheckWritable() const;
    // The size of the key file SaveToBytes writes.
    std::size_t FileSize() const;
    void ReadFrom(TSharedBytes data, const std::string& fileName);
    void LoadFrom(Bytes&& data, const std::string& fileName, const std::string_view* password);
    Bytes Sealed(Bytes&& classic);
    bool protected_ = false;
    TEnvelopeParameters envelopeParameters_ = kDefaultEnvelopeParameters;
    TKeyDerivation keyDerivation_;
};

// The header of a key file as ReadHeader found it. KeyCount is -1 when the bytes were
// rejected; Rejection then says why.
struct TKeyFileHeader {
    Bytes MasterPasswordField;
    int KeyCount = -1;
    int TanListCount = 0;
    std::uint16_t Version = 0;
    bool Rejected = true;
    EKeyFileRejected::TReason Rejection = EKeyFileRejected::TReason::NotAKeyFile;
};

// An in-memory stream bound to one document: the reader loads the whole file and takes it
// apart, the writer builds the whole file and stores it in one go. Stored fields pass through
// unchanged; reads never go past the data.
class TSecretMemoryStream {
public:
    explicit TSecretMemoryStream(TSecretList& document);
    ~TSecretMemoryStream();
    TSecretMemoryStream(const TSecretMemoryStream&) = delete;
    TSecretMemoryStream& operator=(const TSecretMemoryStream&) = delete;

    TSecretList& Document() const { return *document_; }
    std::uint16_t Version() const { return version_; }
    void SetVersion(std::uint16_t version) { version_ = version; }

    const Bytes& Data() const { return *data_; }
    // The bytes a writer built; a reader keeps its bytes with SharedData.
    Bytes TakeData();
    const TSharedBytes& SharedData() const { return data_; }
    void LoadFromBytes(std::string_view data);
    void LoadFromBytes(Bytes&& data);
    // Reads bytes that others hold too; reading never changes them.
    void LoadShared(TSharedBytes data);
    std::size_t Size() const { return data_->size(); }
    void Reserve(std::size_t size) { data_->reserve(size); }
    std::size_t Position() const { return position_; }
    void SetPosition(std::size_t position);
    std::size_t Remaining() const { return data_->size() - position_; }

    void WriteText(std::string_view bytes);
    // Up to count bytes; fewer, down to none, at the end of the data.
    Bytes ReadText(std::size_t count);
    // False (and byte 0) at the end of the data.
    bool ReadByte(std::uint8_t& value);
    // A two-byte length (unscrambled with key when scrambled is set), then that many bytes;
    // empty when the length is 0 or the bytes are not all there.
    Bytes ReadCountedText(std::string_view key, bool scrambled);

    TKeyFileHeader ReadHeader();
    void ReadCategories(std::vector<Bytes>& names);
    void ReadSecret(TSecret& secret);
    void ReadTanList(TTanList& list);

    void WriteHeader(std::string_view masterPasswordField, int keyCount, int tanListCount);
    // Names that are already scrambled and 40 bytes wide.
    void WriteCategories(const std::vector<Bytes>& names);
    void WriteSecret(const TSecret& secret);
    void WriteTanList(const TTanList& list);

    // Text export lines.
    void WriteTextHeader();
    void WriteTextRow(const TSecret& secret);

private:
    // Copies the next width bytes into field, reusing its buffer; false (field unchanged) when
    // fewer remain.
    bool ReadWhole(std::size_t width, Bytes& field);
    // The document's master password, unscrambled once per read rather than once per key.
    const Bytes& ReadKey();
    // The record of a new key, made once per read.
    const Bytes& BlankRecord();

    TSecretList* document_;
    std::uint16_t version_ = kStreamStartVersion;
    TSharedBytes data_;
    Bytes readKey_;
    bool readKeyValid_ = false;
    Bytes blankRecord_;
    char remarksMask_[2] = {};
    bool remarksMaskValid_ = false;
    std::size_t position_ = 0;
    // Set when the last ReadCountedText had its full length available.
    bool lastCountedComplete_ = false;
    // What the Read calls found whole of what they were told to read.
    TTruncationReport truncation_;
    friend class TSecretList;
};

// The name a TAN list gets when its record in a key file ended before its name: "TAN list n",
// n being its 1-based position among the document's TAN lists.
Bytes UnnamedTanListName(int number);

// Category list files (.tvc): one name per line, CR LF after each. Reading accepts any text:
// lines end at CR LF, a lone CR or a lone LF; a zero byte ends the text.
std::vector<Bytes> ParseCategoryList(std::string_view text);
// Refuses (EKeyStoreError) a name that holds CR, LF or a zero byte, which would not read back.
Bytes CategoryListToBytes(const std::vector<Bytes>& names);
std::vector<Bytes> LoadCategoryList(const std::string& fileName);
void SaveCategoryList(const std::string& fileName, const std::vector<Bytes>& names);

} // namespace ts
