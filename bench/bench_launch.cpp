// The whole program from launch to its window, on a display of its own (Xvfb), against a bare
// Qt main window started the same way: the bare window, the bare window with a line of text,
// the program empty and the program opening the large key file with the master password on
// the command line, one after the other, so that all of them see the same load of a machine
// shared with other work. Each start is timed until a window of the started process whose
// title is the expected one (for the key file one that names the file) has been drawn: the
// last drawing into it (the X Damage extension reports each) before it rests a moment. The
// title alone comes too early: Qt sends it before the page that follows it is laid out and
// drawn. Then the process's peak resident size is read, once it has gone quiet.
// TS_BENCH_PROGRAM, when set, names another build of the program to start, to compare two
// builds on the same machine.
#include "bench_document.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kMasterPassword = "Bench-Master-1";

const std::string& KeyFile() {
    static const std::string path = [] {
        const std::string file = bench::Path("large.tvl");
        auto document = bench::MakeDocument(kMasterPassword);
        document->SaveToFile(file);
        return file;
    }();
    return path;
}

std::size_t FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<std::size_t>(in.tellg());
}

// An X server of our own, so that no other program's windows and no window manager interfere.
class TXvfb {
public:
    TXvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        std::size_t got = 0;
        while (got < sizeof buffer - 1) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0 || buffer[got + static_cast<std::size_t>(n) - 1] == '\n') {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        if (got == 0) {
            std::fprintf(stderr, "Xvfb did not start\n");
            std::exit(1);
        }
        char name[sizeof buffer + 1];
        std::snprintf(name, sizeof name, ":%.*s", static_cast<int>(std::strcspn(buffer, "\n")),
                      buffer);
        display_ = name;
        connection_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "cannot connect to %s\n", display_.c_str());
            std::exit(1);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = Atom("_NET_WM_PID");
        nameAtom_ = Atom("_NET_WM_NAME");
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || damage->present == 0) {
            std::fprintf(stderr, "the X server has no Damage extension\n");
            std::exit(1);
        }
        damageNotify_ = static_cast<std::uint8_t>(damage->first_event + XCB_DAMAGE_NOTIFY);
        std::free(xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
        // Every new top-level window is watched for drawing from its creation on, before the
        // program can map it and draw.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~TXvfb() {
        xcb_disconnect(connection_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;

    const std::string& Display() const { return display_; }

    // A mapped top-level window of process pid with the title title, or 0.
    xcb_window_t FindWindow(pid_t pid, const std::string& title) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        if (tree == nullptr) {
            return 0;
        }
        xcb_window_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            const xcb_window_t window = children[i];
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr);
            const bool mapped =
                attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!mapped || Property(window, pidAtom_, XCB_ATOM_CARDINAL) != pid) {
                continue;
            }
            if (Text(window, nameAtom_) == title) {
                found = window;
            }
        }
        std::free(tree);
        return found;
    }

    using TClock = std::chrono::steady_clock;

    // Takes in what the server reported: new windows, and drawing into them.
    void Pump() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                xcb_damage_create(connection_, xcb_generate_id(connection_), created->window,
                                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            } else if (type == XCB_DESTROY_NOTIFY) {
                drawn_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
            } else if (type == damageNotify_) {
                drawn_[reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable] =
                    TClock::now();
            }
            std::free(event);
        }
        xcb_flush(connection_);
    }

    // When window was last drawn into, if it was.
    std::optional<TClock::time_point> LastDrawn(xcb_window_t window) const {
        const auto it = drawn_.find(window);
        if (it == drawn_.end()) {
            return std::nullopt;
        }
        return it->second;
    }

private:
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    long Property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom, type, 0, 1), nullptr);
        long value = -1;
        if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
            value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return value;
    }

    std::string Text(xcb_window_t window, xcb_atom_t atom) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        std::string text;
        if (reply != nullptr) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return text;
    }

    pid_t pid_ = -1;
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t nameAtom_ = XCB_ATOM_NONE;
    std::uint8_t damageNotify_ = 0;
    std::map<xcb_window_t, TClock::time_point> drawn_;
};

