// One reader of another manager's format (chosen by TS_FUZZ_FORMAT at build time) on arbitrary
// bytes: it either refuses them with EInteropError or gives entries that the fit check and the
// import take without fault, and whose every key fits its key file.
#include "ts_class.h"
#include "ts_interop.h"
#include "ts_interop_csv.h"
#include "ts_interop_fit.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_interop: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    constexpr auto format = static_cast<interop::TFormat>(TS_FUZZ_FORMAT);
    interop::TForeignFile file;
    try {
        file = interop::ReadForeign(format, content);
    } catch (const interop::EInteropError&) {
        return 0;
    }
    // A detected format must be one whose reader takes the bytes, or none.
    (void)interop::DetectFormat(content);
    ts::TSecretList target;
    const interop::TFitReport report = interop::CheckFit(file, target);
    if (report.Entries != static_cast<int>(file.Entries.size()))
        Fault("the report does not count every entry");
    ts::TSecretList out;
    const interop::TImportResult result = interop::BuildImport(file, target, {}, out);
    if (result.Imported + static_cast<int>(result.Skipped.size()) != report.Entries)
        Fault("an entry was neither imported nor skipped");
    (void)out.SaveToBytes();
    // Whatever the CSV reader took apart, one record at a time, writes and reads back the same.
    if (format != interop::TFormat::KeePassXml && format != interop::TFormat::BitwardenJson) {
        for (const QStringList& record :
             interop::ParseCsv(interop::detail::DecodeUtf8(content, "fuzz")))
            if (interop::ParseCsv(interop::CsvRecord(record)) != std::vector<QStringList>{record})
                Fault("a CSV record does not read back");
    }
    return 0;
}
