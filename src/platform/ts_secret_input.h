// Reading a password from a terminal or a pipe: one line, never echoed on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ts {

// Longer lines are not passwords; reading stops there instead of growing without end.
inline constexpr std::size_t kMaxSecretLine = 4096;

enum class TSecretLineResult {
    Read,        // a line, perhaps an empty one
    NoInput,     // the input ended before its first byte
    TooLong,     // longer than kMaxSecretLine
    EchoStaysOn, // a terminal whose echo could not be switched off; nothing was read
    Failed,      // the read failed; see the error number
};

// One line from Fd without its line end (a carriage return before the line feed goes too).
// Line is wiped unless the result is Read; *Error receives errno when the result is Failed.
TSecretLineResult ReadSecretLine(int fd, std::string& line, int* error = nullptr);

// The same line, typed without echo when Fd is a terminal: Prompt is shown on PromptFd first,
// and the echo comes back afterwards, also when SIGINT, SIGTERM, SIGHUP or SIGQUIT end the
// program while the line is typed. When Fd is no terminal this is ReadSecretLine, without a
// prompt.
TSecretLineResult ReadSecretLineWithoutEcho(int fd, int promptFd, std::string_view prompt,
                                            std::string& line, int* error = nullptr);

} // namespace ts
