#include "ts_envelope.h"

#include "ts_errors.h"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <new>

namespace ts {

namespace {

static_assert(kEnvelopeSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kEnvelopeNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kEnvelopeTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kEnvelopeKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kEnvelopeHeaderBytes ==
              kEnvelopeMagic.size() + 2 + 4 + 4 + 8 + kEnvelopeSaltBytes + kEnvelopeNonceBytes);
static_assert(kMinEnvelopeParameters.OpsLimit >= crypto_pwhash_argon2id_OPSLIMIT_MIN);
static_assert(kMinEnvelopeParameters.MemLimitKiB * 1024ull >= crypto_pwhash_argon2id_MEMLIMIT_MIN);

constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kOpsAt = 10;
constexpr std::size_t kMemAt = 14;
constexpr std::size_t kLengthAt = 18;
constexpr std::size_t kSaltAt = 26;
constexpr std::size_t kNonceAt = 42;

void InitSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw EKeyStoreError("The cryptography library could not be initialised");
    }
}

std::uint64_t ReadLittleEndian(std::string_view data, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i > 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + i - 1]);
    }
    return value;
}

void AppendLittleEndian(Bytes& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

const unsigned char* Unsigned(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

std::string MemoryText(std::uint32_t kiB) {
    if (kiB % 1024 == 0) {
        return std::to_string(kiB / 1024) + " MiB";
    }
    return std::to_string(kiB) + " KiB";
}

// The classic content with its padding: at least one byte more, up to the next multiple of
// the block.
std::size_t PaddedLength(std::size_t classicLength) {
    return (classicLength / kEnvelopePaddingBlock + 1) * kEnvelopePaddingBlock;
}

} // namespace

bool EnvelopeParametersWithin(const TEnvelopeParameters& parameters, const TEnvelopeParameters& min,
                              const TEnvelopeParameters& max) {
    return parameters.OpsLimit >= min.OpsLimit && parameters.OpsLimit <= max.OpsLimit &&
           parameters.MemLimitKiB >= min.MemLimitKiB && parameters.MemLimitKiB <= max.MemLimitKiB;
}

std::string EnvelopeParametersText(const TEnvelopeParameters& parameters) {
    std::string text = "Argon2id, " + std::to_string(parameters.OpsLimit) +
                       (parameters.OpsLimit == 1 ? " pass, " : " passes, ");
    return text + MemoryText(parameters.MemLimitKiB);
}

std::string EnvelopeBoundsText(const TEnvelopeParameters& most) {
    return std::to_string(kMinEnvelopeParameters.OpsLimit) + " to " +
           std::to_string(most.OpsLimit) + " passes and " +
           MemoryText(kMinEnvelopeParameters.MemLimitKiB) + " to " + MemoryText(most.MemLimitKiB);
}

bool IsEnvelope(std::string_view data) {
    return data.substr(0, kEnvelopeMagic.size()) == kEnvelopeMagic;
}

std::uint64_t EnvelopeReadBound(std::string_view head) {
    if (!IsEnvelope(head) || head.size() < kEnvelopeHeaderBytes) {
        return head.size();
    }
    const std::uint64_t length = ReadLittleEndian(head, kLengthAt, 8);
    // One byte past the announced end, so that bytes after it are seen and refused.
    constexpr std::uint64_t kAround = kEnvelopeHeaderBytes + kEnvelopeTagBytes + 1;
    return length > std::numeric_limits<std::uint64_t>::max() - kAround ? length : length + kAround;
}

TEnvelopeHeader ReadEnvelopeHeader(std::string_view data, const std::string& fileName,
                                   const TEnvelopeParameters& most) {
    using TReason = EEnvelopeRejected::TReason;
    if (!IsEnvelope(data)) {
        throw EKeyFileRejected(EKeyFileRejected::TReason::NotAKeyFile, 0, fileName);
    }
    if (data.size() < kEnvelopeHeaderBytes) {
        throw EEnvelopeRejected(TReason::TruncatedHeader, fileName);
    }
    TEnvelopeHeader header;
    header.Version = static_cast<std::uint16_t>(ReadLittleEndian(data, kVersionAt, 2));
    if (header.Version != kEnvelopeVersion && header.Version != kEnvelopeVersionUnpadded) {
        throw EEnvelopeRejected(TReason::UnknownVersion, fileName,
                                "version " + std::to_string(header.Version));
    }
    header.Parameters.OpsLimit = static_cast<std::uint32_t>(ReadLittleEndian(data, kOpsAt, 4));
    header.Parameters.MemLimitKiB = static_cast<std::uint32_t>(ReadLittleEndian(data, kMemAt, 4));
    if (!EnvelopeParametersWithin(header.Parameters, kMinEnvelopeParameters, most)) {
        throw EEnvelopeRejected(TReason::BadParameters, fileName,
                                EnvelopeParametersText(header.Parameters) +
                                    "; this program accepts " + EnvelopeBoundsText(most));
    }
    header.ContentLength = ReadLittleEndian(data, kLengthAt, 8);
    if (header.Version == kEnvelopeVersion &&
        (header.ContentLength == 0 || header.ContentLength % kEnvelopePaddingBlock != 0)) {
        throw EEnvelopeRejected(TReason::BadPadding, fileName,
                                "content of " + std::to_string(header.ContentLength) + " bytes");
    }
    const std::uint64_t present = data.size() - kEnvelopeHeaderBytes;
    if (header.ContentLength > present || present - header.ContentLength < kEnvelopeTagBytes) {
        throw EEnvelopeRejected(TReason::TruncatedContent, fileName);
    }
    if (present - header.ContentLength > kEnvelopeTagBytes) {
        throw EEnvelopeRejected(TReason::TrailingBytes, fileName);
    }
    header.Salt.assign(data.substr(kSaltAt, kEnvelopeSaltBytes));
    header.Nonce.assign(data.substr(kNonceAt, kEnvelopeNonceBytes));
    return header;
}

void DeriveEnvelopeKey(std::string_view password, const TEnvelopeHeader& header,
                       TEnvelopeKey& key) {
    InitSodium();
    if (header.Salt.size() != kEnvelopeSaltBytes ||
        !EnvelopeParametersWithin(header.Parameters, kMinEnvelopeParameters,
                                  kMaxEnvelopeParameters)) {
        throw EKeyStoreError("Key derivation with parameters outside the allowed bounds");
    }
    if (crypto_pwhash(key.data(), key.size(), password.data(), password.size(),
                      Unsigned(header.Salt), header.Parameters.OpsLimit,
                      static_cast<std::size_t>(header.Parameters.MemLimitKiB) * 1024u,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        sodium_memzero(key.data(), key.size());
        // Within the bounds, the only failure left is memory.
        throw std::bad_alloc();
    }
}

Bytes OpenEnvelopeWithKey(std::string_view envelope, const TEnvelopeKey& key,
                          const std::string& fileName) {
    InitSodium();
    const TEnvelopeHeader header = ReadEnvelopeHeader(envelope, fileName);
    const std::string_view sealed = envelope.substr(kEnvelopeHeaderBytes);
    Bytes classic(static_cast<std::size_t>(header.ContentLength), '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(classic.data()), &length, nullptr, Unsigned(sealed),
            sealed.size(), Unsigned(envelope), kEnvelopeHeaderBytes, Unsigned(header.Nonce),
            key.data()) != 0) {
        SecureWipe(classic);
        throw EWrongPassword(fileName, true);
    }
    if (header.Version == kEnvelopeVersion) {
        // Authentic content that does not end in its padding was written wrongly; nothing of
        // it is trusted.
        std::size_t unpadded = 0;
        if (sodium_unpad(&unpadded, reinterpret_cast<const unsigned char*>(classic.data()),
                         classic.size(), kEnvelopePaddingBlock) != 0) {
            SecureWipe(classic);
            throw EEnvelopeRejected(EEnvelopeRejected::TReason::BadPadding, fileName);
        }
        // What is cut off is padding, no secret.
        classic.resize(unpadded);
    }
    return classic;
}

// The caller's derivation where it gives one (off the window's thread), else the plain one; a
// key half derived when it fails is wiped.
static void DeriveKeyWith(const TKeyDerivation& derive, std::string_view password,
                          const TEnvelopeHeader& header, TEnvelopeKey& key) {
    try {
        if (derive) {
            derive(password, header, key);
        } else {
            DeriveEnvelopeKey(password, header, key);
        }
    } catch (...) {
        sodium_memzero(key.data(), key.size());
        throw;
    }
}

Bytes OpenEnvelope(std::string_view envelope, std::string_view password,
                   const std::string& fileName, const TEnvelopeParameters& most,
                   const TKeyDerivation& derive) {
    const TEnvelopeHeader header = ReadEnvelopeHeader(envelope, fileName, most);
    TEnvelopeKey key{};
    DeriveKeyWith(derive, password, header, key);
    try {
        Bytes classic = OpenEnvelopeWithKey(envelope, key, fileName);
        sodium_memzero(key.data(), key.size());
        return classic;
    } catch (...) {
        sodium_memzero(key.data(), key.size());
        throw;
    }
}

Bytes SealEnvelope(std::string_view classic, std::string_view password,
                   const TEnvelopeParameters& parameters, const TKeyDerivation& derive) {
    InitSodium();
    if (!EnvelopeParametersWithin(parameters, kMinEnvelopeParameters, kMaxEnvelopeParameters)) {
        throw EKeyStoreError("Encryption parameters " + EnvelopeParametersText(parameters) +
                             " lie outside what this program accepts: " + EnvelopeBoundsText());
    }
    if (password.empty()) {
        throw EEmptyMasterPassword();
    }
    const std::size_t padded = PaddedLength(classic.size());
    TEnvelopeHeader header;
    header.Version = kEnvelopeVersion;
    header.Parameters = parameters;
    header.ContentLength = padded;
    header.Salt.resize(kEnvelopeSaltBytes);
    header.Nonce.resize(kEnvelopeNonceBytes);
    randombytes_buf(header.Salt.data(), header.Salt.size());
    randombytes_buf(header.Nonce.data(), header.Nonce.size());

    Bytes envelope;
    envelope.reserve(kEnvelopeHeaderBytes + padded + kEnvelopeTagBytes);
    envelope += kEnvelopeMagic;
    AppendLittleEndian(envelope, header.Version, 2);
    AppendLittleEndian(envelope, parameters.OpsLimit, 4);
    AppendLittleEndian(envelope, parameters.MemLimitKiB, 4);
    AppendLittleEndian(envelope, header.ContentLength, 8);
    envelope += header.Salt;
    envelope += header.Nonce;

    // Derived before the content is copied in: should it fail, no clear copy is left behind.
    TEnvelopeKey key{};
    DeriveKeyWith(derive, password, header, key);
    // Padded and encrypted in place, so that the clear content exists only where it came from.
    envelope.resize(kEnvelopeHeaderBytes + padded + kEnvelopeTagBytes);
    auto* out = reinterpret_cast<unsigned char*>(envelope.data());
    unsigned char* content = out + kEnvelopeHeaderBytes;
    std::copy(classic.begin(), classic.end(), content);
    std::size_t paddedLength = 0;
    sodium_pad(&paddedLength, content, classic.size(), kEnvelopePaddingBlock, padded);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(content, &length, content, padded, out,
                                               kEnvelopeHeaderBytes, nullptr,
                                               Unsigned(header.Nonce), key.data());
    sodium_memzero(key.data(), key.size());
    return envelope;
}

} // namespace ts
