#include "ts_file.h"
#include "ts_class.h"
#include "ts_errors.h"
#include "ts_file_calls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <new>
#include <optional>
#include <pwd.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ts {

TFileCalls SystemFileCalls() {
    return {[](int fd, const void* data, std::size_t size, off_t offset) {
                return ::pwrite(fd, data, size, offset);
            },
            [](int fd) { return ::fsync(fd); },
            [](const char* from, const char* to) { return ::rename(from, to); },
            [](int folderFd) { return ::fsync(folderFd); }};
}

TFileCalls& FileCalls() {
    static TFileCalls calls = SystemFileCalls();
    return calls;
}

namespace {

using TOperation = EFileError::TOperation;

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Returns the errno of a failed close, 0 on success.
    int Close() {
        if (fd_ < 0) {
            return 0;
        }
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symbolic links to the path that is finally written, which need not exist
// yet (a link may point to a file still to be created).
std::string ResolveLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            throw EFileError(TOperation::Write, fileName, errno);
        }
        target.resize(static_cast<std::size_t>(length));
        path = (!target.empty() && target[0] == '/') ? target : DirectoryOf(path) + "/" + target;
    }
    throw EFileError(TOperation::Write, fileName, ELOOP);
}

// Returns 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view data, off_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = FileCalls().Write(fd, data.data() + done, data.size() - done,
                                            offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int SyncFile(int fd) {
    return FileCalls().SyncFile(fd) == 0 ? 0 : errno;
}

// Takes a whole-file lock (flock) on fd. A holder that does not let go within some seconds is
// waited for no longer: returns false then, or on a file system without such locks.
bool LockWhole(int fd, int operation) {
    constexpr auto kPatience = std::chrono::seconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Creates the folder and any missing parents; returns 0 or the errno.
int MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// A large buffer about to be filled asks for huge pages: a few faults instead of one per page,
// and the records that keep pointing into it are then reached without a walk of the page
// tables each. Only a hint: where the system has none to give, small pages come as before.
void AskForHugePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > start) {
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

// Reads from offset 0 up to the end of the file, but no more than limit bytes. Straight into
// the buffer; a file that grew meanwhile makes the buffer grow, and the old one is wiped
// before it is freed.
int ReadUpTo(int fd, Bytes& out, std::uint64_t sizeHint, std::uint64_t limit) {
    out.clear();
    const auto expected = static_cast<std::size_t>(std::min(sizeHint, limit));
    out.reserve(expected);
    AskForHugePages(out.data(), expected);
    out.resize(expected);
    std::size_t offset = 0;
    while (offset < static_cast<std::size_t>(limit)) {
        if (offset == out.size()) {
            // The file grew meanwhile.
            Bytes grown;
            grown.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(2 * out.size(), 65536), limit)));
            grown.assign(out);
            SecureWipe(out);
            out = std::move(grown);
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.capacity(), limit)));
        }
        const ssize_t n =
            ::pread(fd, out.data() + offset, out.size() - offset, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            out.resize(offset);
            return error;
        }
        if (n == 0) {
            break;
        }
        offset += static_cast<std::size_t>(n);
    }
    out.resize(offset);
    return 0;
}

// Reads from offset 0 up to the end of the file; returns 0 or the errno (EFBIG for a file
// that holds more than maxSize bytes).
int ReadAll(int fd, Bytes& out, std::size_t sizeHint,
            std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max()) {
    // A byte more than expected, so that the read that fills the buffer also sees the end, and
    // one beyond maxSize, so that a larger file is told apart from one of exactly that size.
    const std::uint64_t limit =
        maxSize == std::numeric_limits<std::uint64_t>::max() ? maxSize : maxSize + 1;
    if (const int error = ReadUpTo(fd, out, std::uint64_t{sizeHint} + 1, limit); error != 0) {
        return error;
    }
    return out.size() > maxSize ? EFBIG : 0;
}

bool FolderRefuses(int error) {
    return error == EXDEV || error == EPERM || error == EACCES || error == EBUSY;
}

// Returns 0 or the errno of a flush that failed. A folder that cannot be opened for reading,
// or a file system that cannot flush folders, is no failure: there is nothing more to do.
int SyncFolder(const std::string& folder) {
    TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid() || FileCalls().SyncFolder(dir.Get()) == 0) {
        return 0;
    }
    const int error = errno;
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP ? 0 : error;
}

