#include "ts_class.h"
#include "ts_class_fields.h"
#include "ts_file.h"

#include <algorithm>
#include <utility>

namespace ts {

using detail::FixedWidth;

namespace {

constexpr std::string_view kMagic = "SEC";

// The smallest record a key or a TAN can take in a file; it bounds what a count can reserve.
constexpr std::size_t kMinSecretRecord = 210;
constexpr std::size_t kMinTanRecord = 51;

std::size_t ReserveFor(std::size_t count, std::size_t remaining, std::size_t minRecord) {
    return std::min(count, remaining / minRecord + 1);
}

[[noreturn]] void ThrowLimit(ELimitExceeded::TLimit limit, const std::string& message) {
    throw ELimitExceeded(limit, message + "; nothing was written");
}

std::uint8_t UnscrambledByte(std::uint8_t stored, std::string_view key) {
    return static_cast<std::uint8_t>(ScrambleText(Bytes(1, static_cast<char>(stored)), key)[0]);
}

} // namespace

std::uint64_t ClassicKeyFileReadBound(std::string_view head) {
    constexpr std::size_t kCountsAt = 5;
    if (!head.starts_with(kMagic) || head.size() < kCountsAt + 4) {
        return head.size();
    }
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(head[at]));
    };
    const std::uint64_t version = byte(3) * 100 + byte(4);
    if (version > kNewestVersion) {
        return head.size();
    }
    const std::uint64_t keys = byte(kCountsAt) | byte(kCountsAt + 1) << 8;
    const std::uint64_t tanLists =
        version >= 200 ? byte(kCountsAt + 2) | byte(kCountsAt + 3) << 8 : 0;
    constexpr std::uint64_t kLegacyKey = 3 * kTextWidth + kLegacyRemarksWidth;
    constexpr std::uint64_t kLegacyTanBlock =
        3 + std::uint64_t{255} * (1 + kMaxTanLength + kMaxBenLength);
    std::uint64_t key = kLegacyKey; // below 1.10
    if (version >= 210) {
        key = 3 * kTextWidth + 2 + kMaxRemarksLength + kURLWidth + 1 + 1 + 2 * 3;
    } else if (version >= 200) {
        key = kLegacyKey + kURLWidth + 1 + 1;
    } else if (version >= 120) {
        key = kLegacyKey + kURLWidth + 1 + 1 + kLegacyTanBlock;
    } else if (version >= 111) {
        key = kLegacyKey + kURLWidth + 1;
    } else if (version >= 110) {
        key = kLegacyKey + kTextWidth + 1;
    }
    constexpr std::uint64_t kTanList =
        4 + kTextWidth + std::uint64_t{kMaxTans} * (kMinTanRecord + kMaxTanLength + kMaxBenLength);
    const std::uint64_t header = (version >= 200 ? 9 : 7) + kTextWidth;
    const std::uint64_t categories =
        version >= 110 ? 1 + std::uint64_t{kMaxCategories} * kTextWidth : 0;
    return header + categories + keys * key + tanLists * kTanList;
}

TSecretMemoryStream::TSecretMemoryStream(TSecretList& document)
    : document_(&document), data_(ShareBytes({})) {}

TSecretMemoryStream::~TSecretMemoryStream() {
    SecureWipe(readKey_);
    SecureWipe(blankRecord_);
    // Pad bytes, which give the key's first characters away.
    SecureWipe(remarksMask_, sizeof remarksMask_);
}

Bytes TSecretMemoryStream::TakeData() {
    // Bytes others read as well stay theirs: the caller gets a copy.
    Bytes data = data_.use_count() > 1 ? *data_ : std::move(*data_);
    data_ = ShareBytes({});
    position_ = 0;
    return data;
}

void TSecretMemoryStream::LoadFromBytes(std::string_view data) {
    LoadShared(ShareBytes(Bytes(data)));
}

void TSecretMemoryStream::LoadFromBytes(Bytes&& data) {
    LoadShared(ShareBytes(std::move(data)));
}

void TSecretMemoryStream::LoadShared(TSharedBytes data) {
    data_ = std::move(data);
    position_ = 0;
}

void TSecretMemoryStream::SetPosition(std::size_t position) {
    position_ = std::min(position, data_->size());
}

