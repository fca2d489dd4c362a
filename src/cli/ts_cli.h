// The command-line companion: exit codes, its error type and the pieces its commands share.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts {
class TSecretList;
}

namespace cli {

// Every failure has its own code, so that scripts can tell them apart.
enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,        // an unexpected error (a fault of the program)
    kExitUsage = 2,           // unknown command or option, wrong number of arguments
    kExitCannotRead = 3,      // an input file is missing or cannot be read
    kExitRejected = 4,        // the file is not a key file this program reads
    kExitWrongPassword = 5,   // the master password does not match
    kExitMalformedJson = 6,   // the JSON file is not valid JSON (or not UTF-8)
    kExitInvalidDocument = 7, // valid JSON that does not describe a document that fits a key file
    kExitNotCp1252 = 8,       // a character that key files (Windows-1252) cannot hold
    kExitCannotWrite = 9,     // the output could not be written
    kExitNoPassword = 10,     // no password could be read, or the two entries differ
    kExitDamaged = 11,        // the key file ends before the content it announces
    kExitDoesNotFit = 12,     // import: entries that a key file cannot hold, and no --fit
    kExitInterrupted = 13,    // a save in place was interrupted; the old content is elsewhere
    kExitNoRescue = 14,       // restore: no interrupted save, or no rescue copy of it at hand
};
// merge: the files merged, with conflicts whose both versions are in OUT. One, as a merge
// driver of git expects it.
inline constexpr int kExitMergeConflicts = 1;

class ECliError : public std::runtime_error {
public:
    ECliError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode Code() const { return code_; }

private:
    ExitCode code_;
};

// The command line as parsed.
struct Arguments {
    bool passwordFromStdin = false;
    std::string fit; // --fit=remarks|skip
    std::string command;
    std::vector<std::string> operands;
};

// ---- Shared by the commands ----
[[noreturn]] void Usage(const std::string& message);
void ExpectOperands(const Arguments& arguments, std::size_t count, const char* names);
// Reads a key file into document and proves its master password.
void OpenKeyFile(const Arguments& arguments, const std::string& fileName,
                 ts::TSecretList& document);
// The master password of a new key file (asked twice on a terminal).
std::string NewPassword(const Arguments& arguments);
void WriteStandardOutput(const std::string& text);
void RefuseSameFile(const std::string& in, const std::string& out);

// ---- Other managers' formats (ts_cli_interop.cpp) ----
int Import(const Arguments& arguments);
int ExportAs(const Arguments& arguments);

// ---- Windows-1252 ----
// Raises kExitNotCp1252 naming Character, which a key file cannot hold, and Where.
[[noreturn]] void RefuseCharacter(const QString& character, const std::string& where);
// Encodes Text for the key store or raises kExitNotCp1252 naming the character and Where.
std::string ToKeyStoreText(const QString& text, const std::string& where);
// Decodes UTF-8 input (a typed password, an environment value) for the key store.
std::string Utf8ToKeyStoreText(const std::string& utf8, const std::string& where);
QString FromKeyStoreText(const std::string& bytes);

// ---- Master password ----
// One line from standard input, without its line end.
std::string ReadPasswordLine(int fd);
// Asks on the terminal (/dev/tty) without echo.
std::string AskPassword(const std::string& prompt);

// ---- Files ----
std::string ReadWholeFile(const std::string& fileName);
// Writes Content to FileName so that the file is either complete or untouched (see
// ts::WriteFileSafely); raises kExitCannotWrite.
void WriteOutputFile(const std::string& fileName, const std::string& content);
// The same for content that holds secrets in the clear: the file is for its owner only (see
// ts::WritePrivateFile).
void WritePrivateOutputFile(const std::string& fileName, const std::string& content);
// A key store error's text as tvlcli says it: the key store words sentences for the window's
// dialogs ("Cannot open file ..."), while after "tvlcli: " every message begins small.
std::string KeyStoreMessage(const std::exception& error);
// Whether both names lead to the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// The installation's header key, as the program finds it; raises kExitUsage or kExitNotCp1252
// for a key that cannot be used.
void ApplyHeaderKey();

// ---- Key files and output (ts_cli_main.cpp) ----
// Reads a key file, an encrypted one with password (without it: ts::EPasswordRequired);
// raises the exit code of each failure.
void LoadKeyFile(const std::string& fileName, ts::TSecretList& document,
                 const std::string* password = nullptr);

// ---- Commands of their own files ----
// merge BASE MINE THEIRS OUT (ts_cli_merge.cpp).
int Merge(const std::vector<std::string>& operands, bool passwordFromStdin);

// ---- JSON ----
std::string DocumentToJson(const ts::TSecretList& document);
// Fills an empty document (with the empty master password) from JSON; raises
// kExitMalformedJson, kExitInvalidDocument or kExitNotCp1252.
void DocumentFromJson(const QByteArray& json, ts::TSecretList& document);
// "2024-06-15", or an empty text for no date.
std::string DateText(double date);

} // namespace cli