// The temporary files of a save are ".<name>.saving-XXXXXX" (mkostemp's six characters), a
// name no user gives a file, and the link that keeps the old file while the folder is flushed
// is the same name with "~". The next save removes exactly these.
constexpr std::size_t kTemporarySuffix = 6;

std::string TemporaryPrefix(const std::string& baseName) {
    return "." + baseName + ".saving-";
}

bool IsLeftoverOf(const std::string& entry, const std::string& baseName) {
    const std::string prefix = TemporaryPrefix(baseName);
    std::size_t length = prefix.size() + kTemporarySuffix;
    if (entry.size() == length + 1 && entry.back() == '~') {
        ++length;
    } else if (entry.size() != length) {
        return false;
    }
    if (entry.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       entry.begin() +
                           static_cast<std::ptrdiff_t>(prefix.size() + kTemporarySuffix),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes what a save that was killed left beside the target. A save in progress holds an
// exclusive lock on its temporary file, so only files that nobody holds any more go.
void RemoveLeftovers(const std::string& folder, const std::string& baseName) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> temporaries;
    std::vector<std::string> keptOld;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsLeftoverOf(name, baseName)) {
            (name.back() == '~' ? keptOld : temporaries).push_back(name);
        }
    }
    ::closedir(dir);
    for (const auto& name : temporaries) {
        const std::string path = folder + "/" + name;
        TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
            ::unlink((path + "~").c_str());
        }
    }
    // A kept old file whose save got past its rename: its temporary file is gone already.
    for (const auto& name : keptOld) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (std::find(temporaries.begin(), temporaries.end(), name.substr(0, name.size() - 1)) !=
            temporaries.end()) {
            continue;
        }
        TFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
    }
}

} // namespace

namespace {

// Opens an ordinary file for reading and returns its size: a folder, a device, a FIFO or a
// socket raises EFileError before anything is read.
std::uint64_t OpenOrdinaryFile(const std::string& fileName, TFd& fd) {
    // Not blocking: opening a FIFO must not wait for a writer. A regular file ignores it.
    fd = TFd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        throw EFileError(TOperation::Open, fileName, errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw EFileError(TOperation::Read, fileName, errno);
    }
    if (S_ISDIR(st.st_mode)) {
        throw EFileError(TOperation::Read, fileName, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        throw EFileError(TOperation::Read, fileName, 0,
                         "not an ordinary file, but a device, a FIFO or a socket");
    }
    return static_cast<std::uint64_t>(st.st_size);
}

[[noreturn]] void ThrowNoMemory(const std::string& fileName, std::uint64_t size) {
    throw EFileError(TOperation::Read, fileName, ENOMEM,
                     "its " + std::to_string(size) + " bytes do not fit into the memory left");
}

// Enough for any header and for the mark of an interrupted save with its path.
constexpr std::uint64_t kKeyFileHeadBytes = 8192;

constexpr std::string_view kInterruptedSaveMagic = "TVLSAVNG";
constexpr std::size_t kInterruptedSaveFixed = kInterruptedSaveMagic.size() + 2;

// What a save in place writes over the first bytes of the file before anything else, and
// replaces by the new first bytes only after everything behind them is on the disk: whoever
// reads the file in between finds this, never a mix of old and new content. It names the
// rescue copy of the old content, fully where room allows. At most room bytes.
Bytes InterruptedSaveMark(const std::string& rescueCopy, std::size_t room) {
    std::string named = rescueCopy;
    if (kInterruptedSaveFixed + named.size() > room) {
        named = BaseNameOf(rescueCopy);
    }
    if (kInterruptedSaveFixed + named.size() > room || named.size() > 0xFFFF) {
        named.clear();
    }
    Bytes mark(kInterruptedSaveMagic);
    mark += static_cast<char>(named.size() & 0xFF);
    mark += static_cast<char>(named.size() >> 8);
    mark += named;
    mark.resize(std::min(mark.size(), room));
    return mark;
}

// The folder for rescue copies: $XDG_STATE_HOME/tolvar, by default ~/.local/state/tolvar.
std::string RescueFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/tolvar";
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.local/state/tolvar";
}

// What the names of a file's rescue copies begin with: the file's name and a digest of its full
// path, so that files of one name in different folders never take each other's copies.
std::string RescueStem(const std::string& fileName) {
    std::string full = fileName;
    if (char* real = ::realpath(fileName.c_str(), nullptr); real != nullptr) {
        full = real;
        std::free(real);
    }
    unsigned char digest[8];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(full.data()),
                       full.size(), nullptr, 0);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string stem = BaseNameOf(full) + ".rescue-";
    for (const unsigned char byte : digest) {
        stem += kHex[byte >> 4];
        stem += kHex[byte & 15];
    }
    return stem + "-";
}

