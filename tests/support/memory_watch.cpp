#include "memory_watch.h"

#include "plain_cipher.h"
#include "ts_class.h"
#include "ts_util.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <malloc.h>
#include <sys/mman.h>

namespace memwatch {
namespace {

constexpr std::size_t kPiece = 16;

struct TFreeWatch {
    std::array<std::string_view, 8> secrets;
    std::size_t count = 0;
    bool active = false;
    int unwipedFrees = 0;
};

TFreeWatch& FreeWatch() {
    static TFreeWatch watch;
    return watch;
}

// Pieces of 16 bytes every 8 bytes and the last 16, so that a freed block whose first bytes
// the allocator reused for its own bookkeeping is still found. A secret shorter than 16 bytes
// is one piece.
std::size_t NextPiece(std::size_t at, std::size_t length) {
    const std::size_t last = length - kPiece;
    return at < last && at + 8 > last ? last : at + 8;
}

std::vector<std::string_view> Pieces(std::string_view secret) {
    if (secret.size() < kPiece) {
        return {secret};
    }
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at + kPiece <= secret.size(); at = NextPiece(at, secret.size())) {
        pieces.push_back(secret.substr(at, kPiece));
    }
    return pieces;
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

} // namespace

// Called by the hooks below for every block given back while a test watches.
void InspectFreed(const void* block, std::size_t size) noexcept {
    TFreeWatch& watch = FreeWatch();
    if (!watch.active || block == nullptr) {
        return;
    }
    // No allocation here: the pieces are found as FindCopies finds them, without the vector.
    for (std::size_t s = 0; s < watch.count; ++s) {
        const std::string_view secret = watch.secrets[s];
        const std::size_t piece = std::min(secret.size(), kPiece);
        for (std::size_t at = 0; at + piece <= secret.size();
             at = piece < kPiece ? secret.size() : NextPiece(at, secret.size())) {
            if (::memmem(block, size, secret.data() + at, piece) != nullptr) {
                ++watch.unwipedFrees;
                return;
            }
        }
    }
}

bool WatchActive() noexcept {
    return FreeWatch().active;
}

#if defined(__SANITIZE_ADDRESS__)
bool Available() {
    return false;
}
#else
bool Available() {
    return true;
}
#endif

TPrivatePage::TPrivatePage()
    : data_(static_cast<char*>(
          ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}

TPrivatePage::~TPrivatePage() {
    ::explicit_bzero(data_, kSize);
    ::munmap(data_, kSize);
}

std::string_view TPrivatePage::Keep(std::size_t offset, std::string_view bytes) const {
    std::memcpy(data_ + offset, bytes.data(), bytes.size());
    return {data_ + offset, bytes.size()};
}

std::string_view PlantSecret(char* where, std::size_t length, std::mt19937& random) {
    std::uniform_int_distribution<int> printable('!', '~');
    for (std::size_t i = 0; i < length; ++i) {
        where[i] = static_cast<char>(printable(random));
    }
    return {where, length};
}

void WatchFrees(std::vector<std::string_view> secrets) {
    TFreeWatch& watch = FreeWatch();
    watch.active = false;
    watch.count = 0;
    for (const std::string_view secret : secrets) {
        if (watch.count < watch.secrets.size()) {
            watch.secrets[watch.count++] = secret;
        }
    }
    watch.unwipedFrees = 0;
    watch.active = true;
}

int StopWatching() {
    FreeWatch().active = false;
    return FreeWatch().unwipedFrees;
}

std::vector<std::string> FindCopies(const TPrivatePage& page, std::string_view secret) {
    std::vector<std::string> copies;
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
                    std::ostringstream text;
                    text << "bytes " << piece.data() - secret.data() << " to "
                         << piece.data() - secret.data() + piece.size() << " at "
                         << static_cast<const void*>(at) << " in " << region.name;
                    copies.push_back(text.str());
                }
                ++at;
            }
        }
    }
    return copies;
}

std::string_view KeepScrambledField(const TPrivatePage& page, std::size_t offset,
                                    std::string_view text, std::string_view master) {
    std::string padded = ts::PadText(text, ts::kTextWidth);
    std::string scrambled = plain::Scramble(padded, master);
    const std::string_view kept = page.Keep(offset, scrambled);
    ts::SecureWipe(padded);
    ts::SecureWipe(scrambled);
    return kept;
}

} // namespace memwatch

#if !defined(__SANITIZE_ADDRESS__)
// The test executable's free and realloc take the place of the C library's for the whole
// process, the Qt and C++ libraries included; they hand the real work to glibc's own entry
// points. While a test watches, realloc always moves the block, so that the old block is
// inspected as it is given back, as glibc would give it back when it cannot grow in place.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_realloc(void* block, std::size_t size);

void free(void* block) noexcept {
    if (block != nullptr && memwatch::WatchActive()) {
        memwatch::InspectFreed(block, ::malloc_usable_size(block));
    }
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept {
    if (block == nullptr || size == 0 || !memwatch::WatchActive()) {
        return __libc_realloc(block, size);
    }
    void* moved = __libc_malloc(size);
    if (moved == nullptr) {
        return nullptr;
    }
    const std::size_t old = ::malloc_usable_size(block);
    std::memcpy(moved, block, old < size ? old : size);
    memwatch::InspectFreed(block, old);
    __libc_free(block);
    return moved;
}
}
#endif
