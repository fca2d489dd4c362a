#include "ts_process_guard.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace ts {

bool GuardProcess() {
    // Both limits at zero: nothing in the process may raise them again.
    const rlimit noCore{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &noCore) == 0;
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    return limited && undumpable && ignored;
}

} // namespace ts