// mkostemp's six characters after the stem.
bool IsRescueCopyName(const std::string& name, const std::string& stem) {
    return name.size() == stem.size() + kTemporarySuffix &&
           name.compare(0, stem.size(), stem) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The same folder, whatever links or spelling lead there.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A complete copy of a file's old content in the rescue folder, flushed, readable by its
// owner only. It stays when the save it protects does not end well.
class TRescueCopy {
public:
    TRescueCopy(const std::string& fileName, std::string_view content) {
        const std::string folder = RescueFolder();
        auto fail = [&](int error) {
            throw EFileError(TOperation::Write, fileName, error,
                             "no rescue copy of its content could be made in \"" +
                                 (folder.empty() ? std::string("~/.local/state/tolvar") : folder) +
                                 "\"; the file was not changed");
        };
        if (folder.empty()) {
            fail(ENOENT);
        }
        if (const int error = MakeFolders(folder); error != 0) {
            fail(error);
        }
        path_ = folder + "/" + RescueStem(fileName) + "XXXXXX";
        TFd fd(::mkostemp(path_.data(), O_CLOEXEC));
        if (!fd.Valid()) {
            const int error = errno;
            path_.clear();
            fail(error);
        }
        int error = WriteAll(fd.Get(), content, 0);
        if (error == 0) {
            error = SyncFile(fd.Get());
        }
        if (error == 0) {
            error = fd.Close();
        }
        if (error == 0) {
            error = SyncFolder(folder);
        }
        if (error != 0) {
            Remove();
            fail(error);
        }
    }
    TRescueCopy(const TRescueCopy&) = delete;
    TRescueCopy& operator=(const TRescueCopy&) = delete;

    const std::string& Path() const { return path_; }
    void Remove() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
            path_.clear();
        }
    }

private:
    std::string path_;
};

// Writes content over the file so that until it is complete the file begins with mark, which
// must not be longer than content. Returns 0 once content has been written, flushed and read
// back, else the errno.
int WriteMarked(int fd, std::string_view content, std::string_view mark) {
    const std::size_t head = mark.size();
    if (int error = WriteAll(fd, mark, 0); error != 0) {
        return error;
    }
    if (int error = SyncFile(fd); error != 0) {
        return error;
    }
    if (int error = WriteAll(fd, content.substr(head), static_cast<off_t>(head)); error != 0) {
        return error;
    }
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        return errno;
    }
    if (int error = SyncFile(fd); error != 0) {
        return error;
    }
    if (int error = WriteAll(fd, content.substr(0, head), 0); error != 0) {
        return error;
    }
    if (int error = SyncFile(fd); error != 0) {
        return error;
    }
    Bytes check;
    const int error = ReadAll(fd, check, content.size());
    const bool same = error == 0 && check == content;
    SecureWipe(check);
    if (error != 0) {
        return error;
    }
    return same ? 0 : EIO;
}

} // namespace

bool IsInterruptedSave(std::string_view data, std::string* rescueCopy) {
    if (!data.starts_with(kInterruptedSaveMagic)) {
        return false;
    }
    if (rescueCopy != nullptr) {
        rescueCopy->clear();
        if (data.size() >= kInterruptedSaveFixed) {
            const std::size_t length =
                static_cast<unsigned char>(data[kInterruptedSaveMagic.size()]) |
                static_cast<std::size_t>(
                    static_cast<unsigned char>(data[kInterruptedSaveMagic.size() + 1]))
                    << 8;
            if (data.size() >= kInterruptedSaveFixed + length) {
                rescueCopy->assign(data.substr(kInterruptedSaveFixed, length));
            }
        }
    }
    return true;
}

