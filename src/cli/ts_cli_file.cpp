#include "ts_cli.h"

#include "tl_ini.h"
#include "ts_class.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

std::string SystemError(int error) {
    return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A symbolic link is followed, so that the file it points to is replaced, not the link.
std::string ResolveTarget(const std::string& fileName) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        realpath(fileName.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return fileName;
}

void WriteAll(int fd, const std::string& content, const std::string& fileName) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ECliError(kExitCannotWrite,
                            "cannot write " + fileName + ": " + SystemError(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string ReadWholeFile(const std::string& fileName) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ECliError(kExitCannotRead, "cannot open " + fileName + ": " + SystemError(errno));
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        throw ECliError(kExitCannotRead, "cannot read " + fileName + ": it is a folder");
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            throw ECliError(kExitCannotRead, "cannot read " + fileName + ": " + SystemError(error));
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

void WriteFileAtomically(const std::string& fileName, const std::string& content) {
    const std::string target = ResolveTarget(fileName);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        throw ECliError(kExitCannotWrite,
                        "cannot write " + fileName + ": it exists and is not an ordinary file");
    }
    const std::string folder = FolderOf(target);
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    // mkstemp creates the file with mode 0600.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        throw ECliError(kExitCannotWrite,
                        "cannot create a file in " + folder + ": " + SystemError(errno));
    }
    try {
        if (exists) {
            fchmod(fd, existing.st_mode & 07777);
        }
        WriteAll(fd, content, fileName);
        if (fsync(fd) != 0) {
            throw ECliError(kExitCannotWrite,
                            "cannot write " + fileName + ": " + SystemError(errno));
        }
        if (close(fd) != 0) {
            throw ECliError(kExitCannotWrite,
                            "cannot write " + fileName + ": " + SystemError(errno));
        }
    } catch (...) {
        close(fd);
        unlink(temp.c_str());
        throw;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        throw ECliError(kExitCannotWrite, "cannot replace " + fileName + ": " + SystemError(error));
    }
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void ApplyHeaderKey() {
    std::string value;
    std::string source;
    if (const char* fromEnvironment = std::getenv("TOLVAR_HEADER_KEY");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        value = fromEnvironment;
        source = "TOLVAR_HEADER_KEY";
    } else {
        // The program's settings file, found as the program finds it, with tvlcli standing
        // in for the program in its own folder.
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) {
            return;
        }
        exe[n] = '\0';
        SetProgramFilePath(QString::fromStdString(FolderOf(exe) + "/tolvarsecrets"));
        const TtvIniFile settings(ProgramSettingsFileName());
        value = settings.ReadString(QStringLiteral("Security"), QStringLiteral("HeaderKey"), {})
                    .toStdString();
        source = settings.FileName().toStdString();
    }
    if (value.empty()) {
        return;
    }
    std::string key = Utf8ToKeyStoreText(value, "header key from " + source);
    WipeText(value);
    if (key.size() != ts::kHeaderKeyLength) {
        WipeText(key);
        throw ECliError(kExitUsage, "the header key from " + source + " must be exactly " +
                                        std::to_string(ts::kHeaderKeyLength) + " characters long");
    }
    ts::SetHeaderKey(key);
    WipeText(key);
}

} // namespace cli
