#include "ts_class.h"
#include "ts_class_fields.h"
#include "ts_file.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace ts {

namespace {

void CheckIndex(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        throw EListIndexError(index, static_cast<long long>(count));
    }
}

[[noreturn]] void ThrowCategoryLimit() {
    throw ELimitExceeded(ELimitExceeded::TLimit::Categories, "A key file holds at most " +
                                                                 std::to_string(kMaxCategories) +
                                                                 " categories");
}

[[noreturn]] void ThrowSecretLimit() {
    throw ELimitExceeded(ELimitExceeded::TLimit::Secrets,
                         "A key file holds at most " + std::to_string(kMaxSecrets) + " keys");
}

} // namespace

TSecretList::TSecretList()
    : tanLists_(std::make_unique<TTanListList>(*this)), observers_(detail::MakeObserverList()) {
    SetMasterPassword({});
    SetModified(false);
}

TSecretList::~TSecretList() {
    // The pads made from this document's password must not outlive it (an imported file's).
    ForgetScrambleKey(SecretMasterPassword());
    for (auto& name : categories_) {
        SecureWipe(name);
    }
    categories_.clear();
    tanLists_.reset();
    secrets_.clear();
    ForgetFileBytes();
}

void TSecretList::Clear() {
    InBulk([this] {
        secrets_.clear();
        for (auto& name : categories_) {
            SecureWipe(name);
        }
        categories_.clear();
        tanLists_->Clear();
        // Nothing lies in the file's bytes any more.
        fileRecords_ = 0;
        ForgetFileBytes();
        fileVersion_ = 0;
        truncation_ = {};
        protected_ = false;
        envelopeParameters_ = kDefaultEnvelopeParameters;
        SetMasterPassword({});
        // The pads derived from the closed file's password must not outlive it.
        ClearScrambleCache();
        SetModified(false);
    });
}

TSecret& TSecretList::Secrets(int index) {
    CheckIndex(index, secrets_.size());
    return *secrets_[static_cast<std::size_t>(index)];
}

const TSecret& TSecretList::Secrets(int index) const {
    CheckIndex(index, secrets_.size());
    return *secrets_[static_cast<std::size_t>(index)];
}

int TSecretList::AddSecret(std::unique_ptr<TSecret> secret) {
    if (!secret || &secret->Document() != this) {
        throw std::invalid_argument("AddSecret takes a key created for this document");
    }
    if (secrets_.size() >= static_cast<std::size_t>(kMaxSecrets)) {
        ThrowSecretLimit();
    }
    secrets_.push_back(std::move(secret));
    const int index = static_cast<int>(secrets_.size()) - 1;
    Notify(&TDocumentObserver::KeyAdded, index);
    MarkChanged();
    return index;
}

void TSecretList::DeleteSecret(int index) {
    CheckIndex(index, secrets_.size());
    secrets_.erase(secrets_.begin() + index);
    Notify(&TDocumentObserver::KeyRemoved, index);
    MarkChanged();
}

void TSecretList::SetModified(bool modified) {
    modified_ = modified;
    if (OnChange) {
        OnChange(*this);
    }
}

void TSecretList::MarkChanged() {
    if (loading_) {
        return;
    }
    if (bulk_ > 0) {
        // An import of thousands of keys would otherwise refresh every listener per field.
        modified_ = true;
        changedInBulk_ = true;
        return;
    }
    SetModified(true);
}

Bytes TSecretList::MasterPassword() const {
    return detail::ReadStored(masterPasswordField_, HeaderKey());
}

void TSecretList::SetMasterPassword(std::string_view password) {
    const TSecretBytes old = SecretMasterPassword();
    Bytes padded = PadText(password, kTextWidth);
    Bytes normalized = TrimTrailingBlanks(padded);
    SecureWipe(padded);
    for (auto& secret : secrets_) {
        secret->Rekey(normalized);
    }
    for (int i = 0; i < tanLists_->Count(); ++i) {
        tanLists_->Items(i).Rekey(normalized);
    }
    masterPasswordField_ = detail::StoreText(normalized, kTextWidth, HeaderKey());
    if (old.Get() != normalized) {
        ForgetScrambleKey(old);
    }
    SecureWipe(normalized);
    SetModified(true);
}

int TSecretList::AddCategory(std::string_view name) {
    if (categories_.size() >= static_cast<std::size_t>(kMaxCategories)) {
        ThrowCategoryLimit();
    }
    categories_.emplace_back(name);
    const int number = static_cast<int>(categories_.size());
    Notify(&TDocumentObserver::CategoryAdded, number);
    return number;
}

void TSecretList::RenameCategory(int number, std::string_view name) {
    if (number <= 0 || static_cast<std::size_t>(number) > categories_.size()) {
        return;
    }
    Bytes& stored = categories_[static_cast<std::size_t>(number) - 1];
    SecureWipe(stored);
    stored.assign(name.substr(0, static_cast<std::size_t>(kTextWidth)));
    Notify(&TDocumentObserver::CategoryRenamed, number);
}