Bytes ReadWholeFile(const std::string& fileName, std::uint64_t maxSize) {
    TFd fd;
    const std::uint64_t size = OpenOrdinaryFile(fileName, fd);
    const auto tooLarge = [&] {
        return EFileError(TOperation::Read, fileName, EFBIG,
                          "more than " + std::to_string(maxSize) + " bytes");
    };
    if (size > maxSize) {
        throw tooLarge();
    }
    Bytes data;
    int error = 0;
    try {
        error = ReadAll(fd.Get(), data, static_cast<std::size_t>(size), maxSize);
    } catch (const std::bad_alloc&) {
        SecureWipe(data);
        ThrowNoMemory(fileName, size);
    }
    if (error != 0) {
        SecureWipe(data);
        if (error == EFBIG) {
            throw tooLarge();
        }
        throw EFileError(TOperation::Read, fileName, error);
    }
    return data;
}

Bytes ReadWholeFile(const std::string& fileName) {
    TFd fd;
    const std::uint64_t size = OpenOrdinaryFile(fileName, fd);
    // A save in place holds the file until it is whole again; one that hangs is not waited
    // for without end, and what it left is then recognised by its mark.
    LockWhole(fd.Get(), LOCK_SH);
    // The header first: it bounds what the rest can hold, so that neither a huge file nor a
    // header that claims much makes us take in more than a key file of its counts can be.
    Bytes head;
    if (const int error = ReadUpTo(fd.Get(), head, size + 1, kKeyFileHeadBytes); error != 0) {
        throw EFileError(TOperation::Read, fileName, error);
    }
    const std::uint64_t limit = std::min(KeyFileReadBound(head), kLargestKeyFile);
    if (limit <= head.size() || head.size() < kKeyFileHeadBytes) {
        head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, head.size())));
        return head;
    }
    SecureWipe(head);
    Bytes data;
    int error = 0;
    try {
        // One byte beyond the size: the read that finds the end then needs no larger buffer,
        // and the document, which keeps these bytes, holds the file once, not twice.
        error = ReadUpTo(fd.Get(), data, size + 1, limit);
    } catch (const std::bad_alloc&) {
        SecureWipe(data);
        ThrowNoMemory(fileName, std::min(size, limit));
    }
    if (error != 0) {
        SecureWipe(data);
        throw EFileError(TOperation::Read, fileName, error);
    }
    return data;
}

