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

Bytes StoreSized(std::string_view text, int width, std::string_view key) {
    return width > 0 ? StoreText(text, width, key) : Bytes();
}

void CheckIndex(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw EListIndexError(index, static_cast<long long>(count));
    }
}

} // namespace

// --- TTan ---------------------------------------------------------------------------------

TTan::TTan(TTanList& list) : list_(&list) {
    const TSecretBytes key = list.Document().SecretMasterPassword();
    tan_ = StoreSized({}, list.TanLength(), key);
    ben_ = StoreSized({}, list.BenLength(), key);
    used_ = ScrambleText(Bytes(1, '\0'), key);
    date_ = ScrambleText(PackDate(0.0), key);
    amount_ = ScrambleText(IntToBytes(0), key);
    currency_ = StoreText({}, kCurrencyWidth, key);
    description_ = StoreText({}, kTextWidth, key);
}

TTan::~TTan() {
    SecureWipe(tan_);
    SecureWipe(ben_);
}

Bytes TTan::Tan() const {
    if (list_->TanLength() <= 0) {
        return {};
    }
    return ReadStored(tan_, list_->Document().SecretMasterPassword());
}

Bytes TTan::Ben() const {
    if (list_->BenLength() <= 0) {
        return {};
    }
    return ReadStored(ben_, list_->Document().SecretMasterPassword());
}

bool TTan::Used() const {
    return ReadStored(used_, list_->Document().SecretMasterPassword()) == Bytes(1, '\1');
}

double TTan::Date() const {
    return UnpackDate(ScrambleText(date_, list_->Document().SecretMasterPassword()));
}

double TTan::Amount() const {
    return BytesToInt(ScrambleText(amount_, list_->Document().SecretMasterPassword())) / 100.0;
}

Bytes TTan::Currency() const {
    return ReadStored(currency_, list_->Document().SecretMasterPassword());
}

Bytes TTan::Description() const {
    return ReadStored(description_, list_->Document().SecretMasterPassword());
}

void TTan::SetTan(std::string_view text) {
    tan_ = StoreSized(text, list_->TanLength(), list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetBen(std::string_view text) {
    ben_ = StoreSized(text, list_->BenLength(), list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetUsed(bool used) {
    used_ = ScrambleText(Bytes(1, used ? '\1' : '\0'), list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetDate(double date) {
    date_ = ScrambleText(PackDate(date), list_->Document().SecretMasterPassword());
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
    amount_ = ScrambleText(IntToBytes(static_cast<std::int32_t>(hundredths)),
                           list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetCurrency(std::string_view text) {
    currency_ = StoreText(text.substr(0, std::min<std::size_t>(text.size(), kCurrencyWidth)),
                          kCurrencyWidth, list_->Document().SecretMasterPassword());
    Edited();
}

void TTan::SetDescription(std::string_view text) {
    description_ = StoreText(text, kTextWidth, list_->Document().SecretMasterPassword());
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
    try {
        edit();
    } catch (...) {
        done();
        throw;
    }
    done();
}

void TTan::Rekey(std::string_view newKey) {
    const TSecretBytes oldKey = list_->Document().SecretMasterPassword();
    tan_ = Rekeyed(tan_, oldKey, newKey);
    if (!ben_.empty()) {
        ben_ = Rekeyed(ben_, oldKey, newKey);
    }
    used_ = Rekeyed(used_, oldKey, newKey);
    description_ = Rekeyed(description_, oldKey, newKey);
    currency_ = Rekeyed(currency_, oldKey, newKey);
    amount_ = Rekeyed(amount_, oldKey, newKey);
    date_ = Rekeyed(date_, oldKey, newKey);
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