void TSecretList::ScrambleCategories() {
    const TSecretBytes key = SecretMasterPassword();
    for (auto& name : categories_) {
        name = detail::StoreText(name, kTextWidth, key);
    }
}

void TSecretList::UnscrambleCategories() {
    const TSecretBytes key = SecretMasterPassword();
    for (auto& name : categories_) {
        name = detail::ReadStored(name, key);
    }
}

void TSecretList::DeleteCategory(int number, bool deleteKeys) {
    if (number <= 0 || static_cast<std::size_t>(number) > categories_.size()) {
        return;
    }
    std::vector<std::unique_ptr<TSecret>> kept;
    kept.reserve(secrets_.size());
    for (auto& secret : secrets_) {
        if (secret->category_ == number) {
            if (deleteKeys) {
                continue;
            }
            secret->category_ = 0;
        } else if (secret->category_ > number) {
            --secret->category_;
        }
        kept.push_back(std::move(secret));
    }
    secrets_ = std::move(kept);
    SecureWipe(categories_[static_cast<std::size_t>(number) - 1]);
    categories_.erase(categories_.begin() + (number - 1));
    Notify(&TDocumentObserver::CategoryRemoved, number);
    SetModified(true);
}

int TSecretList::CountInCategory(int number) const {
    if (number < 0) {
        return Count();
    }
    int count = 0;
    for (const auto& secret : secrets_) {
        if (secret->category_ == number) {
            ++count;
        }
    }
    return count;
}

std::vector<int> TSecretList::CountPerCategory() const {
    std::vector<int> counts(kMaxCategories + 1, 0);
    for (const auto& secret : secrets_) {
        ++counts[secret->category_];
    }
    return counts;
}

int TSecretList::IndexOfDescription(std::string_view text) const {
    for (std::size_t i = 0; i < secrets_.size(); ++i) {
        if (detail::SameText(TSecretBytes(secrets_[i]->Description()), text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TSecretList::MergeFrom(const TSecretList& other) {
    if (&other == this) {
        return;
    }
    // Descriptions (folded) to the first key that carries them, kept up to date as keys are
    // added; this is IndexOfDescription without a scan per key.
    std::unordered_map<Bytes, int> byDescription;
    for (std::size_t i = 0; i < secrets_.size(); ++i) {
        byDescription.emplace(detail::FoldCase(secrets_[i]->Description()), static_cast<int>(i));
    }
    std::vector<Bytes> otherDescriptions;
    otherDescriptions.reserve(other.secrets_.size());
    for (const auto& secret : other.secrets_) {
        otherDescriptions.push_back(secret->Description());
    }

    // Check the limits before anything changes, so a refused merge leaves no trace.
    {
        std::unordered_set<Bytes> seen;
        std::size_t newKeys = 0;
        for (const auto& description : otherDescriptions) {
            Bytes folded = detail::FoldCase(description);
            if (!byDescription.contains(folded) && seen.insert(folded).second) {
                ++newKeys;
            }
        }
        if (secrets_.size() + newKeys > static_cast<std::size_t>(kMaxSecrets)) {
            ThrowSecretLimit();
        }
        // The number each category name would get: the first equal name, or a new last one.
        std::unordered_map<Bytes, std::size_t> numbers;
        for (std::size_t i = 0; i < categories_.size(); ++i) {
            numbers.emplace(detail::FoldCase(categories_[i]), i + 1);
        }
        std::size_t nextNumber = categories_.size() + 1;
        for (const auto& secret : other.secrets_) {
            const int c = secret->category_;
            if (c == 0 || static_cast<std::size_t>(c) > other.categories_.size()) {
                continue;
            }
            auto [it, added] =
                numbers.emplace(detail::FoldCase(other.categories_[c - 1]), nextNumber);
            if (added) {
                ++nextNumber;
            }
            if (it->second > static_cast<std::size_t>(kMaxCategories)) {
                ThrowCategoryLimit();
            }
        }
    }

    // Views rebuild once afterwards rather than follow every key.
    InBulk([&] {
        for (std::size_t k = 0; k < other.secrets_.size(); ++k) {
            const TSecret& source = *other.secrets_[k];
            const Bytes folded = detail::FoldCase(otherDescriptions[k]);
            int index = -1;
            if (auto found = byDescription.find(folded); found != byDescription.end()) {
                index = found->second;
            } else {
                index = AddSecret(std::make_unique<TSecret>(*this));
                byDescription.emplace(folded, index);
            }
            TSecret& target = Secrets(index);
            target.Assign(&source);

            const int c = source.category_;
            if (c == 0 || static_cast<std::size_t>(c) > other.categories_.size()) {
                target.SetCategory(0);
                continue;
            }
            const Bytes& name = other.categories_[static_cast<std::size_t>(c) - 1];
            int number = 0;
            for (std::size_t i = 0; i < categories_.size(); ++i) {
                if (detail::SameText(categories_[i], name)) {
                    number = static_cast<int>(i) + 1;
                    break;
                }
            }
            if (number == 0) {
                categories_.push_back(name);
                number = static_cast<int>(categories_.size());
            }
            target.SetCategory(number);
        }
    });
}

} // namespace ts