void TSecretMemoryStream::WriteText(std::string_view bytes) {
    Bytes& data = *data_;
    if (position_ == data.size()) {
        AppendWiping(data, bytes);
    } else {
        const std::size_t overlap = std::min(bytes.size(), data.size() - position_);
        data.replace(position_, overlap, bytes);
    }
    position_ += bytes.size();
}

Bytes TSecretMemoryStream::ReadText(std::size_t count) {
    const std::size_t n = std::min(count, Remaining());
    Bytes result = data_->substr(position_, n);
    position_ += n;
    return result;
}

bool TSecretMemoryStream::ReadWhole(std::size_t width, Bytes& field) {
    if (Remaining() < width) {
        position_ = data_->size();
        return false;
    }
    field.assign(*data_, position_, width);
    position_ += width;
    return true;
}

const Bytes& TSecretMemoryStream::BlankRecord() {
    if (blankRecord_.empty()) {
        const TSecret blank(*document_);
        blankRecord_.assign(blank.Record());
    }
    return blankRecord_;
}

const Bytes& TSecretMemoryStream::ReadKey() {
    if (!readKeyValid_) {
        readKey_ = document_->MasterPassword();
        readKeyValid_ = true;
    }
    return readKey_;
}

bool TSecretMemoryStream::ReadByte(std::uint8_t& value) {
    if (position_ >= data_->size()) {
        value = 0;
        return false;
    }
    value = static_cast<std::uint8_t>((*data_)[position_++]);
    return true;
}

Bytes TSecretMemoryStream::ReadCountedText(std::string_view key, bool scrambled) {
    lastCountedComplete_ = false;
    Bytes length = ReadText(2);
    if (length.size() < 2) {
        return {};
    }
    if (scrambled) {
        length = ScrambleText(length, key);
    }
    const std::size_t n = BytesToWord(length);
    if (n == 0) {
        lastCountedComplete_ = true;
        return {};
    }
    Bytes text = ReadText(n);
    if (text.size() < n) {
        return {};
    }
    lastCountedComplete_ = true;
    return text;
}

TKeyFileHeader TSecretMemoryStream::ReadHeader() {
    TKeyFileHeader header;
    SetPosition(0);
    const Bytes magic = ReadText(kMagic.size());
    if (magic != kMagic) {
        header.Rejection = magic.size() < kMagic.size() && kMagic.starts_with(magic)
                               ? EKeyFileRejected::TReason::TruncatedHeader
                               : EKeyFileRejected::TReason::NotAKeyFile;
        return header;
    }
    header.Rejection = EKeyFileRejected::TReason::TruncatedHeader;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    if (!ReadByte(major) || !ReadByte(minor)) {
        return header;
    }
    version_ = static_cast<std::uint16_t>(major * 100 + minor);
    header.Version = version_;
    if (version_ > kNewestVersion) {
        header.Rejection = EKeyFileRejected::TReason::NewerVersion;
        return header;
    }
    const Bytes keyCount = ReadText(2);
    if (keyCount.size() < 2) {
        return header;
    }
    int tanListCount = 0;
    if (version_ >= 200) {
        const Bytes count = ReadText(2);
        if (count.size() < 2) {
            return header;
        }
        tanListCount = BytesToWord(count);
    }
    Bytes field = ReadText(kTextWidth);
    if (field.size() < static_cast<std::size_t>(kTextWidth)) {
        return header;
    }
    header.MasterPasswordField = std::move(field);
    header.KeyCount = BytesToWord(keyCount);
    header.TanListCount = tanListCount;
    header.Rejected = false;
    return header;
}

void TSecretMemoryStream::ReadCategories(std::vector<Bytes>& names) {
    names.clear();
    if (version_ < 110) {
        return;
    }
    // A file that ends before its category count simply has no categories.
    std::uint8_t count = 0;
    if (!ReadByte(count)) {
        truncation_.CategoryCountMissing = true;
        return;
    }
    truncation_.CategoriesAnnounced = count;
    names.reserve(std::min<std::size_t>(count, Remaining() / kTextWidth));
    for (int i = 0; i < count; ++i) {
        Bytes name = ReadText(kTextWidth);
        if (name.size() < static_cast<std::size_t>(kTextWidth)) {
            break;
        }
        names.push_back(std::move(name));
    }
    truncation_.CategoriesRead = static_cast<int>(names.size());
}

