#include "ts_class.h"
#include "ts_class_fields.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ts {

using detail::ReadStored;
using detail::Rekeyed;
using detail::StoreText;

namespace {

void CheckIndex(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw EListIndexError(index, static_cast<long long>(count));
    }
}

} // namespace

// --- TTan ---------------------------------------------------------------------------------

TTan::TTan(TTanList& list) : list_(&list) {
    const TSecretBytes key = list.Document().SecretMasterPassword();
    const auto tanWidth = static_cast<std::size_t>(std::max(list.TanLength(), 0));
    const auto benWidth = static_cast<std::size_t>(std::max(list.BenLength(), 0));
    Bytes record(tanWidth + benWidth + kFixedRecordSize, ' ');
    const std::size_t head = tanWidth + benWidth;
    std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(head), kCurrencyOffset, '\0');
    const Bytes noDate = PackDate(0.0);
    std::copy(noDate.begin(), noDate.end(),
              record.begin() + static_cast<std::ptrdiff_t>(head + kDateOffset));
    ScrambleInto(std::string_view(record).substr(0, tanWidth), key, record.data());
    ScrambleInto(std::string_view(record).substr(tanWidth, benWidth), key,
                 record.data() + tanWidth);
    const std::size_t fields[][2] = {{kUsedOffset, 1},
                                     {kDateOffset, 3},
                                     {kAmountOffset, 4},
                                     {kCurrencyOffset, kCurrencyWidth},
                                     {kDescriptionOffset, kTextWidth}};
    for (const auto& [offset, width] : fields) {
        char* field = record.data() + head + offset;
        ScrambleInto({field, width}, key, field);
    }
    SetOwnRecord(record, tanWidth, benWidth);
}

TTan::TTan(TTanList& list, TForReader) : list_(&list) {}

TTan::~TTan() {
    DropRecord();
}

void TTan::DropRecord() noexcept {
    if (own_) {
        SecureWipe(own_.get(), Record().size());
        own_.reset();
    } else if (record_ != nullptr) {
        list_->Document().ReleaseFileRecord();
    }
    record_ = nullptr;
}

char* TTan::OwnRecord() {
    if (!own_) {
        SetOwnRecord(Record(), tanWidth_, benWidth_);
    }
    return own_.get();
}

void TTan::SetOwnRecord(std::string_view record, std::size_t tanWidth, std::size_t benWidth) {
    auto copy = std::make_unique_for_overwrite<char[]>(record.size());
    std::copy(record.begin(), record.end(), copy.get());
    DropRecord();
    own_ = std::move(copy);
    record_ = own_.get();
    tanWidth_ = static_cast<std::uint8_t>(tanWidth);
    benWidth_ = static_cast<std::uint8_t>(benWidth);
}

void TTan::Store(std::size_t offset, std::string_view plain, std::string_view key) {
    ScrambleInto(plain, key, OwnRecord() + Head() + offset);
}

void TTan::StoreHead(bool ben, std::string_view text) {
    const int length = ben ? list_->BenLength() : list_->TanLength();
    const auto width = static_cast<std::size_t>(std::max(length, 0));
    const TSecretBytes key = list_->Document().SecretMasterPassword();
    const std::size_t current = ben ? benWidth_ : tanWidth_;
    if (width != current) {
        const std::string_view old = Record();
        const std::size_t at = ben ? tanWidth_ : 0;
        Bytes record;
        record.reserve(old.size() - current + width);
        record.append(old.substr(0, at));
        record.append(width, ' ');
        record.append(old.substr(at + current));
        SetOwnRecord(record, ben ? tanWidth_ : width, ben ? width : benWidth_);
        SecureWipe(record);
    }
    Bytes padded = PadText(text, static_cast<int>(width));
    ScrambleInto(padded, key, OwnRecord() + (ben ? tanWidth_ : 0));
    SecureWipe(padded);
}

Bytes TTan::Tan() const {
    if (list_->TanLength() <= 0) {
        return {};
    }
    return ReadStored(StoredTan(), list_->Document().SecretMasterPassword());
}

