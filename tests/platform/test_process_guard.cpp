#include "ts_process_guard.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// In a child process, since the guard changes the whole process: no core file, no ptrace or
// /proc access from others, and a write past the file-size limit that fails instead of
// killing the process.
TEST(ProcessGuard, NoCoreDumpAndTheFileSizeLimitFailsWrites) {
    const TTempDir folder;
    const std::string file = folder / "big";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit fileSize{4096, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        if (!ts::GuardProcess()) {
            ::_exit(1);
        }
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        if (core.rlim_cur != 0 || core.rlim_max != 0) {
            ::_exit(2);
        }
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
            ::_exit(3);
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string data(8192, 'x');
        const ssize_t first = ::write(fd, data.data(), data.size());
        const ssize_t second = ::write(fd, data.data(), data.size());
        ::_exit(first == 4096 && second < 0 && errno == EFBIG ? 0 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
