// Writes small key files of every format version, laid out field by field from the format's
// tables with the cipher alone, as seeds for fuzz_keyfile.
//
//     keyfile_seedgen OUTPUT_FOLDER
#include "ts_class.h"
#include "ts_util.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kPassword = "Seed-Pw1";

std::string Field(const std::string& text, int width) {
    return ts::ScrambleText(ts::PadText(text, width), kPassword);
}

std::string Word(int value) {
    return ts::WordToBytes(static_cast<std::uint16_t>(value));
}

struct Tan {
    std::string tan;
    std::string ben;
    bool used;
};

std::string KeyFile(int version, int keyCount, int tanListCount) {
    std::string out = "SEC";
    out += static_cast<char>(version / 100);
    out += static_cast<char>(version % 100);
    out += Word(keyCount);
    if (version >= 200) {
        out += Word(tanListCount);
    }
    out += ts::ScrambleText(ts::PadText(kPassword, 40), ts::HeaderKey());
    if (version >= 110) {
        out += static_cast<char>(2);
        out += Field("Bank", 40);
        out += Field("M\xE4il", 40);
    }
    return out;
}

std::string KeyRecord(int version, int index, const std::vector<Tan>& legacyTans) {
    const std::string n = std::to_string(index);
    std::string out = Field("Konto " + n, 40) + Field("login" + n, 40) + Field("Pass\x80" + n, 40);
    const std::string remark = "Zeile 1\r\nZeile " + n;
    if (version < 210) {
        out += Field(remark, 255);
    } else {
        out += ts::ScrambleText(Word(static_cast<int>(remark.size())), kPassword);
        out += ts::ScrambleText(remark, kPassword);
    }
    if (version >= 110) {
        out += Field("https://example.org/" + n, version == 110 ? 40 : 80);
        out += static_cast<char>(index % 3);
    }
    if (version >= 120) {
        out += static_cast<char>(index + 1);
    }
    if (version >= 210) {
        out += ts::ScrambleText(ts::PackDate(ts::EncodeDate(2024, 6, 15)), kPassword);
        out += ts::ScrambleText(ts::PackDate(index == 0 ? 0.0 : ts::EncodeDate(2030, 1, 1)),
                                kPassword);
    }
    if (version >= 120 && version < 200) {
        const int tanLength = 6;
        const int benLength = index == 0 ? 2 : 0;
        const int count = index == 0 ? static_cast<int>(legacyTans.size()) : 0;
        out += ts::ScrambleText(std::string(1, static_cast<char>(count)), kPassword);
        out += ts::ScrambleText(std::string(1, static_cast<char>(tanLength)), kPassword);
        out += ts::ScrambleText(std::string(1, static_cast<char>(benLength)), kPassword);
        for (int i = 0; i < count; ++i) {
            out += ts::ScrambleText(std::string(1, legacyTans[i].used ? '\1' : '\0'), kPassword);
            out += Field(legacyTans[i].tan, tanLength);
            if (benLength > 0) {
                out += Field(legacyTans[i].ben, benLength);
            }
        }
    }
    return out;
}

std::string TanListRecord(const std::string& name, int tanLength, int benLength,
                          const std::vector<Tan>& tans) {
    std::string header = Word(static_cast<int>(tans.size()));
    header += static_cast<char>(tanLength);
    header += static_cast<char>(benLength);
    std::string out = ts::ScrambleText(header, kPassword) + Field(name, 40);
    for (const Tan& tan : tans) {
        out += Field(tan.tan, tanLength);
        if (benLength > 0) {
            out += Field(tan.ben, benLength);
        }
        out += ts::ScrambleText(std::string(1, tan.used ? '\1' : '\0'), kPassword);
        out +=
            ts::ScrambleText(ts::PackDate(tan.used ? ts::EncodeDate(2024, 6, 15) : 0.0), kPassword);
        out += ts::ScrambleText(ts::IntToBytes(tan.used ? 1250 : 0), kPassword);
        out += Field(tan.used ? "EUR" : "", 3);
        out += Field(tan.used ? "Miete" : "", 40);
    }
    return out;
}

std::string Document(int version) {
    const std::vector<Tan> tans = {{"123456", "AB", true}, {"654321", "CD", false}};
    const int tanLists = version >= 200 ? 2 : 0;
    std::string out = KeyFile(version, 2, tanLists);
    out += KeyRecord(version, 0, tans);
    out += KeyRecord(version, 1, tans);
    if (version >= 200) {
        out += TanListRecord("iTAN", 6, 2, tans);
        out += TanListRecord("ohne BEN", 5, 0, {{"11111", "", true}});
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keyfile_seedgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int version : {104, 110, 111, 120, 200, 210}) {
        char name[32];
        std::snprintf(name, sizeof name, "/v%d.tvl", version);
        std::ofstream(folder + name, std::ios::binary) << Document(version);
    }
    // The smallest key file: no keys, categories or TAN lists.
    std::string empty = "SEC\x02\x0a";
    empty += std::string(4, '\0') + ts::ScrambleText(ts::Blanks(40), ts::HeaderKey());
    empty += '\0';
    std::ofstream(folder + "/empty.tvl", std::ios::binary) << empty;
    return 0;
}
