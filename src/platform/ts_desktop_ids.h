// The names under which the desktop knows the program and its key files. The installed menu
// entry, icon, MIME package and metainfo are generated from these constants, and the per-user
// file-type registration must write the same names: then a system-wide install and a
// registration from the settings dialog describe one file type and one application, and the
// check "some other type already claims *.tvl" does not mistake the installed type for a
// stranger.
#pragma once

namespace ts {

// The MIME type of key files (*.tvl, and the predecessor's *.lok lists, which the same reader
// opens).
inline constexpr char kKeyFileMimeType[] = "application/x-tolvarsecrets";

// The desktop-entry id (the .desktop file's name without its extension), which is also the
// AppStream id and the name of the application icon.
inline constexpr char kDesktopFileId[] = "org.tolvar.tolvarsecrets";

} // namespace ts