TXvfb& Server() {
    static TXvfb server;
    return server;
}

// The processor time a running process has used so far, in clock ticks.
long long ProcessorTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks, start after its ")"; user and
    // system time are the 12th and 13th of them.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::atoll(field.c_str());
        }
    }
    return ticks;
}

// Waits until the process has used no processor time for half a second: what a program puts
// off until after its window shows still counts towards its peak memory.
void WaitUntilIdle(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    long long last = ProcessorTicks(pid);
    int quiet = 0;
    while (quiet < 25 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const long long now = ProcessorTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

// The peak resident size of a running process, in bytes.
double PeakResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
        }
    }
    return 0;
}

const char* Program() {
    const char* other = std::getenv("TS_BENCH_PROGRAM");
    return other != nullptr && *other != '\0' ? other : TS_PROGRAM;
}

// Starts program (with the key file and its password when given), waits for its window and
// returns the seconds that took; peak receives the process's peak resident size.
double Launch(const char* program, const std::vector<std::string>& arguments,
              const std::string& title, double& peak) {
    TXvfb& server = Server();
    const std::string home = bench::Path("home");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A fresh home every time: no recent files of an earlier start, and only the language
        // chosen, which a first start would ask for.
        const std::string config = home + "/.config/tolvar";
        std::error_code made;
        std::filesystem::create_directories(config, made);
        if (made) {
            _exit(126);
        }
        std::string name = program;
        name = name.substr(name.rfind('/') + 1);
        std::ofstream(config + "/" + name + ".ini") << "[Options]\nLanguage=Deutsch\n";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    double seconds = -1;
    const auto deadline = start + std::chrono::seconds(60);
    // Drawing that follows the title closely belongs to it; a window at rest this long is done.
    constexpr auto Rest = std::chrono::milliseconds(200);
    xcb_window_t window = 0;
    std::chrono::steady_clock::time_point titled;
    while (std::chrono::steady_clock::now() < deadline) {
        server.Pump();
        const auto now = std::chrono::steady_clock::now();
        if (window == 0) {
            window = server.FindWindow(pid, title);
            titled = now;
        }
        if (window != 0) {
            const auto drawn = server.LastDrawn(window);
            const auto done = drawn && *drawn > titled ? *drawn : titled;
            if (now - done >= Rest) {
                seconds = std::chrono::duration<double>(done - start).count();
                break;
            }
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before its window showed (status %d)\n",
                         status);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitUntilIdle(pid);
    peak = PeakResident(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::error_code removed;
    std::filesystem::remove_all(home, removed);
    if (removed) {
        std::fprintf(stderr, "cannot remove %s: %s\n", home.c_str(), removed.message().c_str());
    }
    return seconds;
}

struct TStarts {
    std::vector<double> Seconds;
    std::vector<double> Peaks;
};

TStarts bareStarts;
TStarts textStarts;
TStarts emptyStarts;
TStarts fileStarts;

// The median is steadier than the fastest start against a neighbour's burst of work, and
// unlike the mean it does not carry one start that waited for the disk.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    return (upper + *std::max_element(values.begin(),
                                      values.begin() + static_cast<std::ptrdiff_t>(middle))) /
           2;
}

bool Start(const char* program, const std::vector<std::string>& arguments, const std::string& title,
           TStarts& starts) {
    double peak = 0;
    const double seconds = Launch(program, arguments, title, peak);
    if (seconds < 0) {
        return false;
    }
    starts.Seconds.push_back(seconds);
    starts.Peaks.push_back(peak);
    return true;
}

