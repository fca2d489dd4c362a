#include "ts_secret_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using ts::TSecretLineResult;

namespace {

// What a pipe carrying Input gives.
struct PipeCase {
    const char* name;
    std::string input;
    TSecretLineResult result;
    std::string line;
};

class SecretLineFromPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(SecretLineFromPipe, ReadsOneLine) {
    const PipeCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < c.input.size()) {
            const ssize_t n = write(fds[1], c.input.data() + done, c.input.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    std::string line = "old";
    EXPECT_EQ(ts::ReadSecretLine(fds[0], line), c.result);
    EXPECT_EQ(line, c.line);
    close(fds[0]);
    writer.join();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecretLineFromPipe,
    ::testing::Values(PipeCase{"Line", "Geheim 42\nnext\n", TSecretLineResult::Read, "Geheim 42"},
                      PipeCase{"CarriageReturn", "pw\r\n", TSecretLineResult::Read, "pw"},
                      PipeCase{"NoLineEnd", "pw", TSecretLineResult::Read, "pw"},
                      PipeCase{"EmptyLine", "\n", TSecretLineResult::Read, ""},
                      PipeCase{"NoInput", "", TSecretLineResult::NoInput, ""},
                      PipeCase{"LongestLine", std::string(ts::kMaxSecretLine, 'x') + "\n",
                               TSecretLineResult::Read, std::string(ts::kMaxSecretLine, 'x')},
                      PipeCase{"TooLong", std::string(ts::kMaxSecretLine + 1, 'x') + "\n",
                               TSecretLineResult::TooLong, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SecretLineWithoutEcho, NoTerminalMeansNoPrompt) {
    int input[2];
    int prompt[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe2(prompt, O_NONBLOCK), 0);
    ASSERT_EQ(write(input[1], "pw\n", 3), 3);
    close(input[1]);
    std::string line;
    EXPECT_EQ(ts::ReadSecretLineWithoutEcho(input[0], prompt[1], "Password: ", line),
              TSecretLineResult::Read);
    EXPECT_EQ(line, "pw");
    char c = 0;
    EXPECT_LT(read(prompt[0], &c, 1), 0);
    for (const int fd : {input[0], prompt[0], prompt[1]}) {
        close(fd);
    }
}

// A pseudo-terminal stands in for the user's terminal.
class SecretLineOnTerminal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
    void TearDown() override {
        close(master_);
        close(slave_);
    }

    bool Echoes() const {
        termios state{};
        return tcgetattr(slave_, &state) == 0 && (state.c_lflag & ECHO) != 0;
    }

    // What the terminal shows until Text appears (or 10 s pass).
    std::string WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown_.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    shown_.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return shown_;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string shown_;
};

TEST_F(SecretLineOnTerminal, TypedLineIsNotEchoedAndEchoComesBack) {
    ASSERT_TRUE(Echoes());
    const pid_t child = fork();
    if (child == 0) {
        std::string line;
        const TSecretLineResult result =
            ts::ReadSecretLineWithoutEcho(slave_, slave_, "Password: ", line);
        const bool echoesAgain = Echoes();
        _exit(result == TSecretLineResult::Read && line == "Geheim" && echoesAgain ? 0 : 1);
    }
    ASSERT_NE(WaitFor("Password: ").find("Password: "), std::string::npos);
    EXPECT_FALSE(Echoes());
    ASSERT_EQ(write(master_, "Geheim\n", 7), 7);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Echoes());
    EXPECT_EQ(WaitFor("\n").find("Geheim"), std::string::npos) << shown_;
}

TEST_F(SecretLineOnTerminal, SignalWhileTypingGivesTheEchoBack) {
    // SIGQUIT is handled the same way but would leave a core dump behind.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t child = fork();
        if (child == 0) {
            std::string line;
            ts::ReadSecretLineWithoutEcho(slave_, slave_, "Password: ", line);
            _exit(0);
        }
        shown_.clear();
        ASSERT_NE(WaitFor("Password: ").find("Password: "), std::string::npos);
        ASSERT_FALSE(Echoes());
        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The signal still ends the program, as it would have without the handler.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
        EXPECT_TRUE(Echoes()) << signalNumber;
    }
}

} // namespace
