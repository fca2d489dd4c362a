// The document's side of the encrypted envelope: reading one with its password, sealing a
// protected document on saving.
#include "ts_class.h"
#include "ts_envelope.h"
#include "ts_file.h"

#include <utility>

namespace ts {

std::uint64_t KeyFileReadBound(std::string_view head) {
    return IsEnvelope(head) ? EnvelopeReadBound(head) : ClassicKeyFileReadBound(head);
}

void TSecretList::LoadFrom(Bytes&& data, const std::string& fileName,
                           const std::string_view* password) {
    if (std::string rescueCopy; IsInterruptedSave(data, &rescueCopy)) {
        throw EKeyFileRejected(EKeyFileRejected::TReason::InterruptedSave, 0, fileName,
                               std::move(rescueCopy));
    }
    if (!IsEnvelope(data)) {
        ReadFrom(ShareBytes(std::move(data)), fileName);
        if (password != nullptr) {
            Bytes typed = TrimTrailingBlanks(*password);
            Bytes expected = MasterPassword();
            const bool matches = typed == expected;
            SecureWipe(typed);
            SecureWipe(expected);
            if (!matches) {
                Clear();
                throw EWrongPassword(fileName, false);
            }
        }
        return;
    }
    if (password == nullptr) {
        throw EPasswordRequired(fileName);
    }

    const TEnvelopeHeader header = ReadEnvelopeHeader(data, fileName);
    // The master password of a document never ends in a blank, so the envelope was sealed
    // with the typed text without its trailing blanks.
    Bytes typed = TrimTrailingBlanks(*password);
    Bytes classic;
    try {
        classic = OpenEnvelope(data, typed, fileName, kMaxEnvelopeParameters, keyDerivation_);
        ReadFrom(ShareBytes(std::move(classic)), fileName);
    } catch (...) {
        SecureWipe(typed);
        SecureWipe(classic);
        throw;
    }
    Bytes expected = MasterPassword();
    const bool matches = typed == expected;
    SecureWipe(typed);
    SecureWipe(expected);
    if (!matches) {
        Clear();
        throw EEnvelopeRejected(EEnvelopeRejected::TReason::PasswordMismatch, fileName);
    }
    protected_ = true;
    envelopeParameters_ = header.Parameters;
}

void TSecretList::LoadFromFile(const std::string& fileName, std::string_view password) {
    InBulk([&] {
        Clear();
        LoadFrom(ReadWholeFile(fileName), fileName, &password);
    });
}

void TSecretList::LoadFromBytes(std::string_view data, std::string_view password) {
    InBulk([&] {
        Clear();
        LoadFrom(Bytes(data), {}, &password);
    });
}

void TSecretList::SetProtected(bool value) {
    if (protected_ != value) {
        protected_ = value;
        MarkChanged();
    }
}

void TSecretList::SetEnvelopeParameters(const TEnvelopeParameters& parameters) {
    if (!EnvelopeParametersWithin(parameters, kMinEnvelopeParameters, kMaxEnvelopeParameters)) {
        throw EKeyStoreError("Encryption parameters " + EnvelopeParametersText(parameters) +
                             " lie outside the bounds this program accepts");
    }
    if (envelopeParameters_ != parameters) {
        envelopeParameters_ = parameters;
        if (protected_) {
            MarkChanged();
        }
    }
}

Bytes TSecretList::Sealed(Bytes&& classic) {
    Bytes password = MasterPassword();
    try {
        Bytes envelope = SealEnvelope(classic, password, envelopeParameters_, keyDerivation_);
        SecureWipe(password);
        SecureWipe(classic);
        return envelope;
    } catch (...) {
        SecureWipe(password);
        SecureWipe(classic);
        throw;
    }
}

} // namespace ts
