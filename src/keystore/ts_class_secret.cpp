#include "ts_class.h"
#include "ts_class_fields.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ts {

using detail::ReadStored;

namespace {

Bytes& HeaderKeyStorage() {
    static Bytes key(kDefaultHeaderKey);
    return key;
}

} // namespace

void SetHeaderKey(std::string_view key) {
    if (key.size() != kHeaderKeyLength) {
        throw EKeyStoreError("The header key must be exactly " + std::to_string(kHeaderKeyLength) +
                             " characters long, not " + std::to_string(key.size()));
    }
    HeaderKeyStorage().assign(key);
}

const Bytes& HeaderKey() {
    return HeaderKeyStorage();
}

TSecret::TSecret(TSecretList& document) : document_(&document) {
    const TSecretBytes key = document.SecretMasterPassword();
    Bytes record(kFixedRecordSize, ' ');
    record[kCategoryOffset] = '\0';
    record[kCategoryOffset + 1] = '\0';
    SetOwnRecord(record);
    Store(kDescriptionOffset, Stored(kDescriptionOffset, kTextWidth), key);
    Store(kLoginOffset, Stored(kLoginOffset, kTextWidth), key);
    Store(kPasswordOffset, Stored(kPasswordOffset, kTextWidth), key);
    Store(kRemarksLengthOffset, WordToBytes(0), key);
    Store(kURLOffset, Stored(kURLOffset, kURLWidth), key);
    const Bytes noDate = PackDate(0.0);
    Store(kCreationOffset, noDate, key);
    Store(kExpirationOffset, noDate, key);
}

TSecret::TSecret(TSecretList& document, TForReader) : document_(&document) {}

TSecret::~TSecret() {
    DropRecord();
}

void TSecret::DropRecord() noexcept {
    if (own_) {
        SecureWipe(own_.get(), size_);
        own_.reset();
    } else if (record_ != nullptr) {
        document_->ReleaseFileRecord();
    }
    record_ = nullptr;
    size_ = 0;
}

char* TSecret::OwnRecord() {
    if (!own_) {
        SetOwnRecord(Record());
    }
    return own_.get();
}

void TSecret::SetOwnRecord(std::string_view record) {
    auto copy = std::make_unique_for_overwrite<char[]>(record.size());
    std::copy(record.begin(), record.end(), copy.get());
    DropRecord();
    own_ = std::move(copy);
    record_ = own_.get();
    size_ = static_cast<std::uint32_t>(record.size());
}

void TSecret::Store(std::size_t offset, std::string_view plain, std::string_view key) {
    ScrambleInto(plain, key, OwnRecord() + offset);
}

void TSecret::SetText(std::size_t offset, int width, std::string_view text) {
    Bytes padded = PadText(text, width);
    Store(offset, padded, document_->SecretMasterPassword());
    SecureWipe(padded);
    Edited(true);
}

void TSecret::StoreRemarks(std::string_view stored, std::string_view key) {
    const std::string_view old = Record();
    const std::size_t oldRemarks = RemarksLength();
    Bytes record;
    record.reserve(kFixedRecordSize + stored.size());
    record.append(old.substr(0, kRemarksOffset));
    record.append(stored);
    record.append(old.substr(kRemarksOffset + oldRemarks));
    SetOwnRecord(record);
    SecureWipe(record);
    Store(kRemarksLengthOffset, WordToBytes(static_cast<std::uint16_t>(stored.size())), key);
}

Bytes TSecret::Login() const {
    return ReadStored(Stored(kLoginOffset, kTextWidth), document_->SecretMasterPassword());
}

Bytes TSecret::Password() const {
    return ReadStored(Stored(kPasswordOffset, kTextWidth), document_->SecretMasterPassword());
}

Bytes TSecret::Description() const {
    return ReadStored(Stored(kDescriptionOffset, kTextWidth), document_->SecretMasterPassword());
}

Bytes TSecret::URL() const {
    return ReadStored(Stored(kURLOffset + RemarksLength(), kURLWidth),
                      document_->SecretMasterPassword());
}

Bytes TSecret::Remarks() const {
    if (RemarksLength() == 0) {
        return {};
    }
    return ReadStored(Stored(kRemarksOffset, RemarksLength()), document_->SecretMasterPassword());
}

double TSecret::CreationDate() const {
    return UnpackDate(ScrambleText(Stored(kCreationOffset + RemarksLength(), 3),
                                   document_->SecretMasterPassword()));
}

double TSecret::ExpirationDate() const {
    return UnpackDate(ScrambleText(Stored(kExpirationOffset + RemarksLength(), 3),
                                   document_->SecretMasterPassword()));
}

void TSecret::ReadText(TTextField field, std::string_view key, Bytes& out) const {
    std::size_t offset = kDescriptionOffset;
    std::size_t width = kTextWidth;
    switch (field) {
    case TTextField::Description:
        break;
    case TTextField::Login:
        offset = kLoginOffset;
        break;
    case TTextField::Password:
        offset = kPasswordOffset;
        break;
    case TTextField::URL:
        offset = kURLOffset + RemarksLength();
        width = kURLWidth;
        break;
    }
    if (out.capacity() < width) {
        // A smaller buffer would be given up unwiped when it grows.
        SecureWipe(out);
        out.reserve(kURLWidth);
    }
    out.resize(width);
    ScrambleInto(Stored(offset, width), key, out.data());
    std::size_t end = width;
    while (end > 0 && out[end - 1] == ' ') {
        --end;
    }
    out.resize(end);
}

