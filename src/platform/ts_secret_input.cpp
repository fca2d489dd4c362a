#include "ts_secret_input.h"

#include "ts_util.h"

#include <cerrno>
#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace ts {

namespace {

// The terminal state to put back when a signal ends the program while echo is off. Only
// async-signal-safe calls may touch it from the handler.
int g_ttyFd = -1;
int g_promptFd = -1;
termios g_savedTermios{};
volatile sig_atomic_t g_echoOff = 0;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndExit(int signalNumber) {
    if (g_echoOff != 0) {
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
        [[maybe_unused]] const ssize_t written = write(g_promptFd, "\n", 1);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void WriteText(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Puts the signal handlers in place for as long as it lives.
class TSignalRestore {
public:
    TSignalRestore() {
        struct sigaction restore {};
        restore.sa_handler = RestoreTerminalAndExit;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
            sigaction(kRestoreSignals[i], &restore, &previous_[i]);
        }
    }
    ~TSignalRestore() {
        for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
            sigaction(kRestoreSignals[i], &previous_[i], nullptr);
        }
    }
    TSignalRestore(const TSignalRestore&) = delete;
    TSignalRestore& operator=(const TSignalRestore&) = delete;

private:
    struct sigaction previous_[std::size(kRestoreSignals)] = {};
};

} // namespace

TSecretLineResult ReadSecretLine(int fd, std::string& line, int* error) {
    SecureWipe(line);
    bool sawAnything = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (error != nullptr) {
                *error = errno;
            }
            SecureWipe(line);
            return TSecretLineResult::Failed;
        }
        if (n == 0) {
            break;
        }
        sawAnything = true;
        if (c == '\n') {
            break;
        }
        if (line.size() >= kMaxSecretLine) {
            SecureWipe(line);
            return TSecretLineResult::TooLong;
        }
        // Reserved up front: a growing string would leave copies of the secret behind.
        if (line.capacity() < kMaxSecretLine) {
            line.reserve(kMaxSecretLine);
        }
        line.push_back(c);
    }
    if (!sawAnything) {
        return TSecretLineResult::NoInput;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return TSecretLineResult::Read;
}

TSecretLineResult ReadSecretLineWithoutEcho(int fd, int promptFd, std::string_view prompt,
                                            std::string& line, int* error) {
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        return ReadSecretLine(fd, line, error);
    }
    const TSignalRestore restoreOnSignal;
    g_ttyFd = fd;
    g_promptFd = promptFd;
    g_savedTermios = saved;

    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;
    g_echoOff = 1;
    if (tcsetattr(fd, TCSAFLUSH, &silent) != 0) {
        g_echoOff = 0;
        SecureWipe(line);
        return TSecretLineResult::EchoStaysOn;
    }
    WriteText(promptFd, prompt);
    const TSecretLineResult result = ReadSecretLine(fd, line, error);
    tcsetattr(fd, TCSAFLUSH, &saved);
    g_echoOff = 0;
    // The user's Enter was not echoed either.
    WriteText(promptFd, "\n");
    return result;
}

} // namespace ts
