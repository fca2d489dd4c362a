#include "ts_filelock.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace ts {

namespace {

// Lock one byte far beyond any key file, so that servers with mandatory byte-range
// locking (SMB) never block the reads and writes of the data itself.
constexpr off_t kLockOffset = 0x40000000;

struct flock LockRange(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    fl.l_pid = 0; // required to be 0 for open file description locks
    return fl;
}

int OpenRetrying(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string Unescape(const std::string& field) {
    // mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::strtol(oct.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

bool HasOption(const std::string& options, const std::string& wanted) {
    std::stringstream ss(options);
    std::string opt;
    while (std::getline(ss, opt, ',')) {
        if (opt == wanted || opt.rfind(wanted + "=", 0) == 0) {
            return true;
        }
    }
    return false;
}

bool IsUnder(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") {
        return true;
    }
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

bool TSharedFileLock::TestExclusive(const std::string& path) {
    // Asking instead of locking needs no write access and leaves no window in which this
    // test itself would make another instance fall back to read-only mode.
    const int fd = OpenRetrying(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct flock fl = LockRange(F_WRLCK);
    const int rc = ::fcntl(fd, F_OFD_GETLK, &fl);
    ::close(fd);
    return rc == 0 && fl.l_type == F_UNLCK;
}

int TSharedFileLock::Acquire(const std::string& path) {
    const int fd = OpenRetrying(path, O_RDWR);
    if (fd < 0) {
        return -1;
    }
    struct flock fl = LockRange(F_RDLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void TSharedFileLock::Release(int& handle) {
    if (handle >= 0) {
        ::close(handle);
        handle = -1;
    }
}

bool TSharedFileLock::LocksAreLocalOnlyIn(const std::string& mountinfo, const std::string& path) {
    std::istringstream lines(mountinfo);
    std::string line;
    std::string bestPoint;
    bool bestLocal = false;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point mount-options [optional...] - type source
        // super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string field;
        while (fields >> field) {
            f.push_back(field);
        }
        std::size_t dash = 0;
        for (std::size_t i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash == 0 || dash + 2 >= f.size()) {
            continue;
        }
        const std::string point = Unescape(f[4]);
        if (!IsUnder(path, point) || point.size() < bestPoint.size()) {
            continue;
        }
        const std::string type = f[dash + 1];
        const std::string options = f[5] + "," + (dash + 3 < f.size() ? f[dash + 3] : "");
        bool local = false;
        if (type.rfind("nfs", 0) == 0) {
            local = HasOption(options, "nolock") ||
                    (HasOption(options, "local_lock") && !HasOption(options, "local_lock=none"));
        } else if (type == "cifs" || type == "smb3") {
            local = HasOption(options, "nobrl");
        }
        bestPoint = point;
        bestLocal = local;
    }
    return bestLocal;
}

bool TSharedFileLock::LocksAreLocalOnly(const std::string& path) {
    char resolved[PATH_MAX];
    const std::string target = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return LocksAreLocalOnlyIn(text.str(), target);
}

} // namespace ts