void TSecret::SetLogin(std::string_view text) {
    SetText(kLoginOffset, kTextWidth, text);
}

void TSecret::SetPassword(std::string_view text) {
    SetText(kPasswordOffset, kTextWidth, text);
}

void TSecret::SetDescription(std::string_view text) {
    SetText(kDescriptionOffset, kTextWidth, text);
}

void TSecret::SetURL(std::string_view text) {
    SetText(kURLOffset + RemarksLength(), kURLWidth, text);
}

void TSecret::SetRemarks(std::string_view text) {
    if (text.size() > kMaxRemarksLength) {
        throw ELimitExceeded(ELimitExceeded::TLimit::RemarksLength,
                             "Remarks of " + std::to_string(text.size()) +
                                 " characters are longer than the " +
                                 std::to_string(kMaxRemarksLength) + " a key can hold");
    }
    const TSecretBytes key = document_->SecretMasterPassword();
    Bytes stored = ScrambleText(text, key);
    StoreRemarks(stored, key);
    SecureWipe(stored);
    Edited(true);
}

void TSecret::SetCreationDate(double date) {
    Store(kCreationOffset + RemarksLength(), PackDate(date), document_->SecretMasterPassword());
    Edited(false);
}

void TSecret::SetExpirationDate(double date) {
    Store(kExpirationOffset + RemarksLength(), PackDate(date), document_->SecretMasterPassword());
    Edited(false);
}

void TSecret::SetCategory(int category) {
    detail::CheckByteValue(category, "Category number");
    category_ = static_cast<std::uint8_t>(category);
    Edited(true);
}

void TSecret::SetIcon(int icon) {
    detail::CheckByteValue(icon, "Icon number");
    icon_ = static_cast<std::uint8_t>(icon);
    Edited(false);
}

void TSecret::Edited(bool mark) {
    if (changing_ == 0) {
        document_->SecretEdited(*this, mark);
    } else if (mark) {
        pending_ = TPending::Marked;
    } else if (pending_ == TPending::None) {
        pending_ = TPending::Edited;
    }
}

void TSecret::Change(const std::function<void()>& edit) {
    if (changing_ == std::numeric_limits<decltype(changing_)>::max()) {
        throw std::logic_error("Changes of a key nest too deep");
    }
    const auto done = [this] {
        if (--changing_ == 0) {
            const TPending pending = std::exchange(pending_, TPending::None);
            if (pending != TPending::None) {
                document_->SecretEdited(*this, pending == TPending::Marked);
            }
        }
    };
    ++changing_;
    detail::RunThenFinish(edit, done);
}

void TSecret::Assign(const TSecret* source) {
    Change([this, source] { AssignFields(source); });
}

void TSecret::AssignFields(const TSecret* source) {
    if (source == nullptr) {
        SetLogin({});
        SetPassword({});
        SetDescription({});
        SetRemarks({});
        SetURL({});
        SetIcon(0);
        SetCreationDate(0.0);
        SetExpirationDate(0.0);
        return;
    }
    // Read everything first: source may be this very key.
    const TSecretBytes login(source->Login());
    const TSecretBytes password(source->Password());
    const TSecretBytes description(source->Description());
    const TSecretBytes remarks(source->Remarks());
    const TSecretBytes url(source->URL());
    const int icon = source->Icon();
    const double created = source->CreationDate();
    const double expires = source->ExpirationDate();
    SetLogin(login);
    SetPassword(password);
    SetDescription(description);
    SetRemarks(remarks);
    SetURL(url);
    SetIcon(icon);
    SetCreationDate(created);
    SetExpirationDate(expires);
}

void TSecret::Rekey(std::string_view newKey) {
    const TSecretBytes oldKey = document_->SecretMasterPassword();
    const std::size_t remarks = RemarksLength();
    const std::size_t fields[][2] = {
        {kDescriptionOffset, kTextWidth}, {kLoginOffset, kTextWidth},
        {kPasswordOffset, kTextWidth},    {kRemarksLengthOffset, 2},
        {kRemarksOffset, remarks},        {kURLOffset + remarks, kURLWidth},
        {kCreationOffset + remarks, 3},   {kExpirationOffset + remarks, 3}};
    char* record = OwnRecord();
    for (const auto& [offset, width] : fields) {
        char* field = record + offset;
        ScrambleInto({field, width}, oldKey, field);
        ScrambleInto({field, width}, newKey, field);
    }
}

void TSecret::LoadURL(std::string_view storedField) {
    const std::size_t offset = kURLOffset + RemarksLength();
    if (storedField.size() >= static_cast<std::size_t>(kURLWidth)) {
        std::copy_n(storedField.begin(), kURLWidth, OwnRecord() + offset);
        return;
    }
    const TSecretBytes key = document_->SecretMasterPassword();
    Bytes plain = ReadStored(storedField, key);
    Bytes padded = PadText(plain, kURLWidth);
    Store(offset, padded, key);
    SecureWipe(plain);
    SecureWipe(padded);
}

} // namespace ts