Bytes TTan::Ben() const {
    if (list_->BenLength() <= 0) {
        return {};
    }
    return ReadStored(StoredBen(), list_->Document().SecretMasterPassword());
}

bool TTan::Used() const {
    return ReadStored(Stored(kUsedOffset, 1), list_->Document().SecretMasterPassword()) ==
           Bytes(1, '\1');
}

double TTan::Date() const {
    return UnpackDate(
        ScrambleText(Stored(kDateOffset, 3), list_->Document().SecretMasterPassword()));
}

double TTan::Amount() const {
    return BytesToInt(
               ScrambleText(Stored(kAmountOffset, 4), list_->Document().SecretMasterPassword())) /
           100.0;
}

Bytes TTan::Currency() const {
    return ReadStored(Stored(kCurrencyOffset, kCurrencyWidth),
                      list_->Document().SecretMasterPassword());
}

Bytes TTan::Description() const {
    return ReadStored(Stored(kDescriptionOffset, kTextWidth),
                      list_->Document().SecretMasterPassword());
}

void TTan::SetTan(std::string_view text) {
    StoreHead(false, text);
    Edited();
}

void TTan::SetBen(std::string_view text) {
    StoreHead(true, text);
    Edited();
}

void TTan::SetUsed(bool used) {
    Store(kUsedOffset, Bytes(1, used ? '\1' : '\0'), list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetDate(double date) {
    Store(kDateOffset, PackDate(date), list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetAmount(double amount) {
    // The default rounding mode sends exact halves to the even neighbour.
    const double hundredths = std::isfinite(amount) ? std::nearbyint(amount * 100.0) : 0.0;
    if (!std::isfinite(amount) ||
        hundredths < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        hundredths > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        throw ELimitExceeded(ELimitExceeded::TLimit::Amount,
                             "The amount is outside the range from -21474836.48 to 21474836.47");
    }
    Store(kAmountOffset, IntToBytes(static_cast<std::int32_t>(hundredths)),
          list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetCurrency(std::string_view text) {
    Bytes padded =
        PadText(text.substr(0, std::min<std::size_t>(text.size(), kCurrencyWidth)), kCurrencyWidth);
    Store(kCurrencyOffset, padded, list_->Document().SecretMasterPassword());
    SecureWipe(padded);
    Edited();
}

void TTan::SetDescription(std::string_view text) {
    Bytes padded = PadText(text, kTextWidth);
    Store(kDescriptionOffset, padded, list_->Document().SecretMasterPassword());
    SecureWipe(padded);
    Edited();
}

void TTan::Edited() {
    if (changing_ > 0) {
        changed_ = true;
    } else if (inList_) {
        list_->Document().TanEdited(*list_);
    }
}

void TTan::Change(const std::function<void()>& edit) {
    const auto done = [this] {
        if (--changing_ == 0 && std::exchange(changed_, false)) {
            Edited();
        }
    };
    ++changing_;
    detail::RunThenFinish(edit, done);
}

void TTan::Rekey(std::string_view newKey) {
    const TSecretBytes oldKey = list_->Document().SecretMasterPassword();
    char* record = OwnRecord();
    const std::size_t head = Head();
    const std::size_t fields[][2] = {{0, tanWidth_},
                                     {tanWidth_, benWidth_},
                                     {head + kUsedOffset, 1},
                                     {head + kDateOffset, 3},
                                     {head + kAmountOffset, 4},
                                     {head + kCurrencyOffset, kCurrencyWidth},
                                     {head + kDescriptionOffset, kTextWidth}};
    for (const auto& [offset, width] : fields) {
        char* field = record + offset;
        ScrambleInto({field, width}, oldKey, field);
        ScrambleInto({field, width}, newKey, field);
    }
}

// --- TTanList -----------------------------------------------------------------------------

TTanList::TTanList(TSecretList& document) : document_(&document) {}

TTanList::~TTanList() = default;

void TTanList::SetTanLength(int length) {
    detail::CheckByteValue(length, "TAN length");
    tanLength_ = length;
}

void TTanList::SetBenLength(int length) {
    detail::CheckByteValue(length, "BEN length");
    benLength_ = length;
}

Bytes TTanList::Name() const {
    return ReadStored(name_, document_->SecretMasterPassword());
}

void TTanList::SetName(std::string_view text) {
    name_ = StoreText(text, kTextWidth, document_->SecretMasterPassword());
    document_->TanListRenamed(*this);
}

TTan& TTanList::Tans(int index) {
    CheckIndex(index, tans_.size());
    return *tans_[static_cast<std::size_t>(index)];
}

const TTan& TTanList::Tans(int index) const {
    CheckIndex(index, tans_.size());
    return *tans_[static_cast<std::size_t>(index)];
}

int TTanList::AddTan(std::unique_ptr<TTan> tan) {
    if (!tan || &tan->List() != this) {
        throw std::invalid_argument("AddTan takes a TAN created for this list");
    }
    if (tans_.size() >= static_cast<std::size_t>(kMaxTans)) {
        throw ELimitExceeded(ELimitExceeded::TLimit::Tans,
                             "A TAN list holds at most " + std::to_string(kMaxTans) + " TANs");
    }
    tan->inList_ = true;
    tans_.push_back(std::move(tan));
    document_->TanEdited(*this);
    document_->MarkChanged();
    return static_cast<int>(tans_.size()) - 1;
}

int TTanList::AppendTan(std::string_view tan, std::string_view ben, bool used) {
    auto item = std::make_unique<TTan>(*this);
    item->SetTan(tan);
    item->SetBen(ben);
    item->SetUsed(used);
    return AddTan(std::move(item));
}

void TTanList::DeleteTan(int index) {
    CheckIndex(index, tans_.size());
    tans_.erase(tans_.begin() + index);
    document_->TanEdited(*this);
    document_->MarkChanged();
}

int TTanList::NextFreeTan() const {
    for (std::size_t i = 0; i < tans_.size(); ++i) {
        if (!tans_[i]->Used()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TTanList::Rekey(std::string_view newKey) {
    name_ = Rekeyed(name_, document_->SecretMasterPassword(), newKey);
    for (auto& tan : tans_) {
        tan->Rekey(newKey);
    }
}

// --- TTanListList -------------------------------------------------------------------------

TTanListList::TTanListList(TSecretList& document) : document_(&document) {}

TTanListList::~TTanListList() = default;

TTanList& TTanListList::Items(int index) {
    CheckIndex(index, lists_.size());
    return *lists_[static_cast<std::size_t>(index)];
}

const TTanList& TTanListList::Items(int index) const {
    CheckIndex(index, lists_.size());
    return *lists_[static_cast<std::size_t>(index)];
}

int TTanListList::Add(std::unique_ptr<TTanList> list) {
    if (!list || &list->Document() != document_) {
        throw std::invalid_argument("Add takes a TAN list created for this document");
    }
    if (lists_.size() >= static_cast<std::size_t>(kMaxTanLists)) {
        throw ELimitExceeded(ELimitExceeded::TLimit::TanLists, "A key file holds at most " +
                                                                   std::to_string(kMaxTanLists) +
                                                                   " TAN lists");
    }
    lists_.push_back(std::move(list));
    const int index = static_cast<int>(lists_.size()) - 1;
    document_->Notify(&TDocumentObserver::TanListAdded, index);
    return index;
}

void TTanListList::DeleteList(int index) {
    CheckIndex(index, lists_.size());
    lists_.erase(lists_.begin() + index);
    document_->Notify(&TDocumentObserver::TanListRemoved, index);
    document_->MarkChanged();
}

void TTanListList::GetNames(std::vector<Bytes>& names) const {
    names.clear();
    names.reserve(lists_.size());
    for (const auto& list : lists_) {
        names.push_back(list->Name());
    }
}

std::vector<Bytes> TTanListList::GetNames() const {
    std::vector<Bytes> names;
    GetNames(names);
    return names;
}

void TTanListList::Clear() {
    document_->InBulk([this] { lists_.clear(); });
}

} // namespace ts
