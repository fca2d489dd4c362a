#include "ts_class.h"
#include "ts_class_fields.h"

namespace ts {

using detail::ReadStored;
using detail::Rekeyed;
using detail::StoreText;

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
    login_ = StoreText({}, kTextWidth, key);
    password_ = login_;
    description_ = login_;
    url_ = StoreText({}, kURLWidth, key);
    creationDate_ = ScrambleText(PackDate(0.0), key);
    expirationDate_ = creationDate_;
}

TSecret::TSecret(const TSecret& blank, TCopyOfBlank)
    : document_(blank.document_), login_(blank.login_), password_(blank.password_),
      description_(blank.description_), url_(blank.url_), creationDate_(blank.creationDate_),
      expirationDate_(blank.expirationDate_) {}

TSecret::~TSecret() {
    SecureWipe(login_);
    SecureWipe(password_);
    SecureWipe(description_);
    SecureWipe(remarks_);
    SecureWipe(url_);
}

Bytes TSecret::Login() const {
    return ReadStored(login_, document_->SecretMasterPassword());
}

Bytes TSecret::Password() const {
    return ReadStored(password_, document_->SecretMasterPassword());
}

Bytes TSecret::Description() const {
    return ReadStored(description_, document_->SecretMasterPassword());
}

Bytes TSecret::URL() const {
    return ReadStored(url_, document_->SecretMasterPassword());
}

Bytes TSecret::Remarks() const {
    if (remarks_.empty()) {
        return {};
    }
    return ReadStored(remarks_, document_->SecretMasterPassword());
}

double TSecret::CreationDate() const {
    return UnpackDate(ScrambleText(creationDate_, document_->SecretMasterPassword()));
}

double TSecret::ExpirationDate() const {
    return UnpackDate(ScrambleText(expirationDate_, document_->SecretMasterPassword()));
}

void TSecret::SetLogin(std::string_view text) {
    login_ = StoreText(text, kTextWidth, document_->SecretMasterPassword());
    document_->SecretEdited(*this, true);
}

void TSecret::SetPassword(std::string_view text) {
    password_ = StoreText(text, kTextWidth, document_->SecretMasterPassword());
    document_->SecretEdited(*this, true);
}

void TSecret::SetDescription(std::string_view text) {
    description_ = StoreText(text, kTextWidth, document_->SecretMasterPassword());
    document_->SecretEdited(*this, true);
}

void TSecret::SetURL(std::string_view text) {
    url_ = StoreText(text, kURLWidth, document_->SecretMasterPassword());
    document_->SecretEdited(*this, true);
}

void TSecret::SetRemarks(std::string_view text) {
    if (text.size() > kMaxRemarksLength) {
        throw ELimitExceeded(ELimitExceeded::TLimit::RemarksLength,
                             "Remarks of " + std::to_string(text.size()) +
                                 " characters are longer than the " +
                                 std::to_string(kMaxRemarksLength) + " a key can hold");
    }
    if (text.empty()) {
        SecureWipe(remarks_);
    } else {
        remarks_ = ScrambleText(text, document_->SecretMasterPassword());
    }
    document_->SecretEdited(*this, true);
}

void TSecret::SetCreationDate(double date) {
    creationDate_ = ScrambleText(PackDate(date), document_->SecretMasterPassword());
    document_->SecretEdited(*this, false);
}

void TSecret::SetExpirationDate(double date) {
    expirationDate_ = ScrambleText(PackDate(date), document_->SecretMasterPassword());
    document_->SecretEdited(*this, false);
}

void TSecret::SetCategory(int category) {
    detail::CheckByteValue(category, "Category number");
    category_ = static_cast<std::uint8_t>(category);
    document_->SecretEdited(*this, true);
}

void TSecret::SetIcon(int icon) {
    detail::CheckByteValue(icon, "Icon number");
    icon_ = static_cast<std::uint8_t>(icon);
    document_->SecretEdited(*this, false);
}

void TSecret::Assign(const TSecret* source) {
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
    login_ = Rekeyed(login_, oldKey, newKey);
    password_ = Rekeyed(password_, oldKey, newKey);
    description_ = Rekeyed(description_, oldKey, newKey);
    remarks_ = Rekeyed(remarks_, oldKey, newKey);
    creationDate_ = Rekeyed(creationDate_, oldKey, newKey);
    expirationDate_ = Rekeyed(expirationDate_, oldKey, newKey);
    url_ = Rekeyed(url_, oldKey, newKey);
}

void TSecret::LoadURL(std::string_view storedField) {
    if (storedField.size() >= static_cast<std::size_t>(kURLWidth)) {
        url_.assign(storedField);
        return;
    }
    const TSecretBytes key = document_->SecretMasterPassword();
    Bytes plain = ReadStored(storedField, key);
    url_ = StoreText(plain, kURLWidth, key);
    SecureWipe(plain);
}

} // namespace ts
