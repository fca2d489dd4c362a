// The shared-file lock that lets several instances (also on several workstations sharing
// a network folder) agree on who edits a key file.
//
// The editing instance keeps a descriptor of the file open with a shared open file
// description lock; another instance's test for exclusive use then fails and it falls
// back to read-only mode. Open file description locks belong to the descriptor, not to
// the process, so closing some other descriptor of the same file never drops them.
#pragma once

#include <string>

namespace ts {

class TSharedFileLock {
public:
    // True when nobody holds a lock on the file, so this instance may use it exclusively.
    // False when another holder exists or the file cannot be opened at all.
    static bool TestExclusive(const std::string& path);

    // Opens the file for reading and writing, allowing others every access, and takes the
    // shared lock. Returns the descriptor that holds it, or -1 when that fails.
    static int Acquire(const std::string& path);

    // Closes a descriptor returned by Acquire and sets it to -1; -1 is left alone.
    static void Release(int& handle);

    // True when the mount holding the path keeps locks local to this machine (NFS with
    // nolock or local_lock, CIFS with nobrl), so other workstations would not see them.
    static bool LocksAreLocalOnly(const std::string& path);

    // The mount options of the mount holding the path, read from the given mountinfo text.
    // Exposed so that the decision above can be checked against sample mount tables.
    static bool LocksAreLocalOnlyIn(const std::string& mountinfo, const std::string& path);
};

} // namespace ts
