// Opening an encrypted envelope against opening the same classic key file.
//
// The document is the large one of bench_keyfile: 65,535 keys with remarks and 100 TAN lists
// of 100 TANs. The envelope uses the default derivation cost. Opening it is the key derivation,
// the decryption and then the classic reading; the derivation and the decryption are timed on
// their own, so the summary shows what the difference to the classic file is made of.
#include "bench_document.h"
#include "bench_ratio.h"
#include "ts_class.h"
#include "ts_envelope.h"
#include "ts_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

const std::string kMasterPassword = "Bench-Master-1";

// Both files are written once; the benchmarks only read them.
const std::string& ClassicBytes() {
    static const std::string bytes = [] {
        std::string data = bench::MakeDocument(kMasterPassword)->SaveToBytes();
        ts::WriteFileSafely(bench::Path("classic.tvl"), data);
        return data;
    }();
    return bytes;
}

const std::string& EnvelopeBytes() {
    static const std::string bytes = [] {
        std::string data =
            ts::SealEnvelope(ClassicBytes(), kMasterPassword, ts::kDefaultEnvelopeParameters);
        ts::WriteFileSafely(bench::Path("envelope.tvl"), data);
        return data;
    }();
    return bytes;
}

void BM_LoadClassic(benchmark::State& state) {
    ClassicBytes();
    ts::TSecretList document;
    for (auto _ : state) {
        document.LoadFromFile(bench::Path("classic.tvl"), kMasterPassword);
        benchmark::DoNotOptimize(document.Count());
    }
}

void BM_LoadEnvelope(benchmark::State& state) {
    EnvelopeBytes();
    ts::TSecretList document;
    for (auto _ : state) {
        document.LoadFromFile(bench::Path("envelope.tvl"), kMasterPassword);
        benchmark::DoNotOptimize(document.Count());
    }
}

void BM_DeriveKey(benchmark::State& state) {
    const ts::TEnvelopeHeader header = ts::ReadEnvelopeHeader(EnvelopeBytes());
    ts::TEnvelopeKey key{};
    for (auto _ : state) {
        ts::DeriveEnvelopeKey(kMasterPassword, header, key);
        benchmark::DoNotOptimize(key.data());
    }
    ts::SecureWipe(key.data(), key.size());
}

void BM_Decrypt(benchmark::State& state) {
    const ts::TEnvelopeHeader header = ts::ReadEnvelopeHeader(EnvelopeBytes());
    ts::TEnvelopeKey key{};
    ts::DeriveEnvelopeKey(kMasterPassword, header, key);
    for (auto _ : state) {
        std::string classic = ts::OpenEnvelopeWithKey(EnvelopeBytes(), key);
        benchmark::DoNotOptimize(classic.data());
    }
    ts::SecureWipe(key.data(), key.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(EnvelopeBytes().size()));
}

void PrintSummary(const bench::RatioReporter& reporter) {
    std::printf("\nEnvelope summary: 65,535 keys, %.1f MB, %s\n",
                static_cast<double>(ClassicBytes().size()) / 1e6,
                ts::EnvelopeParametersText(ts::kDefaultEnvelopeParameters).c_str());
    std::printf("%-28s %12s %12s\n", "", "wall clock", "processor");
    const auto row = [&](const char* label, const std::function<double(bool)>& value) {
        std::printf("%-28s %12s %12s\n", label, bench::FormatTime(value(false)).c_str(),
                    bench::FormatTime(value(true)).c_str());
    };
    const auto seconds = [&](const char* name, bool cpu) {
        return cpu ? reporter.CpuSeconds(name) : reporter.Seconds(name);
    };
    row("open the envelope", [&](bool cpu) { return seconds("BM_LoadEnvelope", cpu); });
    row("open the classic file", [&](bool cpu) { return seconds("BM_LoadClassic", cpu); });
    const auto difference = [&](bool cpu) {
        return seconds("BM_LoadEnvelope", cpu) - seconds("BM_LoadClassic", cpu);
    };
    row("difference", difference);
    row("  key derivation", [&](bool cpu) { return seconds("BM_DeriveKey", cpu); });
    row("  decryption", [&](bool cpu) { return seconds("BM_Decrypt", cpu); });
    for (const bool cpu : {false, true}) {
        const double rest =
            difference(cpu) - seconds("BM_DeriveKey", cpu) - seconds("BM_Decrypt", cpu);
        std::printf("%-28s %+.1f ms (%+.1f%% of the difference), %s\n", "  rest", rest * 1e3,
                    100.0 * rest / difference(cpu), cpu ? "processor" : "wall clock");
    }
}

} // namespace

// A derivation takes about half a second; a few iterations give a steady figure.
BENCHMARK(BM_LoadClassic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadEnvelope)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_Decrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    const int code = bench::RunWithSummary(argc, argv, PrintSummary);
    return bench::RemoveFolder() ? code : 1;
}