void WriteFileInPlace(const std::string& fileName, std::string_view data) {
    TFd fd(::open(fileName.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
        throw EFileError(TOperation::Write, fileName, errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw EFileError(TOperation::Write, fileName, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw EFileError(TOperation::Write, fileName, 0, "not an ordinary file");
    }
    // One save in place at a time, and readers wait for it: each sees a whole file.
    if (!LockWhole(fd.Get(), LOCK_EX) && errno == EWOULDBLOCK) {
        throw EFileError(TOperation::Write, fileName, EWOULDBLOCK, "another program is writing it");
    }
    // Its size as the save before us left it.
    if (::fstat(fd.Get(), &st) != 0) {
        throw EFileError(TOperation::Write, fileName, errno);
    }
    // The old content stays in memory, checked against the file's size, until the new content
    // has been written, flushed and read back.
    Bytes old;
    if (const int error = ReadAll(fd.Get(), old, static_cast<std::size_t>(st.st_size));
        error != 0) {
        throw EFileError(TOperation::Read, fileName, error);
    }
    if (old.size() != static_cast<std::size_t>(st.st_size)) {
        SecureWipe(old);
        throw EFileError(TOperation::Read, fileName, 0, "the file changed while it was being read");
    }
    // A crash, a power cut or a kill can stop the write at any point: the old content is on
    // the disk elsewhere first, and the file is marked until the new content is whole.
    std::optional<TRescueCopy> rescue;
    try {
        rescue.emplace(fileName, old);
    } catch (...) {
        SecureWipe(old);
        throw;
    }
    const Bytes mark = InterruptedSaveMark(rescue->Path(), std::min(old.size(), data.size()));

    const int error = WriteMarked(fd.Get(), data, mark);
    if (error == 0) {
        SecureWipe(old);
        rescue->Remove();
        return;
    }
    // Put the old content back. Its blocks are still allocated (the file was not cut before
    // the new content was complete), so this rarely needs new space.
    const bool restored = WriteMarked(fd.Get(), old, mark) == 0;
    SecureWipe(old);
    if (!restored) {
        throw EFileError(TOperation::Write, fileName, error,
                         "the previous content could not be restored; it is in the rescue "
                         "copy \"" +
                             rescue->Path() + "\"");
    }
    rescue->Remove();
    throw EFileError(TOperation::Write, fileName, error);
}

namespace {

enum class TFileMode { Kept, Private };

void WriteWhole(const std::string& fileName, std::string_view data, TFileMode fileMode) {
    const std::string target = ResolveLinks(fileName);
    const std::string folder = DirectoryOf(target);

    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            throw EFileError(TOperation::Write, fileName, S_ISDIR(st.st_mode) ? EISDIR : 0,
                             S_ISDIR(st.st_mode) ? "" : "not an ordinary file");
        }
        exists = true;
    } else if (errno != ENOENT) {
        throw EFileError(TOperation::Write, fileName, errno);
    }
    // A file the user may not write is not replaced behind its back, even where the folder
    // would allow it.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        throw EFileError(TOperation::Write, fileName, errno);
    }
    const mode_t mode = exists && fileMode == TFileMode::Kept ? (st.st_mode & 07777) : 0600;
    const bool fileWritable = exists;
    // Written in place, the file keeps its inode: it is made private before the content goes in.
    const auto writeInPlace = [&] {
        if (fileMode == TFileMode::Private && ::chmod(target.c_str(), mode) != 0) {
            throw EFileError(TOperation::Write, fileName, errno);
        }
        WriteFileInPlace(target, data);
    };

    RemoveLeftovers(folder, BaseNameOf(target));
    std::string temporary;
    TFd fd;
    // Tells any other save of the file that this temporary file is still in use, up to its
    // rename and the removal of the kept old file: on a descriptor of its own, so that the
    // writing one can be closed (and its error seen) before. The lock goes with the process,
    // so a killed save leaves a file the next one may remove.
    TFd inUse;
    for (int attempt = 0;; ++attempt) {
        temporary = folder + "/" + TemporaryPrefix(BaseNameOf(target)) + "XXXXXX";
        fd = TFd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (!fd.Valid()) {
            const int error = errno;
            if (fileWritable && FolderRefuses(error)) {
                writeInPlace();
                return;
            }
            throw EFileError(exists ? TOperation::Write : TOperation::Create, fileName, error);
        }
        inUse = TFd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // Between its creation and this lock the file looks like a leftover to another save's
        // clean-up, which may have taken it away: then start again with a new one.
        struct stat mine {};
        struct stat held {};
        const bool ours = inUse.Valid() && ::flock(inUse.Get(), LOCK_EX | LOCK_NB) == 0 &&
                          ::fstat(inUse.Get(), &held) == 0 && ::fstat(fd.Get(), &mine) == 0 &&
                          held.st_ino == mine.st_ino && held.st_dev == mine.st_dev &&
                          mine.st_nlink > 0;
        const bool lockUnsupported = !inUse.Valid() && errno != ENOENT;
        if (ours || lockUnsupported || attempt == 15) {
            break;
        }
        inUse.Close();
        fd.Close();
    }

    auto fail = [&](TOperation operation, int error) {
        fd.Close();
        ::unlink(temporary.c_str());
        throw EFileError(operation, fileName, error);
    };

    if (int error = WriteAll(fd.Get(), data, 0); error != 0) {
        fail(TOperation::Write, error);
    }
    if (int error = SyncFile(fd.Get()); error != 0) {
        fail(TOperation::Write, error);
    }
    if (::fchmod(fd.Get(), mode) != 0) {
        fail(TOperation::Write, errno);
    }
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Only possible with the right privileges; otherwise the file becomes ours, as any
        // editor's save would make it.
        [[maybe_unused]] const int ignored = ::fchown(fd.Get(), st.st_uid, st.st_gid);
    }
    if (int error = fd.Close(); error != 0) {
        ::unlink(temporary.c_str());
        throw EFileError(TOperation::Write, fileName, error);
    }
    // A second name for the old file, so that it can be put back should the folder refuse
    // to record the rename. Without hard links (some file systems) the save goes on without.
    const std::string keptOld = temporary + "~";
    const bool oldKept = exists && ::link(target.c_str(), keptOld.c_str()) == 0;
    // The kept old file is in use as long as this save runs: another save must not take it
    // for a leftover once this one's temporary file has been renamed.
    TFd keptInUse;
    if (oldKept) {
        keptInUse = TFd(::open(keptOld.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (keptInUse.Valid()) {
            ::flock(keptInUse.Get(), LOCK_SH | LOCK_NB);
        }
    }
    if (FileCalls().Rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        if (oldKept) {
            ::unlink(keptOld.c_str());
        }
        ::unlink(temporary.c_str());
        if (fileWritable && FolderRefuses(error)) {
            // Our own hold on the old file would keep the write in place waiting.
            keptInUse.Close();
            inUse.Close();
            writeInPlace();
            return;
        }
        throw EFileError(TOperation::Replace, fileName, error);
    }
    if (const int error = SyncFolder(folder); error != 0) {
        // Whether the new name is on the disk is unknown; the old file is what the user had.
        const bool restored = oldKept && ::rename(keptOld.c_str(), target.c_str()) == 0;
        if (restored) {
            SyncFolder(folder);
        }
        throw EFileError(TOperation::Replace, fileName, error,
                         restored ? "the folder could not be flushed; the old file was kept"
                                  : "the folder could not be flushed");
    }
    if (oldKept) {
        ::unlink(keptOld.c_str());
    }
}

} // namespace

void WriteFileSafely(const std::string& fileName, std::string_view data) {
    WriteWhole(fileName, data, TFileMode::Kept);
}

void WritePrivateFile(const std::string& fileName, std::string_view data) {
    WriteWhole(fileName, data, TFileMode::Private);
}

} // namespace ts