void BM_LaunchAgainstBareWindow(benchmark::State& state) {
    const std::string& file = KeyFile();
    for (auto _ : state) {
        if (!Start(TS_BARE_PROGRAM, {}, "bare window", bareStarts) ||
            !Start(TS_BARE_PROGRAM, {"--text"}, "bare window with text", textStarts) ||
            !Start(Program(), {}, "tolvarSecrets", emptyStarts) ||
            !Start(Program(), {file, kMasterPassword}, "tolvarSecrets - large.tvl", fileStarts)) {
            state.SkipWithError("a program showed no window");
            break;
        }
        state.SetIterationTime(emptyStarts.Seconds.back() + fileStarts.Seconds.back());
    }
    state.counters["bare_ms"] = Median(bareStarts.Seconds) * 1e3;
    state.counters["empty_ms"] = Median(emptyStarts.Seconds) * 1e3;
    state.counters["file_ms"] = Median(fileStarts.Seconds) * 1e3;
}

void PrintSummary() {
    constexpr double MiB = 1024.0 * 1024.0;
    const double bare = Median(bareStarts.Seconds);
    const double empty = Median(emptyStarts.Seconds);
    const double withFile = Median(fileStarts.Seconds);
    const double barePeak = Median(bareStarts.Peaks);
    const double emptyPeak = Median(emptyStarts.Peaks);
    const double filePeak = Median(fileStarts.Peaks);
    const double fileSize = static_cast<double>(FileSize(KeyFile()));
    const double emptyAllowed = barePeak + 6 * MiB;
    const double fileAllowed = barePeak + 1.5 * fileSize;
    std::printf("\nLaunch summary: the program against a bare Qt main window, in alternation"
                " (median of %zu starts each); the key file has %.1f MiB\n",
                bareStarts.Seconds.size(), fileSize / MiB);
    std::printf("%-40s %12s %12s %10s %18s %8s\n", "", "program", "bare window", "ratio", "goal",
                "");
    std::printf("%-40s %12s %12s %10s %18s %8s\n", "empty start to window",
                bench::FormatTime(empty).c_str(), bench::FormatTime(bare).c_str(),
                bench::FormatRatio(empty / bare).c_str(), "<= 1.15x",
                bench::GoalAtMost(empty / bare, 1.15));
    std::printf("%-40s %12s %12s %10s %18s %8s\n", "start with the key file to its keys",
                bench::FormatTime(withFile).c_str(), bench::FormatTime(bare).c_str(),
                bench::FormatRatio(withFile / bare).c_str(), "<= 1.50x",
                bench::GoalAtMost(withFile / bare, 1.5));
    std::printf("%-40s %8.1f MiB %8.1f MiB %+6.1f MiB %14.1f MiB %8s\n",
                "peak resident size, empty", emptyPeak / MiB, barePeak / MiB,
                (emptyPeak - barePeak) / MiB, emptyAllowed / MiB,
                bench::GoalAtMost(emptyPeak, emptyAllowed));
    std::printf("%-40s %8.1f MiB %8.1f MiB %+6.1f MiB %14.1f MiB %8s\n",
                "peak resident size with the key file", filePeak / MiB, barePeak / MiB,
                (filePeak - barePeak) / MiB, fileAllowed / MiB,
                bench::GoalAtMost(filePeak, fileAllowed));
    std::printf("(goals: empty <= bare + 6 MiB; with the file <= bare + 1.5 x the file's size)\n");
    // Not a goal: how far a window with one line of text is from the bare window already.
    const double text = Median(textStarts.Seconds);
    const double textPeak = Median(textStarts.Peaks);
    std::printf("for comparison, a bare window with one line of text: %s (%s the bare window),"
                " %.1f MiB (%+.1f MiB)\n",
                bench::FormatTime(text).c_str(), bench::FormatRatio(text / bare).c_str(),
                textPeak / MiB, (textPeak - barePeak) / MiB);
}

} // namespace

BENCHMARK(BM_LaunchAgainstBareWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    KeyFile();
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return bench::RemoveFolder() ? 0 : 1;
}
