// tvlcli: looks into key files, dumps them as JSON, builds them from JSON and exports them
// as text, for scripts, backups and migration.
#include "ts_cli.h"

#include "ts_class.h"
#include "ts_errors.h"
#include "ts_file.h"
#include "ts_process_guard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

constexpr const char* kHelp = R"(Usage: tvlcli [--password-stdin] COMMAND ARGUMENTS

Commands:
  info FILE          format version and numbers of keys, categories and TAN lists
                     of a key file (no password needed); of an encrypted key file
                     its encryption and key derivation cost
  dump FILE          the whole key file as JSON (UTF-8) on standard output
  build JSON OUT     writes a key file (format 2.10) from JSON of the shape dump
                     gives; "version" is ignored, members left out are empty
  export FILE OUT    the plain-text export of all keys (every key in the clear)
  protect FILE       encrypts the key file in place under its master password
                     (Argon2id, XChaCha20-Poly1305): without the password nothing
                     in it can be read, header key or not; an encrypted file gets
                     a fresh salt and today's derivation cost
  unprotect FILE     turns an encrypted key file back into a classic one
  restore FILE       puts back the previous content of a key file that an
                     interrupted save left half-written (exit code 13), from the
                     rescue copy its mark names; the copy is removed once the
                     file is whole again. No password needed
  import [--fit=remarks|skip] FORMAT FILE OUT
                     writes a new key file from another manager's unencrypted
                     export; FORMAT: keepass-xml, keepassxc-csv, bitwarden-json,
                     bitwarden-csv, firefox-csv, chrome-csv. A JSON report of
                     every entry that does not fit (too long, outside
                     Windows-1252, trailing blank, duplicate description, over
                     65535 keys or 255 categories) goes to standard output;
                     without --fit nothing is written when one does not fit
  export-as keepass-xml|keepassxc-csv FILE OUT
                     all keys as KeePass 2 XML (keepassxc-cli import reads it) or
                     KeePassXC CSV, categories as groups; OUT is NOT encrypted
                     and is made readable by its owner only
  merge BASE MINE THEIRS OUT
                     three-way merge: BASE is the common ancestor of MINE and
                     THEIRS (one master password opens all three); writes the
                     result to OUT (may be MINE; encrypted when MINE is) and
                     the conflicts as JSON on standard output:
                     {"conflicts": [{"kind", "description" or "tanList",
                     "copy", "tan", "mine", "theirs", "kept", "deletedIn",
                     "lost"}], "nothingLost"}. A key changed on both
                     sides is kept twice, theirs as NAME (conflict DATE);
                     a TAN used on either side stays used; used on both
                     sides, mine's date, amount, currency and description
                     stay and theirs are in the report only ("lost")

Options:
  --fit=remarks      import: an entry that does not fit comes in with shortened
                     fields and the whole values in its remarks; a duplicate
                     description gets a number, (2), (3) ...
  --fit=skip         import: entries that do not fit are left out
  --password-stdin   read the master password as one line from standard input
                     instead of asking on the terminal
  -h, --help         this text
  --version          the version of tvlcli

The master password is never taken from the command line. dump, export,
protect and unprotect check it against the key file; build asks twice on a terminal. Nothing is
written when a command fails: OUT is replaced only by complete content, and a
new OUT is readable by its owner only.

JSON: {"categories": ["Bank", ...],
       "keys": [{"description", "login", "password", "url", "remarks",
                 "category": 1, "icon": 0, "created": "2024-06-15" or null,
                 "expires": ...}],
       "tanLists": [{"name", "tanLength": 6, "benLength": 3,
                     "tans": [{"tan", "ben", "used": true, "date": ...,
                               "amount": 12.5, "currency": "EUR",
                               "description"}]}]}
