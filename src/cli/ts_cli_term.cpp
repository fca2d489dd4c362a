#include "ts_cli.h"

#include "tl_utils_core.h"
#include "ts_secret_input.h"
#include "ts_util.h"

#include <QStringDecoder>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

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

// The line Read gave, or the error that says why there is none.
std::string LineOrError(ts::TSecretLineResult result, std::string& line, int error) {
    switch (result) {
    case ts::TSecretLineResult::Read:
        return std::move(line);
    case ts::TSecretLineResult::NoInput:
        throw ECliError(kExitNoPassword, "no master password given (the input is empty)");
    case ts::TSecretLineResult::TooLong:
        throw ECliError(kExitNoPassword, "the master password line is too long");
    case ts::TSecretLineResult::EchoStaysOn:
        throw ECliError(kExitNoPassword, "cannot switch off the echo of the terminal");
    case ts::TSecretLineResult::Failed:
        break;
    }
    throw ECliError(kExitNoPassword,
                    std::string("cannot read the master password: ") + std::strerror(error));
}

} // namespace

void RefuseCharacter(const QString& character, const std::string& where) {
    throw ECliError(kExitNotCp1252, where + ": the character " +
                                        CharacterName(character).toStdString() +
                                        " cannot be stored in a key file (Windows-1252)");
}

std::string ToKeyStoreText(const QString& text, const std::string& where) {
    std::string bytes;
    qsizetype bad = -1;
    if (!EncodeCp1252(text, bytes, &bad)) {
        RefuseCharacter(CharacterAt(text, bad), where);
    }
    return bytes;
}

std::string Utf8ToKeyStoreText(const std::string& utf8, const std::string& where) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError()) {
        SecureWipe(text);
        throw ECliError(kExitNotCp1252, where + ": not valid UTF-8");
    }
    try {
        std::string bytes = ToKeyStoreText(text, where);
        SecureWipe(text);
        return bytes;
    } catch (...) {
        SecureWipe(text);
        throw;
    }
}

QString FromKeyStoreText(const std::string& bytes) {
    return DecodeCp1252(bytes);
}

std::string ReadPasswordLine(int fd) {
    std::string line;
    int error = 0;
    const ts::TSecretLineResult result = ts::ReadSecretLine(fd, line, &error);
    return LineOrError(result, line, error);
}

std::string AskPassword(const std::string& prompt) {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw ECliError(kExitNoPassword, "no terminal to ask for the master password; "
                                         "give it on standard input with --password-stdin");
    }
    if (!isatty(fd)) {
        close(fd);
        throw ECliError(kExitNoPassword, "cannot switch off the echo of the terminal");
    }
    std::string line;
    int error = 0;
    const ts::TSecretLineResult result =
        ts::ReadSecretLineWithoutEcho(fd, fd, prompt, line, &error);
    close(fd);
    return LineOrError(result, line, error);
}

} // namespace cli
