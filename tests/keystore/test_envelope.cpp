// The encrypted envelope around a classic key file: its layout, opening and sealing, and the
// document that is read from and saved as one.
#include "key_file_builder.h"
#include "temp_files.h"
#include "ts_class.h"
#include "ts_envelope.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using fixture::Bytes;
using ts::EEnvelopeRejected;
using ts::TEnvelopeParameters;
using ts::TSecretList;

namespace {

const TEnvelopeParameters kFast = ts::kMinEnvelopeParameters;

// Writes an envelope byte by byte after the layout table, with libsodium directly, so that a
// fixture states the format rather than what the sealer happens to do.
struct EnvelopeFixture {
    static constexpr std::size_t kBlock = 64 * 1024;
    Bytes magic = "TVLENVLP";
    std::uint16_t version = 2;
    // Version 2 seals the content padded to the next multiple of kBlock: 0x80, then zeros;
    // a fixture may give other padding instead.
    std::optional<Bytes> padding;
    std::uint32_t ops = kFast.OpsLimit;
    std::uint32_t memKiB = kFast.MemLimitKiB;
    std::optional<std::uint64_t> contentLength;
    Bytes salt = Bytes(16, 'S');
    Bytes nonce = Bytes(24, 'N');

    static Bytes LittleEndian(std::uint64_t value, int width) {
        Bytes out;
        for (int i = 0; i < width; ++i) {
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return out;
    }

    Bytes Header(std::size_t classicSize) const {
        return magic + LittleEndian(version, 2) + LittleEndian(ops, 4) + LittleEndian(memKiB, 4) +
               LittleEndian(contentLength.value_or(classicSize), 8) + salt + nonce;
    }

    Bytes Sealed(const Bytes& classic) const {
        if (version != 2) {
            return classic;
        }
        if (padding) {
            return classic + *padding;
        }
        const std::size_t padded = (classic.size() / kBlock + 1) * kBlock;
        return classic + '\x80' + Bytes(padded - classic.size() - 1, '\0');
    }

    Bytes Build(const Bytes& content, const Bytes& password) const {
        EXPECT_GE(sodium_init(), 0);
        const Bytes classic = Sealed(content);
        const Bytes header = Header(classic.size());
        unsigned char key[32];
        EXPECT_EQ(crypto_pwhash(key, sizeof key, password.data(), password.size(),
                                reinterpret_cast<const unsigned char*>(salt.data()), ops,
                                std::size_t{memKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13),
                  0);
        Bytes sealed(classic.size() + 16, '\0');
        unsigned long long length = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(
            reinterpret_cast<unsigned char*>(sealed.data()), &length,
            reinterpret_cast<const unsigned char*>(classic.data()), classic.size(),
            reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr,
            reinterpret_cast<const unsigned char*>(nonce.data()), key);
        return header + sealed;
    }
};

// A document with what a key file can hold beyond ASCII: umlauts and the euro sign (0x80 in
// Windows-1252), remarks over several lines, categories and TAN lists with used TANs.
fixture::KeyFile RichFile(const Bytes& password) {
    fixture::KeyFile file;
    file.password = password;
    file.categories = {"B\xE4nke", "Gesch\xE4"
                                   "ft \x80"};
    fixture::Key bank;
    bank.description = "Sparkasse M\xFCnchen";
    bank.login = "k\xF6nig";
    bank.password = "\x80uro-\xDF"
                    "1";
    bank.remarks = "Zeile 1\r\nZeile 2: \xC4\xD6\xDC";
    bank.url = "https://bank.example/login";
    bank.category = 1;
    bank.icon = 3;
    bank.created = fixture::Packed(2024, 6, 15);
    bank.expires = fixture::Packed(2027, 1, 31);
    fixture::Key mail;
    mail.description = "Mail";
    mail.category = 2;
    file.keys = {bank, mail};
    fixture::TanList giro;
    giro.name = "Giro \x80";
    giro.tanLength = 6;
    giro.benLength = 2;
    fixture::Tan spent;
    spent.tan = "123456";
    spent.ben = "AB";
    spent.used = true;
    spent.date = fixture::Packed(2024, 7, 1);
    spent.hundredths = 123456;
    spent.currency = "EUR";
    spent.description = "\xDC"
                        "berweisung";
    fixture::Tan fresh;
    fresh.tan = "654321";
    fresh.ben = "CD";
    giro.tans = {spent, fresh};
    fixture::TanList empty;
    empty.name = "Leer";
    empty.tanLength = 4;
    file.tanLists = {giro, empty};
    return file;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void ExpectEmpty(const TSecretList& document) {
    EXPECT_EQ(document.Count(), 0);
    EXPECT_EQ(document.TanLists().Count(), 0);
    EXPECT_TRUE(document.Categories().empty());
    EXPECT_EQ(document.MasterPassword(), "");
    EXPECT_FALSE(document.Protected());
}

// The classic bytes a document saves unprotected: equal bytes mean equal content.
Bytes ClassicBytes(TSecretList& document) {
    const bool wasProtected = document.Protected();
    document.SetProtected(false);
    Bytes bytes = document.SaveToBytes();
    document.SetProtected(wasProtected);
    return bytes;
}

TEST(Envelope, OpensTheLayoutAndSealsIt) {
    const Bytes classic = RichFile("Pw \x80").Build();
    const EnvelopeFixture fixture;
    EXPECT_EQ(ts::OpenEnvelope(fixture.Build(classic, "Pw \x80"), "Pw \x80"), classic);

    const Bytes sealed = ts::SealEnvelope(classic, "Pw \x80", kFast);
    EnvelopeFixture same;
    same.salt = sealed.substr(26, 16);
    same.nonce = sealed.substr(42, 24);
    EXPECT_EQ(sealed, same.Build(classic, "Pw \x80"));

    // Envelopes written before the padding still open.
    EnvelopeFixture unpadded;
    unpadded.version = 1;
    EXPECT_EQ(ts::OpenEnvelope(unpadded.Build(classic, "Pw \x80"), "Pw \x80"), classic);
    TSecretList document;
    document.LoadFromBytes(unpadded.Build(classic, "Pw \x80"), "Pw \x80");
    EXPECT_TRUE(document.Protected());
    EXPECT_EQ(ClassicBytes(document), classic);
    // Saved again, such a file gets the padding.
    EXPECT_EQ(ts::ReadEnvelopeHeader(document.SaveToBytes()).Version, 2);

    // Every seal draws its own salt and nonce.
    const Bytes again = ts::SealEnvelope(classic, "Pw \x80", kFast);
    EXPECT_NE(again.substr(26, 16), sealed.substr(26, 16));
    EXPECT_NE(again.substr(42, 24), sealed.substr(42, 24));
    EXPECT_NE(again.substr(66), sealed.substr(66));
}

TEST(Envelope, MagicCannotBeMistakenForAClassicFile) {
    const Bytes classic = RichFile("pw").Build();
    EXPECT_FALSE(ts::IsEnvelope(classic));
    EXPECT_FALSE(ts::IsEnvelope("TVLENVL"));
    const Bytes envelope = ts::SealEnvelope(classic, "pw", kFast);
    EXPECT_TRUE(ts::IsEnvelope(envelope));
    EXPECT_NE(envelope.substr(0, 3), "SEC");
}

TEST(Envelope, ParametersReadBackWithoutThePassword) {
    const Bytes classic = RichFile("pw").Build();
    for (const TEnvelopeParameters parameters :
         {kFast, TEnvelopeParameters{2, 64}, TEnvelopeParameters{16, 1000}}) {
        const Bytes envelope = ts::SealEnvelope(classic, "pw", parameters);
        const ts::TEnvelopeHeader header = ts::ReadEnvelopeHeader(envelope);
        EXPECT_EQ(header.Version, 2);
        EXPECT_EQ(header.Parameters, parameters);
        EXPECT_EQ(header.ContentLength, 65536u);
        EXPECT_EQ(envelope.size(), 66 + 65536 + 16);
    }
}

// Neither the header nor the size tells how long the key file inside is, only in which
// 64 KiB block its length falls; the padding is always at least one byte.
TEST(Envelope, PaddingHidesTheNumberOfKeys) {
    struct Case {
        std::size_t classic;
        std::size_t sealed;
    };
    const Bytes start = RichFile("pw").Build();
    for (const Case c : {Case{start.size(), 65536}, Case{65535, 65536}, Case{65536, 131072},
                         Case{65537, 131072}, Case{131071, 131072}}) {
        SCOPED_TRACE(c.classic);
        // Any bytes do: the envelope neither reads nor checks what it seals.
        Bytes classic = start;
        classic.resize(c.classic, 'r');
        const Bytes envelope = ts::SealEnvelope(classic, "pw", kFast);
        EXPECT_EQ(ts::ReadEnvelopeHeader(envelope).ContentLength, c.sealed);
        EXPECT_EQ(envelope.size(), 66 + c.sealed + 16);
        EXPECT_EQ(ts::OpenEnvelope(envelope, "pw"), classic);
    }

    const auto sealedWithKeys = [](int count) {
        fixture::KeyFile file = RichFile("pw");
        file.keys.resize(static_cast<std::size_t>(count), file.keys.front());
        TSecretList document;
        document.LoadFromBytes(file.Build());
        document.SetProtected(true);
        document.SetEnvelopeParameters(kFast);
        return document.SaveToBytes().size();
    };
    EXPECT_EQ(sealedWithKeys(1), sealedWithKeys(10));
}

// A key derived from no password is a key anyone can derive.
TEST(Envelope, EmptyMasterPasswordIsNotSealed) {
    EXPECT_THROW(ts::SealEnvelope(RichFile("").Build(), "", kFast), ts::EEmptyMasterPassword);
    TSecretList document;
    document.LoadFromBytes(RichFile("").Build());
    document.SetProtected(true);
    document.SetEnvelopeParameters(kFast);
    EXPECT_THROW(document.SaveToBytes(), ts::EEmptyMasterPassword);
    // One character is a password, if a weak one.
    document.SetMasterPassword("x");
    EXPECT_TRUE(ts::IsEnvelope(document.SaveToBytes()));
}

TEST(Envelope, SealRefusesParametersOutsideTheBounds) {
    for (const TEnvelopeParameters parameters :
         {TEnvelopeParameters{0, 8}, TEnvelopeParameters{1, 7}, TEnvelopeParameters{17, 8},
          TEnvelopeParameters{1, 2 * 1024 * 1024 + 1}}) {
        EXPECT_THROW(ts::SealEnvelope("SEC", "pw", parameters), ts::EKeyStoreError);
        TSecretList document;
        EXPECT_THROW(document.SetEnvelopeParameters(parameters), ts::EKeyStoreError);
        EXPECT_EQ(document.EnvelopeParameters(), ts::kDefaultEnvelopeParameters);
    }
}

TEST(Envelope, WrongPasswordIsOneErrorAndLeavesTheDocumentEmpty) {
    const Bytes envelope = ts::SealEnvelope(RichFile("Geheim-1").Build(), "Geheim-1", kFast);
    for (const Bytes typed : {"Geheim-2", "geheim-1", "Geheim-1x", " Geheim-1", "", "Geheim"}) {
        SCOPED_TRACE(typed);
        TSecretList document;
        try {
            document.LoadFromBytes(envelope, typed);
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const ts::EWrongPassword& error) {
            EXPECT_TRUE(error.Envelope());
            EXPECT_NE(Lower(error.what()).find("wrong password, or the file was altered"),
                      std::string::npos);
        }
        ExpectEmpty(document);
    }
}

TEST(Envelope, WithoutAPasswordTheCallerIsToldToAskForOne) {
    TTempDir dir;
    WriteFile(dir / "safe.tvl", ts::SealEnvelope(RichFile("pw").Build(), "pw", kFast));
    TSecretList document;
    try {
        document.LoadFromFile(dir / "safe.tvl");
        ADD_FAILURE() << "read an envelope without its password";
    } catch (const ts::EPasswordRequired& error) {
        EXPECT_EQ(error.FileName(), dir / "safe.tvl");
    }
    ExpectEmpty(document);
}

struct RoundTripCase {
    const char* name;
    Bytes password;
    std::function<fixture::KeyFile(const Bytes&)> content;
};

TEST(Envelope, DocumentsRoundTripThroughTheEnvelope) {
    const RoundTripCase cases[] = {
        {"rich", "M\xFCller \x80 99", RichFile},
        {"empty document", "pw",
         [](const Bytes& pw) {
             fixture::KeyFile file;
             file.password = pw;
             return file;
         }},
        {"40-character password", Bytes(40, 'x'), RichFile},
        {"one-character password", "x", RichFile},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes classic = c.content(c.password).Build();
        TSecretList original;
        original.LoadFromBytes(classic);
        original.SetProtected(true);
        original.SetEnvelopeParameters(kFast);
        original.SaveToFile(dir / "safe.tvl");
        EXPECT_FALSE(original.Modified());

        const Bytes onDisk = ReadFile(dir / "safe.tvl");
        ASSERT_TRUE(ts::IsEnvelope(onDisk));
        EXPECT_EQ(onDisk.find(classic.substr(9, 40)), Bytes::npos)
            << "the master password field shows through";

        // Typed with trailing blanks, as the classic password check allows.
        for (const Bytes& typed : {c.password, c.password + "  "}) {
            TSecretList reread;
            reread.LoadFromFile(dir / "safe.tvl", typed);
            EXPECT_TRUE(reread.Protected());
            EXPECT_FALSE(reread.Modified());
            EXPECT_EQ(reread.EnvelopeParameters(), kFast);
            EXPECT_EQ(reread.MasterPassword(), c.password);
            EXPECT_EQ(reread.FileVersion(), 210);
            EXPECT_EQ(ClassicBytes(reread), classic);
            // Saved again, it stays an envelope with the file's parameters.
            const Bytes resaved = reread.SaveToBytes();
            EXPECT_EQ(ts::ReadEnvelopeHeader(resaved).Parameters, kFast);
            EXPECT_EQ(ts::OpenEnvelope(resaved, c.password), classic);
        }
    }
}

TEST(Envelope, DefaultParametersRoundTrip) {
    const Bytes classic = RichFile("Standard-Pw").Build();
    TSecretList document;
    document.LoadFromBytes(classic);
    document.SetProtected(true);
    const Bytes envelope = document.SaveToBytes();
    EXPECT_EQ(ts::ReadEnvelopeHeader(envelope).Parameters, ts::kDefaultEnvelopeParameters);
    TSecretList reread;
    reread.LoadFromBytes(envelope, "Standard-Pw");
    EXPECT_EQ(reread.EnvelopeParameters(), ts::kDefaultEnvelopeParameters);
    EXPECT_EQ(ClassicBytes(reread), classic);
}

TEST(Envelope, ProtectionIsSwitchedForTheNextSave) {
    const Bytes classic = RichFile("pw").Build();
    TSecretList document;
    document.LoadFromBytes(classic);
    EXPECT_FALSE(document.Protected());
    document.SetProtected(true);
    EXPECT_TRUE(document.Modified());
    document.SetEnvelopeParameters(kFast);
    EXPECT_TRUE(ts::IsEnvelope(document.SaveToBytes()));

    TSecretList reread;
    reread.LoadFromBytes(document.SaveToBytes(), "pw");
    reread.SetProtected(false);
    EXPECT_TRUE(reread.Modified());
    EXPECT_EQ(reread.SaveToBytes(), classic);

    reread.SetProtected(true);
    reread.Clear();
    EXPECT_FALSE(reread.Protected());
    EXPECT_EQ(reread.EnvelopeParameters(), ts::kDefaultEnvelopeParameters);
}

TEST(Envelope, ClassicFileIsReadAsBeforeAndStaysUnchanged) {
    TTempDir dir;
    const Bytes classic = RichFile("Klassisch").Build();
    WriteFile(dir / "classic.tvl", classic);

    TSecretList plain;
    plain.LoadFromFile(dir / "classic.tvl");
    TSecretList proved;
    proved.LoadFromFile(dir / "classic.tvl", "Klassisch ");
    for (TSecretList* document : {&plain, &proved}) {
        EXPECT_FALSE(document->Protected());
        EXPECT_EQ(document->SaveToBytes(), classic);
    }
    EXPECT_EQ(ReadFile(dir / "classic.tvl"), classic);

    TSecretList wrong;
    try {
        wrong.LoadFromFile(dir / "classic.tvl", "klassisch");
        ADD_FAILURE() << "a wrong password opened a classic file";
    } catch (const ts::EWrongPassword& error) {
        EXPECT_FALSE(error.Envelope());
    }
    ExpectEmpty(wrong);
    EXPECT_EQ(ReadFile(dir / "classic.tvl"), classic);
}

TEST(Envelope, InnerMasterPasswordMustMatch) {
    const Bytes envelope = EnvelopeFixture().Build(RichFile("inner").Build(), "outer");
    TSecretList document;
    try {
        document.LoadFromBytes(envelope, "outer");
        ADD_FAILURE() << "opened a key file under another master password";
    } catch (const EEnvelopeRejected& error) {
        EXPECT_EQ(error.Reason(), EEnvelopeRejected::TReason::PasswordMismatch);
    }
    ExpectEmpty(document);
}

// What a changed byte of the header must give, field by field; the salt, the nonce, the
// content and the tag can only fail authentication.
enum class TOutcome { NotAKeyFile, Rejected, WrongPassword, RejectedOrWrongPassword };

TOutcome Expected(std::size_t offset) {
    if (offset < 8) {
        return TOutcome::NotAKeyFile;
    }
    if (offset < 10 || (offset >= 18 && offset < 26)) {
        return TOutcome::Rejected; // version, content length
    }
    if (offset < 18) {
        return TOutcome::RejectedOrWrongPassword; // parameters: out of bounds, or other key
    }
    return TOutcome::WrongPassword;
}

TOutcome Outcome(const Bytes& data, const Bytes& password, const TEnvelopeParameters& most) {
    try {
        ts::OpenEnvelope(data, password, {}, most);
    } catch (const ts::EKeyFileRejected&) {
        return TOutcome::NotAKeyFile;
    } catch (const EEnvelopeRejected&) {
        return TOutcome::Rejected;
    } catch (const ts::EWrongPassword&) {
        return TOutcome::WrongPassword;
    }
    ADD_FAILURE() << "opened";
    return TOutcome::RejectedOrWrongPassword;
}

TEST(Envelope, EverySingleBitFlipIsRefused) {
    const Bytes classic = RichFile("pw").Build().substr(0, 60);
    const Bytes envelope = ts::SealEnvelope(classic, "pw", kFast);
    // Flipped parameters may ask for more than the test should pay; above this the header is
    // refused before derivation like any other.
    const TEnvelopeParameters most{16, 1024};
    // Every byte of the header, and of the sealed content the first ones and the last ones
    // with the tag: the cipher treats every other byte of it alike.
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < envelope.size(); ++offset) {
        if (offset < 66 + 64 || offset + 64 >= envelope.size()) {
            offsets.push_back(offset);
        }
    }
    offsets.push_back(66 + 32768);
    for (const std::size_t offset : offsets) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes flipped = envelope;
            flipped[offset] = static_cast<char>(flipped[offset] ^ (1 << bit));
            const TOutcome outcome = Outcome(flipped, "pw", most);
            const TOutcome expected = Expected(offset);
            if (expected == TOutcome::RejectedOrWrongPassword) {
                EXPECT_TRUE(outcome == TOutcome::Rejected || outcome == TOutcome::WrongPassword)
                    << "offset " << offset << " bit " << bit;
            } else {
                EXPECT_EQ(outcome, expected) << "offset " << offset << " bit " << bit;
            }
        }
    }
    // The document refuses them the same way and stays empty.
    for (const std::size_t offset : {std::size_t{9}, std::size_t{30}, envelope.size() - 1}) {
        Bytes flipped = envelope;
        flipped[offset] = static_cast<char>(flipped[offset] ^ 1);
        TSecretList document;
        EXPECT_THROW(document.LoadFromBytes(flipped, "pw"), ts::EKeyStoreError);
        ExpectEmpty(document);
    }
}

TEST(Envelope, EveryTruncationIsRefusedBeforeDerivation) {
    const Bytes envelope = ts::SealEnvelope(RichFile("pw").Build(), "pw", kFast);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length < envelope.size(); ++length) {
        if (length < 66 + 64 || length + 64 >= envelope.size() || length % 4096 == 0) {
            lengths.push_back(length);
        }
    }
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const Bytes cut = envelope.substr(0, length);
        if (length < 8) {
            EXPECT_THROW(ts::ReadEnvelopeHeader(cut), ts::EKeyFileRejected);
            continue;
        }
        try {
            ts::OpenEnvelope(cut, "pw");
            ADD_FAILURE() << "opened";
        } catch (const EEnvelopeRejected& error) {
            EXPECT_EQ(error.Reason(), length < 66 ? EEnvelopeRejected::TReason::TruncatedHeader
                                                  : EEnvelopeRejected::TReason::TruncatedContent);
        }
        TSecretList document;
        EXPECT_THROW(document.LoadFromBytes(cut, "pw"), EEnvelopeRejected);
        ExpectEmpty(document);
    }
    try {
        ts::OpenEnvelope(envelope + '\0', "pw");
        ADD_FAILURE() << "opened with a byte appended";
    } catch (const EEnvelopeRejected& error) {
        EXPECT_EQ(error.Reason(), EEnvelopeRejected::TReason::TrailingBytes);
    }
}

