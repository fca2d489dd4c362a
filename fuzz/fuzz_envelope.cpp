// The envelope reader on arbitrary bytes: the header checks, then the document's reading of an
// envelope with a fixed password. What opens must be a key file under that master password
// that seals and opens again to the same content.
#include "ts_class.h"
#include "ts_envelope.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The seeds are sealed with this password (fuzz/envelope_seedgen.cpp).
constexpr std::string_view kPassword = "Seed-Pw1";
// Headers within the reader's bounds may still ask for seconds of derivation; the fuzzer
// spends its time on the bytes instead. Above this the header is refused like any other.
constexpr ts::TEnvelopeParameters kBudget{4, 64};

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_envelope: %s\n", what);
        std::abort();
    }
}

bool Empty(const ts::TSecretList& document) {
    return document.Count() == 0 && document.TanLists().Count() == 0 &&
           document.Categories().empty() && !document.Protected();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ts::TEnvelopeHeader header;
    try {
        header = ts::ReadEnvelopeHeader(bytes, {}, kBudget);
    } catch (const ts::EKeyFileRejected&) {
        Require(!ts::IsEnvelope(bytes), "an envelope's magic taken for something else");
        return 0;
    } catch (const ts::EEnvelopeRejected&) {
        Require(ts::IsEnvelope(bytes), "bytes without the magic taken for an envelope");
        return 0;
    }
    Require(header.ContentLength + ts::kEnvelopeHeaderBytes + ts::kEnvelopeTagBytes == size,
            "the header's content length does not match the data");
    Require(header.Salt.size() == ts::kEnvelopeSaltBytes &&
                header.Nonce.size() == ts::kEnvelopeNonceBytes,
            "salt or nonce of the wrong size");

    ts::TSecretList document;
    try {
        document.LoadFromBytes(bytes);
        Require(false, "an envelope read without its password");
    } catch (const ts::EPasswordRequired&) {
    }
    Require(Empty(document), "a refused envelope left content behind");
    try {
        document.LoadFromBytes(bytes, kPassword);
    } catch (const ts::EWrongPassword& error) {
        Require(error.Envelope(), "an envelope reported as a classic file");
        Require(Empty(document), "a wrong password left content behind");
        return 0;
    } catch (const ts::EEnvelopeRejected& error) {
        Require(error.Reason() == ts::EEnvelopeRejected::TReason::PasswordMismatch,
                "a header accepted once and refused the second time");
        Require(Empty(document), "a mismatched master password left content behind");
        return 0;
    } catch (const ts::EKeyFileRejected&) {
        Require(Empty(document), "a rejected inner file left content behind");
        return 0;
    }
    Require(document.Protected(), "a document read from an envelope is not protected");
    Require(document.EnvelopeParameters() == header.Parameters, "the parameters changed");
    Require(document.MasterPassword() == kPassword, "another master password inside");
    Require(!document.Modified(), "a freshly read document is marked changed");

    ts::Bytes classic;
    try {
        document.SetProtected(false);
        classic = document.SaveToBytes();
        document.SetProtected(true);
        document.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
        const ts::Bytes sealed = document.SaveToBytes();
        ts::TSecretList reread;
        reread.LoadFromBytes(sealed, kPassword);
        reread.SetProtected(false);
        Require(reread.SaveToBytes() == classic, "sealing and opening changed the content");
    } catch (const ts::ELimitExceeded&) {
    }
    return 0;
}
