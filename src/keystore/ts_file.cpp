#include "ts_file.h"
#include "ts_errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts {

namespace {

using TOperation = EFileError::TOperation;

class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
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
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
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

// Reads from offset 0 up to the end of the file; returns 0 or the errno.
int ReadAll(int fd, Bytes& out, std::size_t sizeHint) {
    out.clear();
    out.reserve(sizeHint);
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

bool FolderRefuses(int error) {
    return error == EXDEV || error == EPERM || error == EACCES || error == EBUSY;
}

void SyncFolder(const std::string& folder) {
    // The content is already in place; a folder that cannot be flushed (some file systems
    // do not support it) does not make the save fail.
    TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        ::fsync(dir.Get());
    }
}

} // namespace

Bytes ReadWholeFile(const std::string& fileName) {
    TFd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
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
    Bytes data;
    const std::size_t hint = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    if (const int error = ReadAll(fd.Get(), data, hint); error != 0) {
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

    auto attempt = [&]() -> int {
        if (int error = WriteAll(fd.Get(), data, 0); error != 0) {
            return error;
        }
        if (::fsync(fd.Get()) != 0) {
            return errno;
        }
        if (data.size() < old.size()) {
            if (::ftruncate(fd.Get(), static_cast<off_t>(data.size())) != 0 ||
                ::fsync(fd.Get()) != 0) {
                return errno;
            }
        }
        Bytes check;
        const int error = ReadAll(fd.Get(), check, data.size());
        const bool same = error == 0 && check == data;
        SecureWipe(check);
        if (error != 0) {
            return error;
        }
        return same ? 0 : EIO;
    };

    const int error = attempt();
    if (error == 0) {
        SecureWipe(old);
        return;
    }
    // Put the old content back. Its blocks are still allocated (the file was not cut before
    // the new content was complete), so this rarely needs new space.
    bool restored = WriteAll(fd.Get(), old, 0) == 0 &&
                    ::ftruncate(fd.Get(), static_cast<off_t>(old.size())) == 0 &&
                    ::fsync(fd.Get()) == 0;
    if (restored) {
        Bytes check;
        restored = ReadAll(fd.Get(), check, old.size()) == 0 && check == old;
        SecureWipe(check);
    }
    SecureWipe(old);
    if (!restored) {
        throw EFileError(TOperation::Write, fileName, error,
                         "the previous content could not be restored");
    }
    throw EFileError(TOperation::Write, fileName, error);
}

void WriteFileSafely(const std::string& fileName, std::string_view data) {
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
    const mode_t mode = exists ? (st.st_mode & 07777) : 0600;
    const bool fileWritable = exists;

    std::string temporary = folder + "/." + BaseNameOf(target) + ".XXXXXX";
    TFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (fileWritable && FolderRefuses(error)) {
            WriteFileInPlace(target, data);
            return;
        }
        throw EFileError(exists ? TOperation::Write : TOperation::Create, fileName, error);
    }

    auto fail = [&](TOperation operation, int error) {
        fd.Close();
        ::unlink(temporary.c_str());
        throw EFileError(operation, fileName, error);
    };

    if (int error = WriteAll(fd.Get(), data, 0); error != 0) {
        fail(TOperation::Write, error);
    }
    if (::fsync(fd.Get()) != 0) {
        fail(TOperation::Write, errno);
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
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        if (fileWritable && FolderRefuses(error)) {
            WriteFileInPlace(target, data);
            return;
        }
        throw EFileError(TOperation::Replace, fileName, error);
    }
    SyncFolder(folder);
}

} // namespace ts
