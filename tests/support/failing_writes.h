// A save in place that the disk lets down: chosen writes to the key file fail, and a file left
// as an interrupted save leaves it, marked, with its old content in a rescue copy.
#pragma once

#include "ts_errors.h"
#include "ts_file.h"
#include "ts_file_calls.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

// While it lives, the safe write's writes to the file at path (not those to its rescue copy or
// to any other file) are counted from 1, and those that fails picks fail with EIO. Every write
// takes at most 64 KiB, so that a large content takes many: a save in place writes its mark
// first (write 1), then the content behind it in pieces.
class TFailingWrites {
public:
    TFailingWrites(const std::string& path, std::function<bool(int write)> fails) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        ts::FileCalls().Write = [this, fails = std::move(fails)](int fd, const void* data,
                                                                 std::size_t size, off_t offset) {
            struct stat written {};
            if (::fstat(fd, &written) == 0 && written.st_dev == device_ &&
                written.st_ino == inode_ && fails(++writes_)) {
                errno = EIO;
                return ssize_t{-1};
            }
            return ts::SystemFileCalls().Write(fd, data, std::min<std::size_t>(size, 65536),
                                               offset);
        };
    }
    ~TFailingWrites() { ts::FileCalls() = ts::SystemFileCalls(); }
    TFailingWrites(const TFailingWrites&) = delete;
    TFailingWrites& operator=(const TFailingWrites&) = delete;

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int writes_ = 0;
};

// Leaves fileName as a save in place that neither finished nor put the old content back
// leaves it: marked, and its old content in a rescue copy, whose path it returns (empty
// where that did not come about).
inline std::string LeaveInterruptedSave(const std::string& fileName, std::string_view content) {
    {
        TFailingWrites failing(fileName, [](int write) { return write >= 2; });
        try {
            ts::WriteFileInPlace(fileName, content);
        } catch (const ts::EFileError&) {
        }
    }
    std::string rescue;
    if (!ts::IsInterruptedSave(ts::ReadWholeFile(fileName), &rescue)) {
        rescue.clear();
    }
    return rescue;
}
