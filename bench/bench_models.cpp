// The key list's model on a full document of 65,535 keys: filling and sorting by a text column
// and by a date column, changing the sort column, and answering one keystroke of the
// incremental search (right after a sort and after many edits) and a repaint of the visible
// rows, against the floor of reading every key's description once and against a plain
// std::stable_sort of the same descriptions held in memory.
#include "bench_ratio.h"

#include "ts_class.h"
#include "ts_main_models.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int KeyCount = 65535;

// Descriptions and logins of mixed case and length, a third of the keys without expiry date.
ts::TSecretList& Document() {
    static const std::unique_ptr<ts::TSecretList> document = [] {
        auto doc = std::make_unique<ts::TSecretList>();
        doc->SetMasterPassword("benchmark master");
        std::mt19937 random(4711);
        const auto word = [&random](int length) {
            std::string text;
            for (int i = 0; i < length; ++i) {
                const int c = static_cast<int>(random() % 52);
                text.push_back(static_cast<char>(c < 26 ? 'A' + c : 'a' + c - 26));
            }
            return text;
        };
        for (int i = 0; i < KeyCount; ++i) {
            auto key = std::make_unique<ts::TSecret>(*doc);
            key->SetDescription(word(8 + static_cast<int>(random() % 30)));
            key->SetLogin(word(4 + static_cast<int>(random() % 12)));
            key->SetPassword(word(12));
            key->SetURL("https://" + word(20));
            key->SetCreationDate(40000 + static_cast<double>(random() % 8000));
            key->SetExpirationDate(i % 3 == 0 ? 0.0 : 45000 + static_cast<double>(random() % 3000));
            doc->AddSecret(std::move(key));
        }
        return doc;
    }();
    return *document;
}

// The floor: every key's description unscrambled once, as any sort by it must.
void BM_ReadAllDescriptions(benchmark::State& state) {
    const ts::TSecretList& document = Document();
    for (auto _ : state) {
        std::size_t total = 0;
        for (int i = 0; i < document.Count(); ++i)
            total += document.Secrets(i).Description().size();
        benchmark::DoNotOptimize(total);
    }
}

// The reference: the same descriptions, unscrambled beforehand and held in memory, put in order
// by a plain stable sort with the same comparison.
void BM_StableSortInMemory(benchmark::State& state) {
    const ts::TSecretList& document = Document();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(document.Count()));
    for (int i = 0; i < document.Count(); ++i)
        texts.push_back(document.Secrets(i).Description());
    std::vector<int> order(texts.size());
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&texts](int a, int b) {
            return CompareFolded(texts[static_cast<std::size_t>(a)],
                                 texts[static_cast<std::size_t>(b)]) < 0;
        });
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_FillSortByDescription(benchmark::State& state) {
    TKeyListModel model(Document());
    model.SetSortColumn(0);
    for (auto _ : state)
        model.Fill(-1);
}

void BM_FillSortByExpiry(benchmark::State& state) {
    TKeyListModel model(Document());
    model.SetSortColumn(5);
    for (auto _ : state)
        model.Fill(-1);
}

void BM_ChangeSortColumn(benchmark::State& state) {
    TKeyListModel model(Document());
    model.Fill(-1);
    int column = 0;
    for (auto _ : state) {
        column = 1 - column;
        model.SetSortColumn(column);
    }
}

// A search text that no login begins with: the slowest answer, from the sorted order.
void BM_SearchSorted(benchmark::State& state) {
    TKeyListModel model(Document());
    model.SetSortColumn(1);
    model.Fill(-1);
    for (auto _ : state)
        benchmark::DoNotOptimize(model.FindIncremental(QStringLiteral("zzzzzzzzzzzzzzzzz"), 0));
}

// After 1,000 edits since the last sort that each left a row out of place: the sorted rows are
// halved, the edited ones looked at one by one.
void BM_SearchAfterEdits(benchmark::State& state) {
    ts::TSecretList& document = Document();
    TKeyListModel model(document);
    model.SetSortColumn(1);
    model.Fill(-1);
    std::vector<std::pair<int, std::string>> saved;
    for (int row = 0; row < model.Count(); row += model.Count() / 1000) {
        ts::TSecret& key = document.Secrets(model.Row(row).KeyIndex);
        saved.emplace_back(model.Row(row).KeyIndex, key.Login());
        key.SetLogin(row % 2 ? "zzzz" : "AAAA");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(model.FindIncremental(QStringLiteral("zzzzzzzzzzzzzzzzz"), 0));
    for (const auto& [key, login] : saved)
        document.Secrets(key).SetLogin(login);
}

// A repaint of the rows a full-height list shows, with the model filled and sorted.
void BM_PaintVisibleRows(benchmark::State& state) {
    TKeyListModel model(Document());
    model.SetSortColumn(0);
    model.Fill(-1);
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setAlternatingRowColors(true);
    view.setModel(&model);
    view.resize(900, 700);
    view.show();
    QPixmap target(view.viewport()->size());
    for (auto _ : state)
        view.viewport()->render(&target);
    state.counters["rows"] =
        static_cast<double>(view.viewport()->height()) / std::max(1, view.sizeHintForRow(0));
}

void PrintSummary(const bench::RatioReporter& reporter) {
    const double floor = reporter.Seconds("BM_ReadAllDescriptions");
    const double goalFill = 0.100;
    const double goalKey = 0.016;
    std::printf("\nKey list summary: %d keys\n", KeyCount);
    const double inMemory = reporter.Seconds("BM_StableSortInMemory");
    std::printf("%-32s %12s %10s %14s %12s %8s\n", "", "time", "x floor", "x stable_sort", "goal",
                "");
    // A goal either as a multiple of the in-memory stable sort or as a time.
    const auto line = [&](const char* label, const char* name, double sortRatio, double time) {
        const double t = reporter.Seconds(name);
        const std::string goal = sortRatio > 0 ? "<= " + bench::FormatRatio(sortRatio) + " sort"
                                               : "<= " + bench::FormatTime(time);
        std::printf("%-32s %12s %10s %14s %12s %8s\n", label, bench::FormatTime(t).c_str(),
                    bench::FormatRatio(t / floor).c_str(), bench::FormatRatio(t / inMemory).c_str(),
                    goal.c_str(),
                    sortRatio > 0 ? bench::GoalAtMost(t / inMemory, sortRatio)
                                  : bench::GoalAtMost(t, time));
    };
    line("fill + sort by description", "BM_FillSortByDescription", 1.5, 0);
    line("fill + sort by expiry date", "BM_FillSortByExpiry", 0, goalFill);
    line("change of sort column", "BM_ChangeSortColumn", 2.0, 0);
    line("search keystroke, sorted", "BM_SearchSorted", 0, goalKey);
    line("search keystroke, 1,000 edits", "BM_SearchAfterEdits", 0, goalKey);
    line("repaint of the visible rows", "BM_PaintVisibleRows", 0, goalKey);
    std::printf("%-32s %12s\n", "floor: read every description", bench::FormatTime(floor).c_str());
    std::printf("%-32s %12s\n", "std::stable_sort in memory", bench::FormatTime(inMemory).c_str());
}

} // namespace

BENCHMARK(BM_ReadAllDescriptions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StableSortInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillSortByDescription)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillSortByExpiry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangeSortColumn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchSorted)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SearchAfterEdits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PaintVisibleRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    // The list is painted off screen, as on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::RunWithSummary(argc, argv, PrintSummary);
}