Category 0 means not filed, n the n-th name of "categories". Texts must fit
Windows-1252 and their fields (40 characters; url 80; remarks 65535;
currency 3; tan and ben their list's lengths).

Header key: TOLVAR_HEADER_KEY, else HeaderKey in [Security] of the settings
file tolvarsecrets.ini (beside tvlcli, or in $XDG_CONFIG_HOME/tolvar when that
folder is not writable), else the built-in default.

Exit codes:
  0   success
  1   unexpected error; merge: the merge had conflicts (OUT holds both versions)
  2   wrong usage, or a header key that is not 7 characters long
  3   an input file is missing or cannot be read (also: not an ordinary file,
      such as a device or a FIFO, or larger than any key file can be)
  4   the file is not a key file this program reads (or an encrypted key file
      with a damaged header)
  5   wrong master password; for an encrypted key file: or the file was altered
  6   the JSON file is malformed (or not UTF-8)
  7   the JSON does not describe a valid document (types, category numbers,
      dates, lengths, limits)
  8   a character that key files (Windows-1252) cannot hold
  9   OUT could not be written
  10  no master password could be read, or the two entries differ; protect:
      the key file has no master password
  11  info, dump: the key file is damaged, it ends before the content it
      announces; the output shows everything that could be read, and standard
      error says what is missing
      merge: one of the three files is damaged so; nothing is written
  12  import: entries do not fit a key file and no --fit was given; the
      report on standard output lists them, nothing was written
  13  the key file was left half-written by an interrupted save (killed, a
      crash, a power cut); standard error names the rescue copy that holds its
      previous content: tvlcli restore FILE puts it back
  14  restore: FILE was not left by an interrupted save, or the rescue copy
      its mark names is missing or is not one this program made for FILE in
      the rescue folder of the user running tvlcli

Where the folder of OUT does not let a new file be made but OUT itself is
writable, OUT is written in place; a complete copy of its old content goes to
$XDG_STATE_HOME/tolvar (default ~/.local/state/tolvar) first and is removed
once the new content is whole. Without that copy nothing is written.
Copies that an interrupted save left go with restore, and once the program
has opened the file whole after them.
)";

} // namespace

[[noreturn]] void Usage(const std::string& message) {
    throw ECliError(kExitUsage, message + " (tvlcli --help shows the usage)");
}

namespace {

Arguments ParseArguments(int argc, char** argv) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--password-stdin") {
            arguments.passwordFromStdin = true;
        } else if (!optionsEnded && argument.starts_with("--fit=")) {
            arguments.fit = argument.substr(6);
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            Usage("unknown option " + argument);
        } else if (arguments.command.empty()) {
            arguments.command = argument;
        } else {
            arguments.operands.push_back(argument);
        }
    }
    return arguments;
}

} // namespace

void ExpectOperands(const Arguments& arguments, std::size_t count, const char* names) {
    if (arguments.operands.size() != count) {
        Usage(arguments.command + " takes " + names);
    }
}

namespace {

std::string VersionText(int version) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", version / 100, version % 100);
    return text;
}

} // namespace

void LoadKeyFile(const std::string& fileName, ts::TSecretList& document,
                 const std::string* password) {
    try {
        if (password != nullptr) {
            document.LoadFromFile(fileName, *password);
        } else {
            document.LoadFromFile(fileName);
        }
    } catch (const ts::EEnvelopeRejected& rejected) {
        throw ECliError(kExitRejected, KeyStoreMessage(rejected));
    } catch (const ts::EWrongPassword&) {
        throw ECliError(kExitWrongPassword, "wrong password, or the file was altered");
    } catch (const ts::EKeyFileRejected& rejected) {
        switch (rejected.Reason()) {
        case ts::EKeyFileRejected::TReason::NotAKeyFile:
            throw ECliError(kExitRejected, fileName + " is not a key file");
        case ts::EKeyFileRejected::TReason::NewerVersion:
            throw ECliError(kExitRejected, fileName + " has format version " +
                                               VersionText(rejected.Version()) +
                                               ", newer than this program reads (" +
                                               VersionText(ts::kNewestVersion) + ")");
        case ts::EKeyFileRejected::TReason::TruncatedHeader:
            throw ECliError(kExitRejected, fileName + " ends inside its header");
        case ts::EKeyFileRejected::TReason::InterruptedSave:
            throw ECliError(kExitInterrupted,
                            fileName + " was left half-written by an interrupted save; " +
                                (rejected.RescueCopy().empty()
                                     ? std::string("its previous content is in the rescue "
                                                   "folder (~/.local/state/tolvar) of the user "
                                                   "who saved it")
                                     : "its previous content is in " + rejected.RescueCopy()));
        }
        throw ECliError(kExitRejected, fileName + ": " + KeyStoreMessage(rejected));
    } catch (const ts::EFileError& error) {
        throw ECliError(kExitCannotRead, KeyStoreMessage(error));
    }
}

