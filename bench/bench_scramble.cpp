// ScrambleText against the plain step-by-step cipher and against a bare XOR pass.
//
// Goals: on 40-byte fields the production function is at least 20x faster than the plain
// cipher; on 64 KiB it stays within 3x of one XOR pass over the same bytes.
#include "bench_ratio.h"
#include "plain_cipher.h"
#include "ts_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const std::string kMasterPassword = "Kaffee&Kuchen-2024";

std::string MakeText(std::size_t length) {
    std::string text(length, '\0');
    std::uint32_t x = 0x9E3779B9u;
    for (auto& c : text) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return text;
}

void BM_ScrambleProduction(benchmark::State& state) {
    const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
    ts::ClearScrambleCache();
    for (auto _ : state) {
        std::string out = ts::ScrambleText(text, kMasterPassword);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The first call with a key the cache has not seen: the keystream is generated afresh.
void BM_ScrambleProductionNewKey(benchmark::State& state) {
    const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ts::ClearScrambleCache();
        std::string out = ts::ScrambleText(text, kMasterPassword);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_ScramblePlain(benchmark::State& state) {
    const std::string text = MakeText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = plain::Scramble(text, kMasterPassword);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The floor: copy the text into a new string and XOR it with a ready pad.
void BM_XorPass(benchmark::State& state) {
    const std::size_t length = static_cast<std::size_t>(state.range(0));
    const std::string text = MakeText(length);
    const std::string pad = MakeText(length + 1).substr(1);
    for (auto _ : state) {
        std::string out(text);
        char* r = out.data();
        const char* p = pad.data();
        for (std::size_t i = 0; i < length; ++i) {
            r[i] = static_cast<char>(r[i] ^ p[i]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

constexpr long kSizes[] = {40, 255, 65536};

void RegisterAll() {
    for (long size : kSizes) {
        benchmark::RegisterBenchmark("BM_ScrambleProduction", BM_ScrambleProduction)->Arg(size);
        benchmark::RegisterBenchmark("BM_ScrambleProductionNewKey", BM_ScrambleProductionNewKey)
            ->Arg(size);
        benchmark::RegisterBenchmark("BM_ScramblePlain", BM_ScramblePlain)->Arg(size);
        benchmark::RegisterBenchmark("BM_XorPass", BM_XorPass)->Arg(size);
    }
}

void PrintSummary(const bench::RatioReporter& reporter) {
    std::printf("\nScrambleText summary (time per call; speed-up = plain / production; "
                "cost = production / XOR pass)\n");
    std::printf("%8s %12s %12s %12s %12s %10s %8s\n", "bytes", "production", "new key", "plain",
                "xor pass", "speed-up", "cost");
    for (long size : kSizes) {
        std::string arg = "/";
        arg += std::to_string(size);
        const double production = reporter.Seconds("BM_ScrambleProduction" + arg);
        const double newKey = reporter.Seconds("BM_ScrambleProductionNewKey" + arg);
        const double plainTime = reporter.Seconds("BM_ScramblePlain" + arg);
        const double xorTime = reporter.Seconds("BM_XorPass" + arg);
        std::printf("%8ld %12s %12s %12s %12s %10s %8s\n", size,
                    bench::FormatTime(production).c_str(), bench::FormatTime(newKey).c_str(),
                    bench::FormatTime(plainTime).c_str(), bench::FormatTime(xorTime).c_str(),
                    bench::FormatRatio(plainTime / production).c_str(),
                    bench::FormatRatio(production / xorTime).c_str());
    }
    const double speedUp40 =
        reporter.Seconds("BM_ScramblePlain/40") / reporter.Seconds("BM_ScrambleProduction/40");
    const double cost64k =
        reporter.Seconds("BM_ScrambleProduction/65536") / reporter.Seconds("BM_XorPass/65536");
    std::printf("goal: speed-up on 40 bytes >= 20x: %s (%s)\n", bench::GoalAtLeast(speedUp40, 20),
                bench::FormatRatio(speedUp40).c_str());
    std::printf("goal: cost on 64 KiB <= 3x XOR pass: %s (%s)\n", bench::GoalAtMost(cost64k, 3),
                bench::FormatRatio(cost64k).c_str());
}

} // namespace

int main(int argc, char** argv) {
    RegisterAll();
    return bench::RunWithSummary(argc, argv, PrintSummary);
}