void TSecretMemoryStream::ReadSecret(TSecret& secret) {
    const Bytes& key = ReadKey();
    // A whole key record of the newest version stays where it is, in the file's bytes, which
    // the document keeps: the key copies it only when it is changed.
    if (version_ >= 210 && Remaining() >= TSecret::kRemarksOffset) {
        const char* start = data_->data() + position_;
        // Every field starts the pad anew, so the remarks length of every key is unscrambled
        // by the same two bytes.
        if (!remarksMaskValid_) {
            const char zeros[2] = {};
            ScrambleInto({zeros, 2}, key, remarksMask_);
            remarksMaskValid_ = true;
        }
        const char length[2] = {
            static_cast<char>(start[TSecret::kRemarksLengthOffset] ^ remarksMask_[0]),
            static_cast<char>(start[TSecret::kRemarksLengthOffset + 1] ^ remarksMask_[1])};
        const std::size_t size = TSecret::kFixedRecordSize + BytesToWord({length, 2});
        if (Remaining() >= size) {
            // The records follow one another, each reached only through the length before it:
            // the bytes of the ones ahead are asked for while this one is taken.
            constexpr std::size_t kAhead = 2048;
            for (std::size_t line = 0; line < size && kAhead + line < Remaining(); line += 64) {
                __builtin_prefetch(start + kAhead + line);
            }
            const std::size_t category =
                size - (TSecret::kFixedRecordSize - TSecret::kCategoryOffset);
            secret.record_ = start;
            secret.size_ = static_cast<std::uint32_t>(size);
            secret.category_ = static_cast<std::uint8_t>(start[category]);
            secret.icon_ = static_cast<std::uint8_t>(start[category + 1]);
            ++document_->fileRecords_;
            position_ += size;
            ++truncation_.KeysWhole;
            return;
        }
    }
    secret.SetOwnRecord(BlankRecord());
    // A field that cannot be read whole keeps its blank value, and so do all after it.
    auto whole = [this, &secret](std::size_t width, std::size_t offset) {
        if (Remaining() < width) {
            position_ = data_->size();
            return false;
        }
        std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(position_), width,
                    secret.OwnRecord() + offset);
        position_ += width;
        return true;
    };

    if (!whole(kTextWidth, TSecret::kDescriptionOffset) ||
        !whole(kTextWidth, TSecret::kLoginOffset) || !whole(kTextWidth, TSecret::kPasswordOffset)) {
        return;
    }
    if (version_ < 210) {
        Bytes remarks;
        if (!ReadWhole(kLegacyRemarksWidth, remarks)) {
            return;
        }
        secret.StoreRemarks(remarks, key);
    } else {
        Bytes remarks = ReadCountedText(key, true);
        if (!lastCountedComplete_) {
            return;
        }
        secret.StoreRemarks(remarks, key);
    }
    const std::size_t remarks = secret.RemarksLength();
    if (version_ >= 110) {
        if (version_ == 110) {
            Bytes url;
            if (!ReadWhole(40, url)) {
                return;
            }
            secret.LoadURL(url);
        } else if (!whole(kURLWidth, TSecret::kURLOffset + remarks)) {
            return;
        }
        std::uint8_t category = 0;
        if (!ReadByte(category)) {
            return;
        }
        secret.category_ = category;
    }
    if (version_ >= 120) {
        std::uint8_t icon = 0;
        if (!ReadByte(icon)) {
            return;
        }
        secret.icon_ = icon;
    }
    if (version_ >= 210) {
        if (!whole(3, TSecret::kCreationOffset + remarks) ||
            !whole(3, TSecret::kExpirationOffset + remarks)) {
            return;
        }
    }
    if (version_ < 120 || version_ >= 200) {
        ++truncation_.KeysWhole;
        return;
    }

    // The TAN list that keys of these versions carried themselves.
    std::uint8_t count = 0;
    std::uint8_t tanLength = 0;
    std::uint8_t benLength = 0;
    if (!ReadByte(count) || !ReadByte(tanLength) || !ReadByte(benLength)) {
        return;
    }
    count = UnscrambledByte(count, key);
    tanLength = UnscrambledByte(tanLength, key);
    benLength = UnscrambledByte(benLength, key);
    if (count == 0) {
        ++truncation_.KeysWhole;
        return;
    }
    truncation_.TansAnnounced += count;
    auto owned = std::make_unique<TTanList>(*document_);
    TTanList& list = *owned;
    list.tanLength_ = tanLength;
    list.benLength_ = benLength;
    list.SetName(TSecretBytes(secret.Description()));
    document_->TanLists().Add(std::move(owned));
    const std::size_t recordLength = 1u + tanLength + benLength;
    for (int i = 0; i < count; ++i) {
        const Bytes record = ReadText(recordLength);
        if (record.size() < recordLength) {
            break;
        }
        const std::string_view view(record);
        const bool used = detail::ReadStored(view.substr(0, 1), key) == Bytes(1, '\1');
        Bytes tan = tanLength > 0 ? detail::ReadStored(view.substr(1, tanLength), key) : Bytes();
        Bytes ben = benLength > 0 ? detail::ReadStored(view.substr(1u + tanLength), key) : Bytes();
        list.AppendTan(tan, ben, used);
        SecureWipe(tan);
        SecureWipe(ben);
        ++truncation_.TansWhole;
    }
    if (list.Count() == count) {
        ++truncation_.KeysWhole;
    }
}