namespace {

std::string ReadPassword(const Arguments& arguments, const char* prompt) {
    if (arguments.passwordFromStdin) {
        return ReadPasswordLine(STDIN_FILENO);
    }
    return AskPassword(prompt);
}

std::string TypedPassword(const Arguments& arguments) {
    std::string typed = ReadPassword(arguments, "Master password: ");
    std::string key = Utf8ToKeyStoreText(typed, "master password");
    ts::SecureWipe(typed);
    return key;
}

// The typed password counts without its trailing blanks, case-sensitively.
void ProvePassword(const Arguments& arguments, const ts::TSecretList& document) {
    std::string key = TypedPassword(arguments);
    std::string trimmed = ts::TrimTrailingBlanks(key);
    ts::SecureWipe(key);
    std::string expected = document.MasterPassword();
    const bool matches = trimmed == expected;
    ts::SecureWipe(trimmed);
    ts::SecureWipe(expected);
    if (!matches) {
        throw ECliError(kExitWrongPassword, "wrong master password");
    }
}

} // namespace

// A classic key file is read before the password is asked, so that a missing or foreign file
// is reported first; an encrypted one can be read only with the password.
void OpenKeyFile(const Arguments& arguments, const std::string& fileName,
                 ts::TSecretList& document) {
    try {
        LoadKeyFile(fileName, document);
    } catch (const ts::EPasswordRequired&) {
        std::string key = TypedPassword(arguments);
        try {
            LoadKeyFile(fileName, document, &key);
        } catch (...) {
            ts::SecureWipe(key);
            throw;
        }
        ts::SecureWipe(key);
        return;
    }
    ProvePassword(arguments, document);
}

std::string NewPassword(const Arguments& arguments) {
    std::string typed = ReadPassword(arguments, "New master password: ");
    if (!arguments.passwordFromStdin) {
        std::string again = AskPassword("Repeat the master password: ");
        const bool same = again == typed;
        ts::SecureWipe(again);
        if (!same) {
            ts::SecureWipe(typed);
            throw ECliError(kExitNoPassword, "the two entries of the master password differ");
        }
    }
    std::string key = Utf8ToKeyStoreText(typed, "master password");
    ts::SecureWipe(typed);
    // Longer passwords would be cut, and the full text typed later would no longer match.
    if (ts::TrimTrailingBlanks(key).size() > static_cast<std::size_t>(ts::kTextWidth)) {
        ts::SecureWipe(key);
        throw ECliError(kExitNoPassword, "the master password is longer than 40 characters");
    }
    if (ts::TrimTrailingBlanks(key).size() < 2) {
        std::fprintf(stderr, "tvlcli: warning: with a master password of fewer than two "
                             "characters the key file stores every field in the clear\n");
    }
    return key;
}

