// The key file reader on arbitrary bytes; then every getter, the text export, and a save that
// must read back and save again to the very same bytes.
#include "ts_class.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_keyfile: %s\n", what);
        std::abort();
    }
}

std::size_t TouchEverything(const ts::TSecretList& document) {
    std::size_t total = document.MasterPassword().size() + document.Categories().size();
    for (int i = 0; i < document.Count(); ++i) {
        const ts::TSecret& secret = document.Secrets(i);
        total += secret.Description().size() + secret.Login().size() + secret.Password().size() +
                 secret.URL().size() + secret.Remarks().size();
        total += static_cast<std::size_t>(secret.Category() + secret.Icon());
        total += secret.CreationDate() != 0.0 ? 1 : 0;
        total += secret.ExpirationDate() != 0.0 ? 1 : 0;
    }
    const ts::TTanListList& lists = document.TanLists();
    for (int i = 0; i < lists.Count(); ++i) {
        const ts::TTanList& list = lists.Items(i);
        total += list.Name().size() + static_cast<std::size_t>(list.NextFreeTan() + 1);
        for (int j = 0; j < list.Count(); ++j) {
            const ts::TTan& tan = list.Tans(j);
            Require(tan.Tan().size() <= static_cast<std::size_t>(list.TanLength()), "TAN too long");
            Require(tan.Ben().size() <= static_cast<std::size_t>(list.BenLength()), "BEN too long");
            total += tan.Used() ? 1 : 0;
            total += tan.Date() != 0.0 ? 1 : 0;
            total += tan.Amount() != 0.0 ? 1 : 0;
            total += tan.Currency().size() + tan.Description().size();
        }
    }
    total += static_cast<std::size_t>(document.CountInCategory(-1) + document.CountInCategory(0));
    if (document.Count() > 0) {
        total += static_cast<std::size_t>(
            document.IndexOfDescription(document.Secrets(document.Count() - 1).Description()) + 1);
    }
    return total;
}

// A header may announce up to 65535 keys and TAN lists, and a TAN list header up to 65535
// TANs, that the data does not hold; each becomes a new, empty object, all alike, and tens of
// thousands of them make a run take seconds under the sanitizers. The counts are folded to a
// few dozen so that the fuzzer spends its time on the bytes; the reading stays the same.
constexpr unsigned kFold = 64;

void FoldWord(std::string& data, std::size_t at) {
    if (data.size() >= at + 2) {
        const unsigned count = ts::BytesToWord(std::string_view(data).substr(at, 2));
        data.replace(at, 2, ts::WordToBytes(static_cast<std::uint16_t>(count % kFold)));
    }
}

std::string FoldCounts(std::string_view bytes) {
    std::string data(bytes);
    if (data.size() < 5 || data.compare(0, 3, "SEC") != 0) {
        return data;
    }
    const int version =
        static_cast<unsigned char>(data[3]) * 100 + static_cast<unsigned char>(data[4]);
    FoldWord(data, 5);
    if (version < 200) {
        return data;
    }
    FoldWord(data, 7);

    // The TAN counts sit in the scrambled list headers after the key records: walk the file
    // with the stream's own readers to find them.
    std::string headerOnly = data;
    headerOnly.replace(5, std::min<std::size_t>(4, headerOnly.size() - 5),
                       std::min<std::size_t>(4, headerOnly.size() - 5), '\0');
    ts::TSecretList scratch;
    try {
        scratch.LoadFromBytes(headerOnly);
    } catch (const ts::EKeyFileRejected&) {
        return data;
    }
    const ts::Bytes key = scratch.MasterPassword();
    ts::TSecretMemoryStream stream(scratch);
    stream.LoadFromBytes(data);
    const ts::TKeyFileHeader header = stream.ReadHeader();
    if (header.Rejected) {
        return data;
    }
    std::vector<ts::Bytes> names;
    stream.ReadCategories(names);
    for (int i = 0; i < header.KeyCount && stream.Remaining() > 0; ++i) {
        ts::TSecret secret(scratch);
        stream.ReadSecret(secret);
    }
    for (int i = 0; i < header.TanListCount && stream.Remaining() >= 4; ++i) {
        const std::size_t at = stream.Position();
        ts::Bytes plain = ts::ScrambleText(stream.ReadText(4), key);
        const unsigned count = ts::BytesToWord(std::string_view(plain).substr(0, 2));
        if (count > kFold) {
            plain.replace(0, 2, ts::WordToBytes(static_cast<std::uint16_t>(count % kFold)));
            data.replace(at, 4, ts::ScrambleText(plain, key));
            stream.LoadFromBytes(data);
        }
        stream.SetPosition(at);
        ts::TTanList list(scratch);
        stream.ReadTanList(list);
    }
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes =
        FoldCounts(std::string_view(reinterpret_cast<const char*>(data), size));
    ts::TSecretList document;
    try {
        document.LoadFromBytes(bytes);
    } catch (const ts::EKeyFileRejected&) {
        Require(document.Count() == 0 && document.TanLists().Count() == 0,
                "a rejected file left keys or TAN lists behind");
        return 0;
    } catch (const ts::EPasswordRequired&) {
        // Envelopes have their own target.
        return 0;
    }
    Require(!document.Modified(), "a freshly read document is marked changed");
    Require(document.Truncated() == !document.Truncation().Text().empty(),
            "the truncation report and its text disagree");
    volatile std::size_t sink = TouchEverything(document);
    sink = sink + document.ExportToTextBytes().size();

    ts::Bytes saved;
    try {
        saved = document.SaveToBytes();
    } catch (const ts::ELimitExceeded&) {
        return 0;
    }
    ts::TSecretList reread;
    reread.LoadFromBytes(saved);
    Require(!reread.Truncated(), "a file the writer made reads as cut short");
    Require(reread.Count() == document.Count(), "the saved file holds another number of keys");
    Require(reread.TanLists().Count() == document.TanLists().Count(),
            "the saved file holds another number of TAN lists");
    Require(reread.Categories() == document.Categories(), "the categories changed on saving");
    Require(reread.MasterPassword() == document.MasterPassword(), "the master password changed");
    Require(reread.SaveToBytes() == saved, "saving a saved file again gives other bytes");
    return 0;
}