TEST(Envelope, CraftedHeadersAreRefusedBeforeDerivation) {
    struct Case {
        const char* name;
        std::function<void(EnvelopeFixture&)> craft;
        EEnvelopeRejected::TReason reason;
    };
    using TReason = EEnvelopeRejected::TReason;
    const Case cases[] = {
        {"4 TiB of memory", [](EnvelopeFixture& f) { f.memKiB = 0xFFFFFFFFu; },
         TReason::BadParameters},
        {"just above the memory bound", [](EnvelopeFixture& f) { f.memKiB = 2 * 1024 * 1024 + 1; },
         TReason::BadParameters},
        {"four billion passes", [](EnvelopeFixture& f) { f.ops = 0xFFFFFFFFu; },
         TReason::BadParameters},
        {"just above the pass bound", [](EnvelopeFixture& f) { f.ops = 17; },
         TReason::BadParameters},
        {"no passes", [](EnvelopeFixture& f) { f.ops = 0; }, TReason::BadParameters},
        {"below libsodium's memory", [](EnvelopeFixture& f) { f.memKiB = 7; },
         TReason::BadParameters},
        {"content of 2^64 - 64 KiB bytes",
         [](EnvelopeFixture& f) { f.contentLength = ~0ull - 0xFFFFu; }, TReason::TruncatedContent},
        {"version 3", [](EnvelopeFixture& f) { f.version = 3; }, TReason::UnknownVersion},
        {"padded content not of whole blocks",
         [](EnvelopeFixture& f) { f.contentLength = 65536 + 1; }, TReason::BadPadding},
        {"no padded content", [](EnvelopeFixture& f) { f.contentLength = 0; }, TReason::BadPadding},
        {"version 0", [](EnvelopeFixture& f) { f.version = 0; }, TReason::UnknownVersion},
    };
    const Bytes classic = RichFile("pw").Build();
    const EnvelopeFixture honest;
    const Bytes body = honest.Build(classic, "pw").substr(66);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeFixture crafted;
        c.craft(crafted);
        // The honest body behind a crafted header: the header is all that is read.
        const Bytes data = crafted.Header(classic.size()) + body;
        try {
            ts::ReadEnvelopeHeader(data);
            ADD_FAILURE() << "header accepted";
        } catch (const EEnvelopeRejected& error) {
            EXPECT_EQ(error.Reason(), c.reason);
        }
        TSecretList document;
        try {
            document.LoadFromBytes(data, "pw");
            ADD_FAILURE() << "opened";
        } catch (const EEnvelopeRejected& error) {
            EXPECT_EQ(error.Reason(), c.reason);
        }
        ExpectEmpty(document);
    }
}

