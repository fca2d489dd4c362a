// Reading and safe writing of whole files. Failures raise EFileError.
#pragma once

#include "ts_util.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ts {

// The whole file in memory. Only an ordinary file is read (a link is followed to it), and
// only when it holds at most maxSize bytes: a folder, a device, a FIFO or a socket, and a file
// that is too large, raise EFileError at once, before anything is read.
Bytes ReadWholeFile(const std::string& fileName, std::uint64_t maxSize);
// A key file: its first bytes are read first, and then no more than its header says a key file
// of its kind and counts can hold (KeyFileReadBound), at most kLargestKeyFile bytes. Bytes
// that are no key file come back as their first few, enough for the reader to refuse them.
// While a save in place is writing the file, the read waits for it. A file too large for
// the memory left raises EFileError (ENOMEM).
Bytes ReadWholeFile(const std::string& fileName);

// Whether data begins with the mark a save in place leaves until the new content is whole,
// so that it was interrupted (killed, a crash, a power cut); rescueCopy then gets the path
// of the copy of the old content the save made first (empty where the mark had no room for
// it).
bool IsInterruptedSave(std::string_view data, std::string* rescueCopy = nullptr);

// The rescue copy that the mark of an interrupted save of fileName names (IsInterruptedSave
// gives named), when it is there and is one this program made for this file: in the user's
// rescue folder, named for this file, an ordinary file of the user's. Empty otherwise: a mark
// can be forged, and neither content from elsewhere nor the removal of another file may
// follow from it.
std::string UsableRescueCopy(const std::string& fileName, const std::string& named);

// Puts back the content that an interrupted save in place was replacing: when the file bears
// the mark and names a usable rescue copy (UsableRescueCopy), the copy's content is written
// over the file by WriteFileSafely, so never half; then the copy goes, with the file's older
// ones. Returns the path of the copy put back; empty, and nothing changed, when the file bears
// no mark or names no usable copy. Raises EFileError when a file cannot be read or written.
std::string RestoreInterruptedSave(const std::string& fileName);

// Removes the rescue copies of fileName that it no longer needs: those older than the file,
// for a file that was read whole. Nothing goes while a save in place holds the file or while
// it bears the mark of an interrupted one.
void RemoveOutdatedRescueCopies(const std::string& fileName);

// Replaces the file's content so that it is never half-written: the new content goes to a
// temporary file in the same folder, is flushed, and is renamed over the target; the folder
// is flushed too. A symbolic link is followed to its target (the link stays). An existing
// file keeps its permissions; a new one gets 0600. Where the folder refuses the temporary file
// or the rename but the file itself is writable (some network shares), the content is written
// in place instead (WriteFileInPlace), with a rescue copy of the old content kept until the
// new one has been read back. Saves of one file at once never disturb each other: each one
// that succeeds leaves its own content whole, the last one stays.
// On any failure the old file is byte-identical and no temporary file is left behind; a save
// that was killed leaves at most its temporary file, which the next save of the file removes.
// After a save by rename the file is a new one: other hard links keep the old content.
void WriteFileSafely(const std::string& fileName, std::string_view data);

// As WriteFileSafely, for content that holds secrets in the clear (text exports, exports for
// other managers, a printed key sheet saved as a file): the file is readable and writable by
// its owner only (0600), also where it replaces a file that others could read, and the content
// is never readable by others on its way there.
void WritePrivateFile(const std::string& fileName, std::string_view data);

// The in-place fallback of WriteFileSafely on its own: the file must exist and be writable.
// First a complete, flushed rescue copy of the old content goes to the user's state folder
// ($XDG_STATE_HOME/tolvar, by default ~/.local/state/tolvar); without one nothing is written.
// Then the file is marked (IsInterruptedSave), the new content goes in behind the mark, and
// its first bytes replace the mark last, so that a write stopped anywhere leaves the old
// file, the new one or a marked one, never a mix. The rescue copy goes once the new content
// has been flushed and read back. Should the new content not go in completely, the old
// content is written back the same way; should that fail too, the rescue copy stays.
void WriteFileInPlace(const std::string& fileName, std::string_view data);

} // namespace ts
