// Looking for secrets in the test's own memory: in every readable and writable mapping now,
// and in every block the moment it is freed (through free or realloc, which is where
// operator delete and Qt's containers give their memory back), so that a secret freed without
// being wiped is found however soon the allocator reuses its block.
//
// AddressSanitizer has its own allocator and a shadow memory too large to scan: there the
// watch is not Available and the tests that need it skip.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace memwatch {

bool Available();

// The secrets and the bytes a test derives from them live in a mapping of their own, which
// the scans leave out.
class TPrivatePage {
public:
    TPrivatePage();
    ~TPrivatePage();
    TPrivatePage(const TPrivatePage&) = delete;
    TPrivatePage& operator=(const TPrivatePage&) = delete;

    char* At(std::size_t offset) const { return data_ + offset; }
    bool Holds(const char* address) const { return address >= data_ && address < data_ + kSize; }
    // Copies bytes to offset and returns the copy.
    std::string_view Keep(std::size_t offset, std::string_view bytes) const;

    static constexpr std::size_t kSize = 4096;

private:
    char* data_;
};

// A key's field as its record holds it: Text filled up to the field's width, then scrambled
// with Master. Computed into Page at Offset, so that the test leaves no copy of its own.
std::string_view KeepScrambledField(const TPrivatePage& page, std::size_t offset,
                                    std::string_view text, std::string_view master);

// Printable ASCII made at run time at where, so that no constant of the program holds it.
std::string_view PlantSecret(char* where, std::size_t length, std::mt19937& random);

// The shortest secret the watch looks for: eight bytes of printable characters chosen at
// random are nowhere else in memory, fewer might be. A shorter secret is looked for in a
// longer form that holds it (the field it is stored in, filled up with blanks).
inline constexpr std::size_t kShortestSecret = 8;

// From now on every freed block is searched for these (at most eight, each at least
// kShortestSecret bytes, kept in a TPrivatePage).
void WatchFrees(std::vector<std::string_view> secrets);
// Ends the watch; the number of freed blocks that held one of the secrets.
int StopWatching();

// Every copy of secret (a 16-byte piece of it is enough; a shorter secret whole) outside page in
// the process's readable and writable memory, each as "bytes a to b at address in mapping".
std::vector<std::string> FindCopies(const TPrivatePage& page, std::string_view secret);

} // namespace memwatch
