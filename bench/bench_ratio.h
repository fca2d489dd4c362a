// A console reporter that remembers the time per iteration of every benchmark run, so that
// each benchmark program can end with a table of ratios between related benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) {
                continue;
            }
            const double perIteration =
                run.real_accumulated_time / static_cast<double>(run.iterations);
            // The summaries look a benchmark up by its name and arguments; "/real_time",
            // "/min_time:..." and the like only say how it was run.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            auto [it, inserted] = seconds_.emplace(name, perIteration);
            if (!inserted) {
                it->second = std::min(it->second, perIteration);
            }
            const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            auto [cpuIt, cpuInserted] = cpuSeconds_.emplace(name, cpu);
            if (!cpuInserted) {
                cpuIt->second = std::min(cpuIt->second, cpu);
            }
        }
    }

    // Seconds per iteration of the named benchmark; NaN when it did not run (filtered out).
    double Seconds(const std::string& name) const {
        const auto it = seconds_.find(name);
        return it == seconds_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

    // The same in processor time of the benchmark's thread: steadier than the wall clock on a
    // machine shared with other work, for code that runs on one thread.
    double CpuSeconds(const std::string& name) const {
        const auto it = cpuSeconds_.find(name);
        return it == cpuSeconds_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> cpuSeconds_;
};

// "1.23 us" style text of a time in seconds.
inline std::string FormatTime(double seconds) {
    if (std::isnan(seconds)) {
        return "n/a";
    }
    char text[32];
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else if (seconds < 1.0) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

inline std::string FormatRatio(double ratio) {
    if (std::isnan(ratio)) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 100 ? "%.0fx" : "%.2fx", ratio);
    return text;
}

// "met", "MISSED" or "n/a" for a goal of the form value >= floor.
inline const char* GoalAtLeast(double value, double floor) {
    if (std::isnan(value)) {
        return "n/a";
    }
    return value >= floor ? "met" : "MISSED";
}

inline const char* GoalAtMost(double value, double ceiling) {
    if (std::isnan(value)) {
        return "n/a";
    }
    return value <= ceiling ? "met" : "MISSED";
}

// The main of a benchmark program: runs the registered benchmarks through a RatioReporter, then
// Summary with it. 1 for an argument the library does not know.
template <typename Summary> int RunWithSummary(int& argc, char** argv, Summary summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
