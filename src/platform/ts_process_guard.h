// What the program and tvlcli set up for themselves first thing, before they touch a secret.
#pragma once

namespace ts {

// No core dumps: a dump would hold the master password and every key in the clear. The
// process is also marked undumpable, so that other processes of the same user can neither
// attach to it nor read its memory. Writes beyond the file-size limit (ulimit -f) then fail
// with EFBIG, which the safe write reports, instead of killing the process halfway through a
// save. Returns false when one of these could not be set; the process may run on regardless.
bool GuardProcess();

} // namespace ts
