#include "ts_cli.h"

#include "tl_utils.h"

#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// Longer lines are not passwords; reading stops there instead of growing without end.
constexpr std::size_t kMaxPasswordLine = 4096;

// The terminal state to put back when a signal ends the program while echo is off.
int g_ttyFd = -1;
termios g_savedTermios{};
volatile sig_atomic_t g_echoOff = 0;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminalAndExit(int signalNumber) {
    if (g_echoOff != 0) {
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTermios);
        [[maybe_unused]] const ssize_t written = write(g_ttyFd, "\n", 1);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

QString CharacterName(const QString& character) {
    const char32_t code = character.size() == 2
                              ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                              : character.at(0).unicode();
    const QString codeText =
        QStringLiteral("U+%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper();
    if (character.at(0).isPrint() || character.size() == 2) {
        return QStringLiteral("\u201c%1\u201d (%2)").arg(character, codeText);
    }
    return codeText;
}

} // namespace

std::string ToKeyStoreText(const QString& text, const std::string& where) {
    std::string bytes;
    qsizetype bad = -1;
    if (!EncodeCp1252(text, bytes, &bad)) {
        throw ECliError(kExitNotCp1252, where + ": the character " +
                                            CharacterName(CharacterAt(text, bad)).toStdString() +
                                            " cannot be stored in a key file (Windows-1252)");
    }
    return bytes;
}

std::string Utf8ToKeyStoreText(const std::string& utf8, const std::string& where) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError()) {
        throw ECliError(kExitNotCp1252, where + ": not valid UTF-8");
    }
    std::string bytes = ToKeyStoreText(text, where);
    text.fill(QLatin1Char(' '));
    return bytes;
}

QString FromKeyStoreText(const std::string& bytes) {
    return DecodeCp1252(bytes);
}

void WipeText(std::string& text) {
    if (!text.empty()) {
        explicit_bzero(text.data(), text.size());
    }
    text.clear();
}

std::string ReadPasswordLine(int fd) {
    std::string line;
    bool sawAnything = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            WipeText(line);
            throw ECliError(kExitNoPassword,
                            std::string("cannot read the master password: ") + strerror(errno));
        }
        if (n == 0) {
            break;
        }
        sawAnything = true;
        if (c == '\n') {
            break;
        }
        if (line.size() >= kMaxPasswordLine) {
            WipeText(line);
            throw ECliError(kExitNoPassword, "the master password line is too long");
        }
        line.push_back(c);
    }
    if (!sawAnything) {
        throw ECliError(kExitNoPassword, "no master password given (the input is empty)");
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string AskPassword(const std::string& prompt) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw ECliError(kExitNoPassword, "no terminal to ask for the master password; "
                                         "give it on standard input with --password-stdin");
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        throw ECliError(kExitNoPassword, "cannot switch off the echo of the terminal");
    }

    // A signal while echo is off must not leave the user's terminal silent.
    struct sigaction restore {};
    restore.sa_handler = RestoreTerminalAndExit;
    sigemptyset(&restore.sa_mask);
    struct sigaction previous[std::size(kRestoreSignals)] = {};
    g_ttyFd = fd;
    g_savedTermios = saved;
    for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
        sigaction(kRestoreSignals[i], &restore, &previous[i]);
    }
    const auto putBack = [&] {
        for (std::size_t i = 0; i < std::size(kRestoreSignals); ++i) {
            sigaction(kRestoreSignals[i], &previous[i], nullptr);
        }
        g_ttyFd = -1;
        close(fd);
    };

    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;
    g_echoOff = 1;
    if (tcsetattr(fd, TCSAFLUSH, &silent) != 0) {
        g_echoOff = 0;
        putBack();
        throw ECliError(kExitNoPassword, "cannot switch off the echo of the terminal");
    }
    [[maybe_unused]] ssize_t written = write(fd, prompt.data(), prompt.size());

    std::string line;
    ExitCode failure = kExitOk;
    std::string failureText;
    try {
        line = ReadPasswordLine(fd);
    } catch (const ECliError& error) {
        failure = error.Code();
        failureText = error.what();
    }
    tcsetattr(fd, TCSAFLUSH, &saved);
    g_echoOff = 0;
    written = write(fd, "\n", 1);
    putBack();
    if (failure != kExitOk) {
        throw ECliError(failure, failureText);
    }
    return line;
}

} // namespace cli