void TSecretMemoryStream::ReadTanList(TTanList& list) {
    const TSecretBytes key = document_->SecretMasterPassword();
    const Bytes stored = ReadText(4);
    if (stored.size() < 4) {
        return;
    }
    bool whole = true;
    const Bytes header = ScrambleText(stored, key);
    const std::size_t count = BytesToWord(std::string_view(header).substr(0, 2));
    list.tanLength_ = static_cast<std::uint8_t>(header[2]);
    list.benLength_ = static_cast<std::uint8_t>(header[3]);
    Bytes name = ReadText(kTextWidth);
    if (name.size() == static_cast<std::size_t>(kTextWidth)) {
        list.name_ = std::move(name);
    } else {
        whole = false;
    }
    truncation_.TansAnnounced += count;

    const auto tanLength = static_cast<std::size_t>(list.tanLength_);
    const auto benLength = static_cast<std::size_t>(list.benLength_);
    const std::size_t recordSize = tanLength + benLength + TTan::kFixedRecordSize;
    list.tans_.reserve(ReserveFor(count, Remaining(), recordSize));
    for (std::size_t i = 0; i < count; ++i) {
        // A whole TAN record stays where it is, in the file's bytes, as a key's does.
        if (Remaining() >= recordSize) {
            std::unique_ptr<TTan> tan(new TTan(list, TTan::TForReader{}));
            tan->record_ = data_->data() + position_;
            tan->tanWidth_ = static_cast<std::uint8_t>(tanLength);
            tan->benWidth_ = static_cast<std::uint8_t>(benLength);
            tan->inList_ = true;
            ++document_->fileRecords_;
            position_ += recordSize;
            ++truncation_.TansWhole;
            list.tans_.push_back(std::move(tan));
            continue;
        }
        // A TAN whose field cannot be read whole keeps the values of a new TAN from that
        // field on, so that every field keeps the width the list's lengths give it.
        auto tan = std::make_unique<TTan>(list);
        const std::size_t head = tanLength + benLength;
        const std::size_t fields[][2] = {{0, tanLength},
                                         {tanLength, benLength},
                                         {head + TTan::kUsedOffset, 1},
                                         {head + TTan::kDateOffset, 3},
                                         {head + TTan::kAmountOffset, 4},
                                         {head + TTan::kCurrencyOffset, kCurrencyWidth},
                                         {head + TTan::kDescriptionOffset, kTextWidth}};
        for (const auto& [offset, width] : fields) {
            if (Remaining() < width) {
                position_ = data_->size();
                break;
            }
            std::copy_n(data_->begin() + static_cast<std::ptrdiff_t>(position_), width,
                        tan->OwnRecord() + offset);
            position_ += width;
        }
        whole = false;
        tan->inList_ = true;
        list.tans_.push_back(std::move(tan));
    }
    if (whole) {
        ++truncation_.TanListsWhole;
    }
}

void TSecretMemoryStream::WriteHeader(std::string_view masterPasswordField, int keyCount,
                                      int tanListCount) {
    SetPosition(0);
    WriteText(kMagic);
    WriteText(
        Bytes{static_cast<char>(kNewestVersion / 100), static_cast<char>(kNewestVersion % 100)});
    WriteText(WordToBytes(static_cast<std::uint16_t>(keyCount)));
    WriteText(WordToBytes(static_cast<std::uint16_t>(tanListCount)));
    WriteText(masterPasswordField);
}

