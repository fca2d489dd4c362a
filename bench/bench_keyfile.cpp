// Reading and writing a large key file against moving the same bytes raw.
//
// The document: 65,535 keys with remarks in 12 categories, and 100 TAN lists of 100 TANs.
// Loading copies the stored fields without unscrambling them, so it should cost little more
// than the file read; saving writes a temporary file, flushes it and renames it over the
// target, so its floor is a raw write with the same flush and rename.
#include "bench_document.h"
#include "bench_ratio.h"
#include "ts_class.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::string kMasterPassword = "Bench-Master-1";

// Written once; every benchmark reads or writes files of these bytes.
const std::string& FileBytes() {
    static const std::string bytes = [] {
        auto document = bench::MakeDocument(kMasterPassword);
        std::string data = document->SaveToBytes();
        std::ofstream(bench::Path("source.tvl"), std::ios::binary) << data;
        return data;
    }();
    return bytes;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(FileBytes().size()));
}

void BM_LoadFromFile(benchmark::State& state) {
    FileBytes();
    ts::TSecretList document;
    for (auto _ : state) {
        document.LoadFromFile(bench::Path("source.tvl"));
        benchmark::DoNotOptimize(document.Count());
    }
    SetBytes(state);
}

void BM_ReadRaw(benchmark::State& state) {
    FileBytes();
    for (auto _ : state) {
        std::ifstream in(bench::Path("source.tvl"), std::ios::binary);
        in.seekg(0, std::ios::end);
        std::string data(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state);
}

void BM_SaveToFile(benchmark::State& state) {
    ts::TSecretList document;
    document.LoadFromBytes(FileBytes());
    for (auto _ : state) {
        document.SaveToFile(bench::Path("saved.tvl"));
    }
    SetBytes(state);
}

void BM_SaveToBytes(benchmark::State& state) {
    ts::TSecretList document;
    document.LoadFromBytes(FileBytes());
    for (auto _ : state) {
        std::string data = document.SaveToBytes();
        benchmark::DoNotOptimize(data.data());
    }
    SetBytes(state);
}

void BM_WriteRaw(benchmark::State& state) {
    const std::string& data = FileBytes();
    for (auto _ : state) {
        std::ofstream out(bench::Path("raw.tvl"), std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    SetBytes(state);
}

// The floor of a safe save: the same bytes to a temporary file, flushed, renamed.
void BM_WriteRawSynced(benchmark::State& state) {
    const std::string& data = FileBytes();
    const std::string temp = bench::Path("raw-synced.tmp");
    const std::string target = bench::Path("raw-synced.tvl");
    for (auto _ : state) {
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = write(fd, data.data() + done, data.size() - done);
            if (n <= 0) {
                state.SkipWithError("write failed");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        fsync(fd);
        close(fd);
        std::rename(temp.c_str(), target.c_str());
        const int dir = open(bench::Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(dir);
        close(dir);
    }
    SetBytes(state);
}

void PrintSummary(const bench::RatioReporter& reporter) {
    const double load = reporter.Seconds("BM_LoadFromFile");
    const double read = reporter.Seconds("BM_ReadRaw");
    const double save = reporter.Seconds("BM_SaveToFile");
    const double build = reporter.Seconds("BM_SaveToBytes");
    const double write = reporter.Seconds("BM_WriteRaw");
    const double synced = reporter.Seconds("BM_WriteRawSynced");
    std::printf(
        "\nKey file summary: 65,535 keys with remarks, 100 TAN lists of 100 TANs, %.1f MB\n",
        static_cast<double>(FileBytes().size()) / 1e6);
    std::printf("%-38s %12s %12s %10s %8s %8s\n", "", "key store", "raw", "ratio", "goal", "");
    const auto line = [](const char* label, double mine, double raw, double goal) {
        const double ratio = mine / raw;
        std::printf("%-38s %12s %12s %10s %8s %8s\n", label, bench::FormatTime(mine).c_str(),
                    bench::FormatTime(raw).c_str(), bench::FormatRatio(ratio).c_str(),
                    goal > 0 ? ("<= " + bench::FormatRatio(goal)).c_str() : "",
                    goal > 0 ? bench::GoalAtMost(ratio, goal) : "");
    };
    line("LoadFromFile vs. read", load, read, 3.0);
    line("SaveToFile vs. write + fsync + rename", save, synced, 2.0);
    line("SaveToFile vs. plain write", save, write, 0);
    line("SaveToBytes (no file) vs. write", build, write, 0);
}

} // namespace

BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveToBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteRawSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const int code = bench::RunWithSummary(argc, argv, PrintSummary);
    return bench::RemoveFolder() ? code : 1;
}
