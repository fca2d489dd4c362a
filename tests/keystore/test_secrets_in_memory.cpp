// After a document was opened, read, edited, exported and closed, no copy of its master
// password or of a key's password is left in the process's writable memory: heap, stack,
// static data. Freed memory counts too: whatever held a secret is wiped before it is freed.
#include "ts_class.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// While a test watches, every block given back through operator delete (every std::string
// buffer) is searched for the watched secrets first: a secret freed without being wiped is
// caught however soon the allocator reuses its block.
struct TFreeWatch {
    std::string_view secrets[2];
    bool active = false;
    int unwipedFrees = 0;
};

TFreeWatch& FreeWatch() {
    static TFreeWatch watch;
    return watch;
}

// Pieces of 16 bytes every 8 bytes and the last 16, so that a freed block whose first bytes
// the allocator reused for its own bookkeeping is still found.
std::size_t NextPiece(std::size_t at, std::size_t length) {
    const std::size_t last = length - 16;
    return at < last && at + 8 > last ? last : at + 8;
}

[[maybe_unused]] void InspectFreed(const void* block, std::size_t size) noexcept {
    TFreeWatch& watch = FreeWatch();
    if (!watch.active || block == nullptr) {
        return;
    }
    for (const std::string_view secret : watch.secrets) {
        for (std::size_t at = 0; at + 16 <= secret.size(); at = NextPiece(at, secret.size())) {
            if (::memmem(block, size, secret.data() + at, 16) != nullptr) {
                ++watch.unwipedFrees;
                return;
            }
        }
    }
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The replaced delete hands blocks back with free, so new takes them from malloc: the pair
// stays matched whatever the library's own operator new does.
void* operator new(std::size_t size) {
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    InspectFreed(block, block != nullptr ? ::malloc_usable_size(block) : 0);
    std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
    InspectFreed(block, size);
    std::free(block);
}
#pragma GCC diagnostic pop
#endif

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

std::vector<std::string_view> Pieces(std::string_view secret) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at + 16 <= secret.size(); at = NextPiece(at, secret.size())) {
        pieces.push_back(secret.substr(at, 16));
    }
    return pieces;
}

void ExpectNoCopy(const TPrivatePage& page, std::string_view secret, const char* what,
                  const char* when) {
    for (const std::string_view piece : Pieces(secret)) {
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
                    ADD_FAILURE() << when << ": a copy of the " << what << " (bytes "
                                  << piece.data() - secret.data() << " to "
                                  << piece.data() - secret.data() + 16 << ") at "
                                  << static_cast<const void*>(at) << " in " << region.name;
                }
                ++at;
            }
        }
    }
}

} // namespace

TEST(SecretsInMemory, NoCopyOfAPasswordOutlivesItsDocument) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory is too large to scan";
#endif
    TPrivatePage page;
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    const std::string_view master = PlantSecret(page.At(0), ts::kTextWidth, random);
    // Shorter than its field, so that it is filled up with blanks on the way in.
    const std::string_view password = PlantSecret(page.At(64), ts::kTextWidth - 9, random);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string keyFile = folder + "/ts_memory_" + std::to_string(::getpid()) + ".tvl";
    FreeWatch().secrets[0] = master;
    FreeWatch().secrets[1] = password;
    FreeWatch().unwipedFrees = 0;
    FreeWatch().active = true;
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
        // While the document is open it keeps its fields scrambled; only its scramble cache
        // holds the master password.
        ExpectNoCopy(page, password, "key password", "after reading");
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
        ExpectNoCopy(page, password, "key password", "after exporting");
        doc.ExportToText(exportFile);
        doc.SaveToFile(keyFile);
    }
    FreeWatch().active = false;
    EXPECT_EQ(FreeWatch().unwipedFrees, 0) << "blocks freed with a secret in them";
    std::remove(keyFile.c_str());
    std::remove(exportFile.c_str());

    ExpectNoCopy(page, master, "master password", "after closing");
    ExpectNoCopy(page, password, "key password", "after closing");
}