void TSecretMemoryStream::WriteCategories(const std::vector<Bytes>& names) {
    WriteText(Bytes(1, static_cast<char>(names.size())));
    for (const auto& name : names) {
        WriteText(name);
    }
}

void TSecretMemoryStream::WriteSecret(const TSecret& secret) {
    const std::string_view record = secret.Record();
    const std::size_t category = TSecret::kCategoryOffset + secret.RemarksLength();
    WriteText(record.substr(0, category));
    const char bytes[] = {static_cast<char>(secret.category_), static_cast<char>(secret.icon_)};
    WriteText({bytes, 2});
    WriteText(record.substr(category + 2));
}

void TSecretMemoryStream::WriteTanList(const TTanList& list) {
    const TSecretBytes key = document_->SecretMasterPassword();
    Bytes header = WordToBytes(static_cast<std::uint16_t>(list.tans_.size()));
    header.push_back(static_cast<char>(list.tanLength_));
    header.push_back(static_cast<char>(list.benLength_));
    WriteText(ScrambleText(header, key));
    WriteText(FixedWidth(list.name_, kTextWidth, key));
    for (const auto& tan : list.tans_) {
        const std::string_view record = tan->Record();
        if (tan->tanWidth_ == list.tanLength_ && tan->benWidth_ == list.benLength_) {
            WriteText(record);
            continue;
        }
        // The list's lengths were changed after this TAN was stored.
        WriteText(FixedWidth(Bytes(tan->StoredTan()), list.tanLength_, key));
        if (list.benLength_ > 0) {
            WriteText(FixedWidth(Bytes(tan->StoredBen()), list.benLength_, key));
        }
        WriteText(record.substr(tan->Head()));
    }
}

// --- TSecretList: key files ---------------------------------------------------------------

namespace {

class TLoadingScope {
public:
    explicit TLoadingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TLoadingScope() { flag_ = false; }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    bool& flag_;
};

} // namespace

Bytes UnnamedTanListName(int number) {
    return "TAN list " + std::to_string(number);
}

void TSecretList::KeepFileBytes(TSecretMemoryStream& stream) {
    fileBytes_ = stream.SharedData();
    if (fileRecords_ == 0) {
        ForgetFileBytes();
    }
}

void TSecretList::ForgetFileBytes() noexcept {
    fileBytes_.reset();
}

void TSecretList::ReleaseFileRecord() noexcept {
    if (fileRecords_ > 0 && --fileRecords_ == 0) {
        ForgetFileBytes();
    }
}

void TSecretList::ReadFrom(TSharedBytes data, const std::string& fileName) {
    try {
        TSecretMemoryStream stream(*this);
        stream.LoadShared(std::move(data));
        TKeyFileHeader header;
        {
            TLoadingScope loading(loading_);
            header = stream.ReadHeader();
            if (!header.Rejected) {
                masterPasswordField_ = std::move(header.MasterPasswordField);
                fileVersion_ = header.Version;
                stream.ReadCategories(categories_);
                UnscrambleCategories();

                stream.truncation_.FileSize = stream.Size();
                stream.truncation_.KeysAnnounced = header.KeyCount;
                stream.truncation_.TanListsAnnounced = header.TanListCount;
                const auto keyCount = static_cast<std::size_t>(header.KeyCount);
                secrets_.reserve(ReserveFor(keyCount, stream.Remaining(), kMinSecretRecord));
                for (std::size_t i = 0; i < keyCount; ++i) {
                    std::unique_ptr<TSecret> secret(new TSecret(*this, TSecret::TForReader{}));
                    if (stream.Remaining() > 0) {
                        stream.ReadSecret(*secret);
                    } else {
                        secret->SetOwnRecord(stream.BlankRecord());
                    }
                    secrets_.push_back(std::move(secret));
                }
                for (int i = 0; i < header.TanListCount; ++i) {
                    auto list = std::make_unique<TTanList>(*this);
                    stream.ReadTanList(*list);
                    if (list->name_.size() != static_cast<std::size_t>(kTextWidth)) {
                        list->SetName(UnnamedTanListName(tanLists_->Count() + 1));
                    }
                    tanLists_->Add(std::move(list));
                }
                truncation_ = stream.truncation_;
                KeepFileBytes(stream);
            }
        }
        if (header.Rejected) {
            throw EKeyFileRejected(header.Rejection, header.Version, fileName);
        }
        SetModified(false);
    } catch (const EKeyFileRejected&) {
        throw;
    } catch (...) {
        Clear();
        throw;
    }
}

