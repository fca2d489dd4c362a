// The three-way merge of a large key file against loading it.
//
// Base: 65,535 keys with remarks in 12 categories and 100 TAN lists of 100 TANs. Mine and
// theirs each changed 500 keys (20 of them the same ones, differently), added 20, deleted
// 100 and used TANs in 20 lists. When a synced file changed on disk, the program merges
// before it saves; that should cost about as much as opening the file does.
#include "bench_document.h"
#include "bench_ratio.h"
#include "ts_class.h"
#include "ts_merge.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

const std::string kMasterPassword = "Bench-Master-1";

const std::string& BaseBytes() {
    static const std::string bytes = [] {
        auto document = bench::MakeDocument(kMasterPassword);
        std::string data = document->SaveToBytes();
        std::ofstream(bench::Path("base.tvl"), std::ios::binary) << data;
        return data;
    }();
    return bytes;
}

// A side's edits; offset keeps the two sides apart except for 100 keys both change.
std::unique_ptr<ts::TSecretList> Edited(int offset, const std::string& who) {
    auto document = std::make_unique<ts::TSecretList>();
    document->LoadFromBytes(BaseBytes());
    for (int i = 0; i < 500; ++i) {
        const int index = i < 20 ? 1000 + i * 7 : offset + i * 97;
        document->Secrets(index).SetPassword("changed by " + who + std::to_string(i));
    }
    for (int i = 0; i < 100; ++i) {
        document->DeleteSecret(offset / 2 + 20000 + i * 3);
    }
    for (int i = 0; i < 20; ++i) {
        auto secret = std::make_unique<ts::TSecret>(*document);
        secret->SetDescription("Neu von " + who + " " + std::to_string(i));
        secret->SetPassword("neu");
        document->AddSecret(std::move(secret));
    }
    for (int l = 0; l < 20; ++l) {
        ts::TTan& tan = document->TanLists().Items(l + offset % 50).Tans(40 + offset % 7);
        tan.SetUsed(true);
        tan.SetAmount(10 + l);
        tan.SetDescription(who);
    }
    return document;
}

struct Sides {
    ts::TSecretList base;
    std::unique_ptr<ts::TSecretList> mine = Edited(0, "mine");
    std::unique_ptr<ts::TSecretList> theirs = Edited(30, "theirs");
    Sides() { base.LoadFromBytes(BaseBytes()); }
};

const Sides& TheSides() {
    static const Sides sides;
    return sides;
}

void BM_LoadFromFile(benchmark::State& state) {
    BaseBytes();
    ts::TSecretList document;
    for (auto _ : state) {
        document.LoadFromFile(bench::Path("base.tvl"));
        benchmark::DoNotOptimize(document.Count());
    }
}

// Merged into a document of its own, as the program does before a save.
void BM_MergeDocuments(benchmark::State& state) {
    const Sides& sides = TheSides();
    ts::TSecretList merged;
    std::size_t conflicts = 0;
    for (auto _ : state) {
        conflicts =
            ts::MergeDocuments(sides.base, *sides.mine, *sides.theirs, merged).Conflicts.size();
        benchmark::DoNotOptimize(merged.Count());
    }
    state.counters["conflicts"] = static_cast<double>(conflicts);
    state.counters["keys"] = merged.Count();
}

void PrintSummary(const bench::RatioReporter& reporter) {
    // Processor time: both run on one thread, and the wall clock of a machine busy with other
    // work says more about that work than about the merge.
    const double load = reporter.CpuSeconds("BM_LoadFromFile");
    const double merge = reporter.CpuSeconds("BM_MergeDocuments");
    std::printf("\nMerge summary (processor time): base, mine and theirs of 65,535 keys, 100 TAN "
                "lists of 100 TANs\n");
    std::printf("%-38s %12s %12s %10s %8s %8s\n", "", "merge", "load", "ratio", "goal", "");
    const double ratio = merge / load;
    std::printf("%-38s %12s %12s %10s %8s %8s\n", "MergeDocuments vs. LoadFromFile",
                bench::FormatTime(merge).c_str(), bench::FormatTime(load).c_str(),
                bench::FormatRatio(ratio).c_str(), ("<= " + bench::FormatRatio(1.5)).c_str(),
                bench::GoalAtMost(ratio, 1.5));
}

} // namespace

BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeDocuments)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const int code = bench::RunWithSummary(argc, argv, PrintSummary);
    return bench::RemoveFolder() ? code : 1;
}
