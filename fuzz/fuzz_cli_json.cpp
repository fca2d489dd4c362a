// tvlcli's JSON reader on arbitrary bytes: it either builds a document or refuses with one of
// its own exit codes, and a document it builds writes JSON that reads back to the same JSON.
#include "ts_cli.h"

#include "ts_class.h"
#include "ts_errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_cli_json: %s\n", what);
        std::abort();
    }
}

bool IsRefusal(cli::ExitCode code) {
    return code == cli::kExitMalformedJson || code == cli::kExitInvalidDocument ||
           code == cli::kExitNotCp1252;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ts::TSecretList document;
    try {
        cli::DocumentFromJson(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
            document);
    } catch (const cli::ECliError& error) {
        Require(IsRefusal(error.Code()), "refused with an exit code that is not the reader's");
        return 0;
    } catch (const ts::ELimitExceeded&) {
        return 0;
    }
    const std::string json = cli::DocumentToJson(document);
    ts::TSecretList again;
    try {
        cli::DocumentFromJson(QByteArray::fromStdString(json), again);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fuzz_cli_json: own output refused: %s\n", error.what());
        std::abort();
    }
    Require(cli::DocumentToJson(again) == json, "the JSON does not read back the same");
    return 0;
}