void TSecretList::LoadFromBytes(std::string_view data) {
    InBulk([&] {
        Clear();
        LoadFrom(Bytes(data), {}, nullptr);
    });
}

bool TSecretList::LoadSharedFile(TSharedBytes bytes) {
    const bool held = bytes != nullptr;
    InBulk([&] {
        Clear();
        if (held) {
            ReadFrom(std::move(bytes), {});
        }
    });
    return held;
}

void TSecretList::LoadFromFile(const std::string& fileName) {
    InBulk([&] {
        Clear();
        LoadFrom(ReadWholeFile(fileName), fileName, nullptr);
    });
}

void TSecretList::CheckWritable() const {
    if (categories_.size() > static_cast<std::size_t>(kMaxCategories)) {
        ThrowLimit(ELimitExceeded::TLimit::Categories,
                   "The document has " + std::to_string(categories_.size()) +
                       " categories; a key file holds at most " + std::to_string(kMaxCategories));
    }
    if (secrets_.size() > static_cast<std::size_t>(kMaxSecrets)) {
        ThrowLimit(ELimitExceeded::TLimit::Secrets,
                   "The document has " + std::to_string(secrets_.size()) +
                       " keys; a key file holds at most " + std::to_string(kMaxSecrets));
    }
    for (const auto& secret : secrets_) {
        if (secret->RemarksLength() > kMaxRemarksLength) {
            ThrowLimit(ELimitExceeded::TLimit::RemarksLength,
                       "A key has remarks longer than " + std::to_string(kMaxRemarksLength) +
                           " characters");
        }
    }
    if (tanLists_->Count() > kMaxTanLists) {
        ThrowLimit(ELimitExceeded::TLimit::TanLists,
                   "The document has " + std::to_string(tanLists_->Count()) +
                       " TAN lists; a key file holds at most " + std::to_string(kMaxTanLists));
    }
    for (int i = 0; i < tanLists_->Count(); ++i) {
        if (tanLists_->Items(i).Count() > kMaxTans) {
            ThrowLimit(ELimitExceeded::TLimit::Tans,
                       "A TAN list has more than " + std::to_string(kMaxTans) + " TANs");
        }
    }
}

std::size_t TSecretList::FileSize() const {
    std::size_t size = 3 + 2 + 2 + 2 + kTextWidth + 1 + categories_.size() * kTextWidth;
    for (const auto& secret : secrets_) {
        size += secret->size_;
    }
    for (int i = 0; i < tanLists_->Count(); ++i) {
        const TTanList& list = tanLists_->Items(i);
        const std::size_t tan = kMinTanRecord + static_cast<std::size_t>(list.tanLength_) +
                                static_cast<std::size_t>(list.benLength_);
        size += 4 + kTextWidth + list.tans_.size() * tan;
    }
    return size;
}

Bytes TSecretList::SaveToBytes() {
    CheckWritable();
    const TSecretBytes key = SecretMasterPassword();
    std::vector<Bytes> scrambled;
    scrambled.reserve(categories_.size());
    for (const auto& name : categories_) {
        scrambled.push_back(detail::StoreText(name, kTextWidth, key));
    }

    TSecretMemoryStream stream(*this);
    // The whole file in one buffer that never grows: no copy of it is left behind.
    stream.Reserve(FileSize());
    stream.SetVersion(kNewestVersion);
    stream.WriteHeader(masterPasswordField_, Count(), tanLists_->Count());
    stream.WriteCategories(scrambled);
    for (const auto& secret : secrets_) {
        stream.WriteSecret(*secret);
    }
    for (int i = 0; i < tanLists_->Count(); ++i) {
        stream.WriteTanList(tanLists_->Items(i));
    }
    // In memory the names become what the file holds: at most 40 characters, no trailing
    // blanks, as a reload would give them.
    for (auto& name : categories_) {
        name = TrimTrailingBlanks(PadText(name, kTextWidth));
    }
    return protected_ ? Sealed(stream.TakeData()) : stream.TakeData();
}

void TSecretList::SaveToFile(const std::string& fileName) {
    Bytes data = SaveToBytes();
    try {
        WriteFileSafely(fileName, data);
    } catch (...) {
        SecureWipe(data);
        throw;
    }
    SecureWipe(data);
    SetModified(false);
}

} // namespace ts