void WriteStandardOutput(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ECliError(kExitCannotWrite,
                            std::string("cannot write standard output: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
}

void RefuseSameFile(const std::string& in, const std::string& out) {
    if (SameFile(in, out)) {
        Usage("OUT must not be the input file " + in);
    }
}

namespace {

// Told after the output, which holds everything the file still gave.
int ReportDamage(const std::string& fileName, const ts::TSecretList& document) {
    if (!document.Truncated()) {
        return kExitOk;
    }
    std::fprintf(stderr, "tvlcli: %s is damaged. %s\n", fileName.c_str(),
                 document.Truncation().Text().c_str());
    return kExitDamaged;
}

int EnvelopeInfo(const std::string& fileName) {
    ts::TEnvelopeHeader header;
    try {
        header = ts::ReadEnvelopeHeader(ts::ReadWholeFile(fileName), fileName);
    } catch (const ts::EEnvelopeRejected& rejected) {
        throw ECliError(kExitRejected, KeyStoreMessage(rejected));
    } catch (const ts::EFileError& error) {
        throw ECliError(kExitCannotRead, KeyStoreMessage(error));
    }
    std::printf("File:        %s\n", fileName.c_str());
    std::printf("Format:      encrypted key file (envelope version %d)\n", header.Version);
    std::printf("Encryption:  XChaCha20-Poly1305, key from %s\n",
                ts::EnvelopeParametersText(header.Parameters).c_str());
    std::printf("Content:     %llu bytes%s; keys, categories and TAN lists need the password\n",
                static_cast<unsigned long long>(header.ContentLength),
                header.Version == ts::kEnvelopeVersionUnpadded ? "" : " with padding");
    if (std::fflush(stdout) != 0) {
        throw ECliError(kExitCannotWrite, "cannot write standard output");
    }
    return kExitOk;
}

int Info(const Arguments& arguments) {
    ExpectOperands(arguments, 1, "one key file");
    ts::TSecretList document;
    try {
        LoadKeyFile(arguments.operands[0], document);
    } catch (const ts::EPasswordRequired&) {
        return EnvelopeInfo(arguments.operands[0]);
    }
    std::printf("File:        %s\n", arguments.operands[0].c_str());
    std::printf("Version:     %s\n", VersionText(document.FileVersion()).c_str());
    std::printf("Keys:        %d\n", document.Count());
    std::printf("Categories:  %zu\n", document.Categories().size());
    std::printf("TAN lists:   %d\n", document.TanLists().Count());
    if (std::fflush(stdout) != 0) {
        throw ECliError(kExitCannotWrite, "cannot write standard output");
    }
    return ReportDamage(arguments.operands[0], document);
}

int Dump(const Arguments& arguments) {
    ExpectOperands(arguments, 1, "one key file");
    ts::TSecretList document;
    OpenKeyFile(arguments, arguments.operands[0], document);
    std::string json = DocumentToJson(document);
    WriteStandardOutput(json);
    ts::SecureWipe(json);
    return ReportDamage(arguments.operands[0], document);
}

int Build(const Arguments& arguments) {
    ExpectOperands(arguments, 2, "a JSON file and the key file to write");
    const std::string& jsonFile = arguments.operands[0];
    const std::string& out = arguments.operands[1];
    RefuseSameFile(jsonFile, out);
    std::string content = ReadWholeFile(jsonFile);
    ts::TSecretList document;
    try {
        DocumentFromJson(QByteArray(content.data(), static_cast<qsizetype>(content.size())),
                         document);
    } catch (const ts::ELimitExceeded& error) {
        throw ECliError(kExitInvalidDocument, KeyStoreMessage(error));
    }
    ts::SecureWipe(content);
    std::string password = NewPassword(arguments);
    document.SetMasterPassword(password);
    ts::SecureWipe(password);
    std::string bytes = document.SaveToBytes();
    WriteOutputFile(out, bytes);
    ts::SecureWipe(bytes);
    return kExitOk;
}

int Export(const Arguments& arguments) {
    ExpectOperands(arguments, 2, "a key file and the text file to write");
    const std::string& in = arguments.operands[0];
    const std::string& out = arguments.operands[1];
    RefuseSameFile(in, out);
    ts::TSecretList document;
    OpenKeyFile(arguments, in, document);
    std::string text = document.ExportToTextBytes();
    WritePrivateOutputFile(out, text);
    ts::SecureWipe(text);
    return kExitOk;
}

int Protect(const Arguments& arguments) {
    ExpectOperands(arguments, 1, "one key file");
    ts::TSecretList document;
    OpenKeyFile(arguments, arguments.operands[0], document);
    if (document.SecretMasterPassword().empty()) {
        throw ECliError(kExitNoPassword, arguments.operands[0] +
                                             " has no master password; encrypting it would "
                                             "protect nothing: set a master password first");
    }
    document.SetProtected(true);
    document.SetEnvelopeParameters(ts::kDefaultEnvelopeParameters);
    WriteOutputFile(arguments.operands[0], document.SaveToBytes());
    return kExitOk;
}

int Unprotect(const Arguments& arguments) {
    ExpectOperands(arguments, 1, "one key file");
    ts::TSecretList document;
    OpenKeyFile(arguments, arguments.operands[0], document);
    if (!document.Protected()) {
        std::fprintf(stderr, "tvlcli: %s is not encrypted; it stays as it is\n",
                     arguments.operands[0].c_str());
        return kExitOk;
    }
    document.SetProtected(false);
    WriteOutputFile(arguments.operands[0], document.SaveToBytes());
    return kExitOk;
}

// An interrupted save's rescue copy back over the file, by the safe write.
int Restore(const Arguments& arguments) {
    ExpectOperands(arguments, 1, "one key file");
    const std::string& file = arguments.operands[0];
    try {
        std::string named;
        std::string head = ts::ReadWholeFile(file);
        const bool marked = ts::IsInterruptedSave(head, &named);
        ts::SecureWipe(head);
        if (!marked) {
            throw ECliError(kExitNoRescue,
                            file + " was not left by an interrupted save; nothing to restore");
        }
        const std::string rescue = ts::RestoreInterruptedSave(file);
        if (rescue.empty()) {
            throw ECliError(kExitNoRescue,
                            file + " was left by an interrupted save, but " +
                                (named.empty() ? std::string("its mark names no rescue copy")
                                               : "its rescue copy " + named +
                                                     " is missing or is not one this program "
                                                     "made for it") +
                                "; look in the rescue folder (~/.local/state/tolvar) of the "
                                "user who saved it");
        }
        std::fprintf(stderr, "tvlcli: %s restored from %s\n", file.c_str(), rescue.c_str());
    } catch (const ts::EFileError& error) {
        const bool reading = error.Operation() == ts::EFileError::TOperation::Open ||
                             error.Operation() == ts::EFileError::TOperation::Read;
        throw ECliError(reading ? kExitCannotRead : kExitCannotWrite, KeyStoreMessage(error));
    }
    return kExitOk;
}

int Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (argument == "--version") {
            std::printf("tvlcli %s\n", TS_VERSION_TEXT);
            return kExitOk;
        }
    }
    const Arguments arguments = ParseArguments(argc, argv);
    if (arguments.command.empty()) {
        Usage("no command given");
    }
    ApplyHeaderKey();
    if (arguments.command == "info") {
        return Info(arguments);
    }
    if (arguments.command == "dump") {
        return Dump(arguments);
    }
    if (arguments.command == "build") {
        return Build(arguments);
    }
    if (arguments.command == "export") {
        return Export(arguments);
    }
    if (arguments.command == "protect") {
        return Protect(arguments);
    }
    if (arguments.command == "unprotect") {
        return Unprotect(arguments);
    }
    if (arguments.command == "restore") {
        return Restore(arguments);
    }
    if (arguments.command == "import") {
        return Import(arguments);
    }
    if (arguments.command == "export-as") {
        return ExportAs(arguments);
    }
    if (arguments.command == "merge") {
        return Merge(arguments.operands, arguments.passwordFromStdin);
    }
    Usage("unknown command " + arguments.command);
}

} // namespace

} // namespace cli

int main(int argc, char** argv) {
    ts::GuardProcess();
    try {
        return cli::Run(argc, argv);
    } catch (const cli::ECliError& error) {
        std::fprintf(stderr, "tvlcli: %s\n", error.what());
        return error.Code();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tvlcli: unexpected error: %s\n", error.what());
        return cli::kExitInternal;
    }
}
