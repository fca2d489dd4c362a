// Runs part of a test in a child process: for what the test process itself must not do
// (take a mount namespace, give up root) and for what must come from another process (a
// second instance testing a lock).
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs body in a child process after prepare succeeded there; returns the child's exit code,
// failedPrepare when prepare failed, 98 when body threw and 97 when the child did not exit
// normally.
inline int InChild(const std::function<bool()>& prepare, int failedPrepare,
                   const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!prepare()) {
            ::_exit(failedPrepare);
        }
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

inline int InChild(const std::function<int()>& body) {
    return InChild([] { return true; }, 0, body);
}

constexpr int kNoNamespace = 77;

// Runs body in a child process with a mount namespace of its own, so that it can mount
// without touching the machine. Returns the child's exit code; kNoNamespace when the
// system does not allow that.
inline int InMountNamespace(const std::function<int()>& body) {
    return InChild(
        [] {
            return ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        },
        kNoNamespace, body);
}

// Runs body as an ordinary user: in a child process that gives up root where the tests run as
// root (permission bits do not stop root), else directly.
inline int AsOrdinaryUser(const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    return InChild(
        [] {
            constexpr uid_t kNobody = 65534;
            return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                   ::setresuid(kNobody, kNobody, kNobody) == 0;
        },
        96, body);
}

// The first folder on the way to path that other users may not pass (no search permission for
// others), or an empty text when an ordinary user can reach path. Tests that give up root need
// their files where that user can reach them; where it cannot be, they skip and say why.
inline std::string FolderClosedToOthers(const std::filesystem::path& path) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    for (std::filesystem::path folder = absolute.parent_path();; folder = folder.parent_path()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
            return folder.string();
        }
        if (folder == folder.root_path()) {
            return {};
        }
    }
}

// Replaces the child process by program; should that fail, says why on standard error (the
// test shows it) and exits with 127, as a shell does.
inline void ExecOrReport(const char* program, char* const argv[]) {
    ::execv(program, argv);
    const int error = errno;
    std::fprintf(stderr, "execv %s: %s (errno %d)\n", program, std::strerror(error), error);
    std::fflush(stderr);
    ::_exit(127);
}