TEST(Envelope, CostOutsideTheBoundsNamesBothBounds) {
    const Bytes classic = RichFile("pw").Build();
    for (const TEnvelopeParameters cost :
         {TEnvelopeParameters{0, 8}, TEnvelopeParameters{1, 7}, TEnvelopeParameters{17, 8}}) {
        EnvelopeFixture crafted;
        crafted.ops = cost.OpsLimit;
        crafted.memKiB = cost.MemLimitKiB;
        const Bytes data = crafted.Header(65536) + Bytes(65536 + 16, 'x');
        try {
            ts::ReadEnvelopeHeader(data, "f.tvl");
            ADD_FAILURE() << "header accepted";
        } catch (const EEnvelopeRejected& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("1 to 16 passes and 8 KiB to 2048 MiB"), std::string::npos) << text;
        }
        try {
            ts::SealEnvelope(classic, "pw", cost);
            ADD_FAILURE() << "sealed";
        } catch (const ts::EKeyStoreError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("1 to 16 passes and 8 KiB to 2048 MiB"), std::string::npos) << text;
        }
    }
}

// Authentic content whose padding is not what the format writes is refused as a whole.
TEST(Envelope, MalformedPaddingIsRefused) {
    const Bytes classic = RichFile("pw").Build();
    for (const Bytes& padding : {Bytes(65536 - classic.size(), '\0'),
                                 '\x80' + Bytes(65536 - classic.size() - 2, '\0') + 'x'}) {
        EnvelopeFixture crafted;
        crafted.padding = padding;
        try {
            ts::OpenEnvelope(crafted.Build(classic, "pw"), "pw");
            ADD_FAILURE() << "opened";
        } catch (const EEnvelopeRejected& error) {
            EXPECT_EQ(error.Reason(), EEnvelopeRejected::TReason::BadPadding);
        }
    }
}

} // namespace
