// After a document was opened, read, edited, exported and closed, no copy of its master
// password or of a key's password is left in the process's writable memory: heap, stack,
// static data. Freed memory counts too: whatever held a secret is wiped before it is freed.
#include "ts_class.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The secrets and the pieces to look for live in a mapping of their own, which the scan
// leaves out.
class TPrivatePage {
public:
    TPrivatePage()
        : data_(static_cast<char*>(::mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
    ~TPrivatePage() {
        ::explicit_bzero(data_, kSize);
        ::munmap(data_, kSize);
    }
    TPrivatePage(const TPrivatePage&) = delete;
    TPrivatePage& operator=(const TPrivatePage&) = delete;

    char* At(std::size_t offset) const { return data_ + offset; }
    bool Holds(const char* address) const { return address >= data_ && address < data_ + kSize; }

private:
    static constexpr std::size_t kSize = 4096;
    char* data_;
};

// Printable ASCII, made at run time so that no constant of the program holds it.
std::string_view PlantSecret(char* where, std::size_t length, std::mt19937& random) {
    std::uniform_int_distribution<int> printable('!', '~');
    for (std::size_t i = 0; i < length; ++i) {
        where[i] = static_cast<char>(printable(random));
    }
    return {where, length};
}

struct TRegion {
    char* begin;
    char* end;
    std::string name;
};

std::vector<TRegion> WritableRegions() {
    std::vector<TRegion> regions;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        std::string offset;
        std::string device;
        std::string inode;
        std::string name;
        fields >> range >> permissions >> offset >> device >> inode;
        std::getline(fields >> std::ws, name);
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w' ||
            name == "[vvar]" || name == "[vsyscall]") {
            continue;
        }
        const auto dash = range.find('-');
        regions.push_back(
            {reinterpret_cast<char*>(std::stoull(range.substr(0, dash), nullptr, 16)),
             reinterpret_cast<char*>(std::stoull(range.substr(dash + 1), nullptr, 16)),
             name.empty() ? "anonymous" : name});
    }
    return regions;
}

// Pieces of 16 bytes, so that a freed block whose first bytes the allocator reused for its
// own bookkeeping is still found.
std::vector<std::string_view> Pieces(std::string_view secret) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at + 16 <= secret.size(); at += 8) {
        pieces.push_back(secret.substr(at, 16));
    }
    return pieces;
}

} // namespace

TEST(SecretsInMemory, NoCopyOfAPasswordOutlivesItsDocument) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory is too large to scan";
#endif
    TPrivatePage page;
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    const std::string_view master = PlantSecret(page.At(0), ts::kTextWidth, random);
    const std::string_view password = PlantSecret(page.At(64), ts::kTextWidth, random);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string keyFile = folder + "/ts_memory_" + std::to_string(::getpid()) + ".tvl";
    const std::string exportFile = folder + "/ts_memory_" + std::to_string(::getpid()) + ".txt";

    {
        ts::TSecretList doc;
        doc.SetMasterPassword(master);
        auto key = std::make_unique<ts::TSecret>(doc);
        key->SetDescription("Bank");
        key->SetLogin("customer");
        key->SetPassword(password);
        doc.AddSecret(std::move(key));
        doc.SaveToFile(keyFile);
    }
    {
        ts::TSecretList doc;
        doc.LoadFromFile(keyFile);
        {
            const ts::TSecretBytes expected = doc.SecretMasterPassword();
            ASSERT_TRUE(std::string_view(expected) == master);
        }
        {
            ts::Bytes read = doc.Secrets(0).Password();
            const bool same = read == password;
            ts::SecureWipe(read);
            ASSERT_TRUE(same);
        }
        doc.Secrets(0).SetDescription("Bank, new account");
        doc.Secrets(0).SetRemarks("changed");
        auto added = std::make_unique<ts::TSecret>(doc);
        added->Assign(&doc.Secrets(0));
        doc.AddSecret(std::move(added));
        {
            ts::Bytes text = doc.ExportToTextBytes();
            const bool exported = text.find(password) != ts::Bytes::npos;
            ts::SecureWipe(text);
            ASSERT_TRUE(exported);
        }
        doc.ExportToText(exportFile);
        doc.SaveToFile(keyFile);
    }
    std::remove(keyFile.c_str());
    std::remove(exportFile.c_str());

    struct TSecret {
        const char* what;
        std::string_view text;
    };
    for (const TSecret& secret :
         {TSecret{"master password", master}, TSecret{"key password", password}}) {
        for (const std::string_view piece : Pieces(secret.text)) {
            for (const TRegion& region : WritableRegions()) {
                const char* at = region.begin;
                while (at < region.end) {
                    const void* found = ::memmem(at, static_cast<std::size_t>(region.end - at),
                                                 piece.data(), piece.size());
                    if (found == nullptr) {
                        break;
                    }
                    at = static_cast<const char*>(found);
                    if (!page.Holds(at)) {
                        ADD_FAILURE() << "a copy of the " << secret.what << " (bytes "
                                      << piece.data() - secret.text.data() << " to "
                                      << piece.data() - secret.text.data() + 16 << ") at "
                                      << static_cast<const void*>(at) << " in " << region.name;
                    }
                    ++at;
                }
            }
        }
    }
}
