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
// A key file: at most kLargestKeyFile bytes.
Bytes ReadWholeFile(const std::string& fileName);

// Replaces the file's content so that it is never half-written: the new content goes to a
// temporary file in the same folder, is flushed, and is renamed over the target; the folder
// is flushed too. A symbolic link is followed to its target (the link stays). An existing
// file keeps its permissions; a new one gets 0600. Where the folder refuses the temporary file
// or the rename but the file itself is writable (some network shares), the content is written
// in place instead, with the old content kept until the new one has been read back.
// On any failure the old file is byte-identical and no temporary file is left behind; a save
// that was killed leaves at most its temporary file, which the next save of the file removes.
// After a save by rename the file is a new one: other hard links keep the old content.
void WriteFileSafely(const std::string& fileName, std::string_view data);

// The in-place fallback of WriteFileSafely on its own: the file must exist and be writable.
// Should the new content not go in completely, the old content is written back.
void WriteFileInPlace(const std::string& fileName, std::string_view data);

} // namespace ts
