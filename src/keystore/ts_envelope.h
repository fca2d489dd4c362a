// The encrypted envelope: a complete classic key file, encrypted and authenticated under a key
// derived from the master password, for files that must stay secret from anyone who knows the
// header key. Argon2id derives the key, XChaCha20-Poly1305 seals the content; both come from
// libsodium.
//
// Layout (numbers little-endian):
//
//   offset  width  field
//        0      8  magic "TVLENVLP" (a classic key file begins with "SEC")
//        8      2  envelope format version (2; version 1 is still read)
//       10      4  Argon2id passes (ops limit)
//       14      4  Argon2id memory in KiB
//       18      8  n, the length of the sealed content
//       26     16  salt
//       42     24  nonce
//       66      n  the sealed content, encrypted, then its 16-byte authentication tag
//
// The 66 header bytes are the associated data of the cipher, so a change to any of them is
// found as surely as a change to the content.
//
// Version 2 seals the classic content padded to a multiple of 64 KiB (ISO/IEC 7816-4: one byte
// 0x80, then zeros), so that neither the header nor the file's size tells how many keys it
// holds. Version 1 sealed the classic content as it is, n being its exact length.
#pragma once

#include "ts_util.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ts {

inline constexpr std::string_view kEnvelopeMagic = "TVLENVLP";
inline constexpr std::uint16_t kEnvelopeVersion = 2;
// The first version, without padding: read, never written.
inline constexpr std::uint16_t kEnvelopeVersionUnpadded = 1;
inline constexpr std::size_t kEnvelopePaddingBlock = 64 * 1024;
inline constexpr std::size_t kEnvelopeSaltBytes = 16;
inline constexpr std::size_t kEnvelopeNonceBytes = 24;
inline constexpr std::size_t kEnvelopeHeaderBytes = 66;
inline constexpr std::size_t kEnvelopeTagBytes = 16;
inline constexpr std::size_t kEnvelopeKeyBytes = 32;

// The cost of deriving the key: what an attacker pays for every password guessed.
struct TEnvelopeParameters {
    std::uint32_t OpsLimit = 0;
    std::uint32_t MemLimitKiB = 0;

    bool operator==(const TEnvelopeParameters&) const = default;
};

// About half a second and 256 MiB on a current desktop: libsodium's "moderate" pair.
inline constexpr TEnvelopeParameters kDefaultEnvelopeParameters{3, 256 * 1024};
// libsodium's smallest Argon2id cost; only tests and fuzzing have a use for it.
inline constexpr TEnvelopeParameters kMinEnvelopeParameters{1, 8};
// A file asking for more is refused before any derivation: a crafted header must not make us
// allocate gigabytes or spin for minutes. Room for the defaults to grow eightfold.
inline constexpr TEnvelopeParameters kMaxEnvelopeParameters{16, 2 * 1024 * 1024};

// Whether each value lies within min..max.
bool EnvelopeParametersWithin(const TEnvelopeParameters& parameters, const TEnvelopeParameters& min,
                              const TEnvelopeParameters& max);

// "1 to 16 passes and 8 KiB to 2048 MiB": what this program accepts up to most, for messages.
std::string EnvelopeBoundsText(const TEnvelopeParameters& most = kMaxEnvelopeParameters);

struct TEnvelopeHeader {
    std::uint16_t Version = 0;
    TEnvelopeParameters Parameters;
    std::uint64_t ContentLength = 0;
    Bytes Salt;
    Bytes Nonce;
};

// The data begins with the envelope's magic (it may still be malformed beyond it).
bool IsEnvelope(std::string_view data);

// The header of an envelope, checked without the password: the magic, a known version,
// parameters within kMin..most, and exactly as many bytes after it as it announces. Data
// without the magic raises EKeyFileRejected, anything else EEnvelopeRejected naming fileName
// (may be empty).
TEnvelopeHeader ReadEnvelopeHeader(std::string_view data, const std::string& fileName = {},
                                   const TEnvelopeParameters& most = kMaxEnvelopeParameters);

// How many bytes of a file that begins with head are worth reading: the header's announced
// content with its tag and one byte more (to see what follows it); head.size() when head is
// no envelope or ends inside the header.
std::uint64_t EnvelopeReadBound(std::string_view head);

using TEnvelopeKey = std::array<unsigned char, kEnvelopeKeyBytes>;

// The key for the header's salt and parameters. The caller wipes it (SecureWipe).
void DeriveEnvelopeKey(std::string_view password, const TEnvelopeHeader& header, TEnvelopeKey& key);

// Runs the derivation, for opening and for sealing: DeriveEnvelopeKey, or a caller's way of
// running it (a window runs it off its event loop, since the cost is meant to be felt). It may
// throw what DeriveEnvelopeKey throws.
using TKeyDerivation = std::function<void(std::string_view password, const TEnvelopeHeader& header,
                                          TEnvelopeKey& key)>;

// The classic content of an envelope. A malformed header is refused (EEnvelopeRejected) before
// the key is derived; a wrong password or any altered byte raises EWrongPassword, and nothing
// of the content is returned.
Bytes OpenEnvelope(std::string_view envelope, std::string_view password,
                   const std::string& fileName = {},
                   const TEnvelopeParameters& most = kMaxEnvelopeParameters,
                   const TKeyDerivation& derive = {});
// The same with a key already derived from the header.
Bytes OpenEnvelopeWithKey(std::string_view envelope, const TEnvelopeKey& key,
                          const std::string& fileName = {});

// An envelope around classic with a fresh random salt and nonce; derive runs the key
// derivation as for OpenEnvelope. Parameters outside kMin..kMax are refused (EKeyStoreError),
// and so is an empty password (EEmptyMasterPassword): it would encrypt under a key anyone can
// derive.
Bytes SealEnvelope(std::string_view classic, std::string_view password,
                   const TEnvelopeParameters& parameters = kDefaultEnvelopeParameters,
                   const TKeyDerivation& derive = {});

// "Argon2id, 3 passes, 256 MiB" for messages and tvlcli info.
std::string EnvelopeParametersText(const TEnvelopeParameters& parameters);

} // namespace ts