namespace ts {

std::string UsableRescueCopy(const std::string& fileName, const std::string& named) {
    const std::string folder = RescueFolder();
    if (folder.empty() || named.empty()) {
        return {};
    }
    // The mark names the copy by its full path where it had room, else by its name alone.
    if (named.find('/') != std::string::npos && !SameFolder(DirectoryOf(named), folder)) {
        return {};
    }
    const std::string name = BaseNameOf(named);
    if (!IsRescueCopyName(name, RescueStem(fileName))) {
        return {};
    }
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return {};
    }
    return path;
}

std::string RestoreInterruptedSave(const std::string& fileName) {
    std::string named;
    {
        Bytes head = ReadWholeFile(fileName);
        const bool marked = IsInterruptedSave(head, &named);
        SecureWipe(head);
        if (!marked) {
            return {};
        }
    }
    const std::string rescue = UsableRescueCopy(fileName, named);
    if (rescue.empty()) {
        return {};
    }
    // Not through a link: what is read is the copy that was checked.
    TFd fd(::open(rescue.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        throw EFileError(TOperation::Open, rescue, errno);
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        return {};
    }
    Bytes old;
    int error = 0;
    try {
        error = ReadAll(fd.Get(), old, static_cast<std::size_t>(st.st_size), kLargestKeyFile);
    } catch (const std::bad_alloc&) {
        SecureWipe(old);
        ThrowNoMemory(rescue, static_cast<std::uint64_t>(st.st_size));
    }
    fd.Close();
    if (error != 0) {
        SecureWipe(old);
        throw EFileError(TOperation::Read, rescue, error);
    }
    try {
        WriteFileSafely(fileName, old);
    } catch (...) {
        SecureWipe(old);
        throw;
    }
    SecureWipe(old);
    // The file holds the old content whole now, flushed: its copy has done its work.
    ::unlink(rescue.c_str());
    RemoveOutdatedRescueCopies(fileName);
    return rescue;
}

void RemoveOutdatedRescueCopies(const std::string& fileName) {
    const std::string folder = RescueFolder();
    if (folder.empty()) {
        return;
    }
    // A save in place holds the file exclusively from before it makes its rescue copy until it
    // is done: while one runs, its copy is not looked at.
    TFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat file {};
    if (!fd.Valid() || ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 || ::fstat(fd.Get(), &file) != 0 ||
        !S_ISREG(file.st_mode)) {
        return;
    }
    Bytes head;
    if (ReadUpTo(fd.Get(), head, kInterruptedSaveMagic.size(), kInterruptedSaveMagic.size()) != 0 ||
        IsInterruptedSave(head)) {
        return;
    }
    const std::string stem = RescueStem(fileName);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> outdated;
    const auto older = [&](const struct stat& st) {
        return st.st_mtim.tv_sec < file.st_mtim.tv_sec ||
               (st.st_mtim.tv_sec == file.st_mtim.tv_sec &&
                st.st_mtim.tv_nsec < file.st_mtim.tv_nsec);
    };
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        if (IsRescueCopyName(entry->d_name, stem) &&
            ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && older(st)) {
            outdated.emplace_back(entry->d_name);
        }
    }
    for (const auto& name : outdated) {
        ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

} // namespace ts
