#include "ts_cli.h"

#include "tl_headerkey.h"
#include "tl_ini.h"
#include "ts_class.h"
#include "ts_errors.h"
#include "ts_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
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
        try {
            content.append(buffer, static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            close(fd);
            throw ECliError(kExitCannotRead,
                            "cannot read " + fileName + ": it does not fit into the memory left");
        }
    }
    close(fd);
    return content;
}

namespace {

void WriteWith(void (*write)(const std::string&, std::string_view), const std::string& fileName,
               const std::string& content) {
    try {
        write(fileName, content);
    } catch (const ts::EFileError& error) {
        throw ECliError(kExitCannotWrite, KeyStoreMessage(error));
    }
}

} // namespace

void WriteOutputFile(const std::string& fileName, const std::string& content) {
    WriteWith(ts::WriteFileSafely, fileName, content);
}

void WritePrivateOutputFile(const std::string& fileName, const std::string& content) {
    WriteWith(ts::WritePrivateFile, fileName, content);
}

std::string KeyStoreMessage(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void ApplyHeaderKey() {
    // The program's settings file, found as the program finds it, with tvlcli standing in for
    // the program in its own folder.
    QString settingsFile;
    char exe[PATH_MAX];
    if (const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
        exe[n] = '\0';
        SetProgramFilePath(QString::fromStdString(FolderOf(exe) + "/tolvarsecrets"));
        settingsFile = ProgramSettingsFileName();
    }
    const THeaderKeyChoice choice = FindHeaderKey(settingsFile);
    const std::string source = choice.Source.toStdString();
    switch (choice.Verdict) {
    case THeaderKeyChoice::TVerdict::Usable:
        ts::SetHeaderKey(choice.Key);
        return;
    case THeaderKeyChoice::TVerdict::NotUtf8:
        throw ECliError(kExitNotCp1252, "header key from " + source + ": not valid UTF-8");
    case THeaderKeyChoice::TVerdict::NotCp1252:
        RefuseCharacter(choice.Refused, "header key from " + source);
    case THeaderKeyChoice::TVerdict::WrongLength:
        break;
    }
    throw ECliError(kExitUsage, "the header key from " + source + " must be exactly " +
                                    std::to_string(ts::kHeaderKeyLength) + " characters long");
}

} // namespace cli
