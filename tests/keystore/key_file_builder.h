// Writes key files byte by byte after the format's layout tables, for every version the reader
// accepts. It scrambles with the plain reference cipher and never calls the production writer,
// so a fixture states what the format is, not what the writer happens to do.
#pragma once

#include "plain_cipher.h"
#include "ts_class.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

using Bytes = std::string;

inline Bytes Pad(std::string_view text, std::size_t width, char fill = ' ') {
    Bytes out(text.substr(0, std::min(text.size(), width)));
    out.append(width - out.size(), fill);
    return out;
}

inline Bytes Word(std::uint16_t value) {
    return Bytes{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline Bytes Int32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return Bytes{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                 static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A packed date computed from its definition: seven bits per byte of
// (year - 1) * 385 + (month - 1) * 32 + day.
inline Bytes Packed(int year, int month, int day) {
    const auto v = static_cast<std::uint32_t>((year - 1) * 385 + (month - 1) * 32 + day);
    return Bytes{static_cast<char>((v >> 14) & 127), static_cast<char>((v >> 7) & 127),
                 static_cast<char>(v & 127)};
}

inline const Bytes kNoDate(3, '\0');

struct LegacyTan {
    bool used = false;
    Bytes tan;
    Bytes ben;
};

struct Key {
    Bytes description;
    Bytes login;
    Bytes password;
    Bytes remarks; // written as it is; below 2.10 filled up to 255
    Bytes url;
    std::uint8_t category = 0;
    std::uint8_t icon = 0;
    Bytes created = kNoDate;
    Bytes expires = kNoDate;
    // Versions 1.20 to 1.99: the TAN block the key carries.
    std::uint8_t legacyTanLength = 0;
    std::uint8_t legacyBenLength = 0;
    std::vector<LegacyTan> legacyTans;
};

struct Tan {
    Bytes tan;
    Bytes ben;
    bool used = false;
    Bytes date = kNoDate;
    std::int32_t hundredths = 0;
    Bytes currency;
    Bytes description;
};

struct TanList {
    Bytes name;
    std::uint8_t tanLength = 0;
    std::uint8_t benLength = 0;
    std::vector<Tan> tans;
};

struct KeyFile {
    std::uint8_t major = 2;
    std::uint8_t minor = 10;
    Bytes password;
    Bytes headerKey{ts::kDefaultHeaderKey};
    std::vector<Bytes> categories;
    std::vector<Key> keys;
    std::vector<TanList> tanLists;
    // Counts that differ from the records present, for files that end early.
    std::optional<std::uint16_t> keyCount;
    std::optional<std::uint16_t> tanListCount;

    int Version() const { return major * 100 + minor; }

    Bytes S(std::string_view text) const { return plain::Scramble(text, password); }

    Bytes Header() const {
        Bytes out = "SEC";
        out += static_cast<char>(major);
        out += static_cast<char>(minor);
        out += Word(keyCount.value_or(static_cast<std::uint16_t>(keys.size())));
        if (Version() >= 200) {
            out += Word(tanListCount.value_or(static_cast<std::uint16_t>(tanLists.size())));
        }
        out += plain::Scramble(Pad(password, 40), headerKey);
        return out;
    }

    Bytes CategoryBlock() const {
        if (Version() < 110) {
            return {};
        }
        Bytes out(1, static_cast<char>(categories.size()));
        for (const auto& name : categories) {
            out += S(Pad(name, 40));
        }
        return out;
    }

    Bytes KeyRecord(const Key& key) const {
        const int v = Version();
        Bytes out = S(Pad(key.description, 40)) + S(Pad(key.login, 40)) + S(Pad(key.password, 40));
        if (v < 210) {
            out += S(Pad(key.remarks, 255));
        } else {
            out += S(Word(static_cast<std::uint16_t>(key.remarks.size()))) + S(key.remarks);
        }
        if (v >= 110) {
            out += S(Pad(key.url, v == 110 ? 40 : 80));
            out += static_cast<char>(key.category);
        }
        if (v >= 120) {
            out += static_cast<char>(key.icon);
        }
        if (v >= 210) {
            out += S(key.created) + S(key.expires);
        }
        if (v >= 120 && v < 200) {
            out += S(Bytes(1, static_cast<char>(key.legacyTans.size())));
            out += S(Bytes(1, static_cast<char>(key.legacyTanLength)));
            out += S(Bytes(1, static_cast<char>(key.legacyBenLength)));
            for (const auto& tan : key.legacyTans) {
                out += S(Bytes(1, tan.used ? '\1' : '\0'));
                out += S(Pad(tan.tan, key.legacyTanLength));
                if (key.legacyBenLength > 0) {
                    out += S(Pad(tan.ben, key.legacyBenLength));
                }
            }
        }
        return out;
    }

    Bytes TanListRecord(const TanList& list) const {
        Bytes header = Word(static_cast<std::uint16_t>(list.tans.size()));
        header += static_cast<char>(list.tanLength);
        header += static_cast<char>(list.benLength);
        Bytes out = S(header) + S(Pad(list.name, 40));
        for (const auto& tan : list.tans) {
            out += S(Pad(tan.tan, list.tanLength));
            if (list.benLength > 0) {
                out += S(Pad(tan.ben, list.benLength));
            }
            out += S(Bytes(1, tan.used ? '\1' : '\0'));
            out += S(tan.date);
            out += S(Int32(tan.hundredths));
            out += S(Pad(tan.currency, 3));
            out += S(Pad(tan.description, 40));
        }
        return out;
    }

    Bytes Build() const {
        Bytes out = Header() + CategoryBlock();
        for (const auto& key : keys) {
            out += KeyRecord(key);
        }
        if (Version() >= 200) {
            for (const auto& list : tanLists) {
                out += TanListRecord(list);
            }
        }
        return out;
    }
};

} // namespace fixture
