// The few system calls through which the safe write reaches the disk. The program keeps the
// system's own; a test replaces one to make it fail, or to stop the process, at a chosen point
// of a save. Each returns what the system call returns and sets errno the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace ts {

struct TFileCalls {
    std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> Write;
    std::function<int(int fd)> SyncFile;
    std::function<int(const char* from, const char* to)> Rename;
    std::function<int(int folderFd)> SyncFolder;
};

// The calls in force for the whole process.
TFileCalls& FileCalls();
// The system's own calls.
TFileCalls SystemFileCalls();

} // namespace ts
