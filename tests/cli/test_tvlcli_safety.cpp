// tvlcli under the conditions that must not cost a key file or leave secrets behind: the
// file-size limit on both save paths, things that are not key files, a damaged key file, and
// no core dump.
#include "ts_class.h"

#include "child_process.h"
#include "failing_writes.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TRunOptions {
    std::string input;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Permission bits do not stop root: the in-place path needs an ordinary user.
    bool ordinaryUser = false;
    rlim_t addressSpace = RLIM_INFINITY;
};

struct TRun {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// tvlcli where an ordinary user may run it, whatever the folder of the build allows others
// (a checkout in root's home is closed to them): a copy in a folder of its own, mode 0755.
const std::string& ReachableTvlcli() {
    static const TTempDir folder;
    static const std::string path = [] {
        const std::string copy = folder / "tvlcli";
        fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
        fs::copy_file(TVLCLI_PATH, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return copy;
    }();
    return path;
}

// Runs tvlcli with SIGXFSZ at its default, as a shell starts it, and kills it should it hang.
class TTvlcli {
public:
    TTvlcli() {
        fs::permissions(io_.Path(), fs::perms::owner_all | fs::perms::others_read |
                                        fs::perms::others_exec | fs::perms::group_read |
                                        fs::perms::group_exec);
    }

    std::string Io(const std::string& name) const { return io_ / name; }
    const fs::path& IoFolder() const { return io_.Path(); }

    TRun Run(const std::vector<std::string>& args, const TRunOptions& options = {}) {
        WriteFile(io_ / "stdin", options.input);
        const char* program = options.ordinaryUser ? ReachableTvlcli().c_str() : TVLCLI_PATH;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::dup2(::open((io_ / "stdin").c_str(), O_RDONLY), 0);
            ::dup2(::open((io_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open((io_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit fileSize{options.fileSizeLimit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            const rlimit addressSpace{options.addressSpace, options.addressSpace};
            ::setrlimit(RLIMIT_AS, &addressSpace);
            constexpr uid_t kNobody = 65534;
            if (options.ordinaryUser && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                 ::setresuid(kNobody, kNobody, kNobody) != 0)) {
                ::_exit(96);
            }
            ::unsetenv("TOLVAR_HEADER_KEY");
            ::alarm(20);
            std::vector<char*> argv{const_cast<char*>(program)};
            for (const auto& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ExecOrReport(program, argv.data());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        TRun run;
        run.exited = WIFEXITED(status);
        run.code = run.exited ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run.out = ReadFile(io_ / "stdout");
        run.err = ReadFile(io_ / "stderr");
        return run;
    }

private:
    TTempDir io_;
};

std::string ManyKeysJson(int count) {
    std::string json = R"({"keys": [)";
    for (int i = 0; i < count; ++i) {
        json += (i == 0 ? "" : ",") + std::string(R"({"description": "key )") + std::to_string(i) +
                R"(", "login": "user", "password": "secret", "remarks": ")" + std::string(40, 'r') +
                "\"}";
    }
    return json + "]}";
}

std::string SmallKeyFile() {
    ts::TSecretList doc;
    doc.SetMasterPassword("old password");
    return doc.SaveToBytes();
}

} // namespace

// ulimit -f 16 and a 3,000-key document over a small file: the save fails with exit 9 and a
// clear message on both save paths, the old file stays as it was, no temporary file is left.
TEST(TvlcliSafety, TheFileSizeLimitFailsTheSaveOnBothPaths) {
    struct Case {
        const char* path;
        fs::perms folder;
    };
    const Case cases[] = {{"temporary file", fs::perms::all},
                          {"in place", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec}};
    for (const auto& c : cases) {
        TStateHome state;
        TTvlcli tvlcli;
        WriteFile(tvlcli.Io("doc.json"), ManyKeysJson(3000));
        TTempDir dir;
        if (const std::string closed = FolderClosedToOthers(dir.Path()); !closed.empty()) {
            GTEST_SKIP() << "an ordinary user cannot reach the temporary folder: " << closed
                         << " is closed to others (set TMPDIR to a folder they may enter)";
        }
        const std::string out = dir / "keys.tvl";
        const std::string old = SmallKeyFile();
        WriteFile(out, old);
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write |
                                 fs::perms::others_read | fs::perms::others_write);
        fs::permissions(dir.Path(), c.folder);
        const TRun run =
            tvlcli.Run({"--password-stdin", "build", tvlcli.Io("doc.json"), out},
                       {.input = "pw\n", .fileSizeLimit = 16 * 1024, .ordinaryUser = true});
        fs::permissions(dir.Path(), fs::perms::owner_all);
        ASSERT_NE(run.code, 96) << "could not become an ordinary user";
        EXPECT_TRUE(run.exited) << c.path << ": killed by signal " << run.signal;
        EXPECT_EQ(run.code, 9) << c.path << ": " << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << c.path << ": " << run.err;
        EXPECT_NE(run.err.find(out), std::string::npos) << c.path << ": " << run.err;
        EXPECT_TRUE(ReadFile(out) == old) << c.path;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"}) << c.path;
    }
}

// A device, a FIFO or a folder given as the key file fails at once with a message.
TEST(TvlcliSafety, WhatIsNoOrdinaryFileFailsAtOnce) {
    TTvlcli tvlcli;
    TTempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.tvl");
    const std::string zeroLink = dir / "zero.tvl";
    for (const std::string& file :
         {std::string("/dev/zero"), zeroLink, fifo, dir.Path().string()}) {
        for (const char* command : {"info", "dump"}) {
            const auto start = std::chrono::steady_clock::now();
            const TRun run = tvlcli.Run({"--password-stdin", command, file}, {.input = "pw\n"});
            EXPECT_TRUE(run.exited) << command << " " << file << ": signal " << run.signal;
            EXPECT_EQ(run.code, 3) << command << " " << file << ": " << run.err;
            EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty());
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        }
    }
}

// info and dump show what a cut key file still holds, then say what is missing (exit 11).
TEST(TvlcliSafety, ADamagedKeyFileIsReported) {
    TTvlcli tvlcli;
    TTempDir dir;
    ts::TSecretList doc;
    doc.SetMasterPassword("geheim");
    for (int i = 0; i < 3; ++i) {
        auto key = std::make_unique<ts::TSecret>(doc);
        key->SetDescription("key " + std::to_string(i));
        doc.AddSecret(std::move(key));
    }
    const std::string whole = doc.SaveToBytes();
    const std::string file = dir / "keys.tvl";

    WriteFile(file, whole);
    for (const char* command : {"info", "dump"}) {
        const TRun run = tvlcli.Run({"--password-stdin", command, file}, {.input = "geheim\n"});
        EXPECT_EQ(run.code, 0) << command << ": " << run.err;
        EXPECT_EQ(run.err, "") << command;
    }

    WriteFile(file, whole.substr(0, whole.size() - 20));
    const TRun info = tvlcli.Run({"info", file});
    EXPECT_EQ(info.code, 11) << info.err;
    EXPECT_NE(info.out.find("Keys:        3"), std::string::npos) << info.out;
    EXPECT_NE(info.err.find(file + " is damaged"), std::string::npos) << info.err;
    EXPECT_NE(info.err.find("1 of 3 keys"), std::string::npos) << info.err;

    const TRun dump = tvlcli.Run({"--password-stdin", "dump", file}, {.input = "geheim\n"});
    EXPECT_EQ(dump.code, 11) << dump.err;
    for (const char* description : {"key 0", "key 1", "key 2"}) {
        EXPECT_NE(dump.out.find(description), std::string::npos) << description;
    }
    EXPECT_NE(dump.err.find("1 of 3 keys"), std::string::npos) << dump.err;
}

// A key file that an interrupted save left marked is refused (exit 13), naming the rescue copy
// with the old content; a huge file is judged by its header, under a memory limit too: no
// more is read than the header says a key file can hold, and what does not fit into memory is
// a clear refusal, not a crash.
TEST(TvlcliSafety, InterruptedAndHugeFilesAreRefused) {
    TTvlcli tvlcli;
    TTempDir dir;
    const std::string file = dir / "keys.tvl";
    const std::string rescue = "/home/someone/.local/state/tolvar/keys.tvl.rescue-Ab12Cd";
    std::string marked = "TVLSAVNG";
    marked += static_cast<char>(rescue.size());
    marked += '\0';
    marked += rescue + std::string(500, 'x');
    const std::string noPassword(40, ' ');
    const std::string allCounts = std::string("SEC\x02\x0a\xff\xff\xff\xff", 9) + noPassword;
    struct Case {
        const char* what;
        std::string head;
        off_t size;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"interrupted save", marked, 0, 13,
         "interrupted save; its previous content is in " + rescue},
        {"8 GiB of zeros", "", off_t{8} << 30, 4, " is not a key file"},
        {"8 GiB, every count at its limit", allCounts, off_t{8} << 30, 3,
         "do not fit into the memory left"},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.head);
        if (c.size > 0) {
            ASSERT_EQ(::truncate(file.c_str(), c.size), 0);
        }
        TRunOptions options{.input = "pw\n"};
#if !defined(__SANITIZE_ADDRESS__)
        options.addressSpace = rlim_t{1536} << 20;
#else
        if (c.code == 3) {
            continue; // only an address-space limit makes the memory run out early
        }
#endif
        for (const char* command : {"info", "dump"}) {
            const TRun run = tvlcli.Run({"--password-stdin", command, file}, options);
            EXPECT_TRUE(run.exited) << c.what << ", " << command << ": signal " << run.signal;
            EXPECT_EQ(run.code, c.code) << c.what << ", " << command << ": " << run.err;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find(file), std::string::npos) << c.what << ": " << run.err;
        }
    }
}

// restore puts back what an interrupted save was replacing, without a password, and removes
// the rescue copy; the file then reads whole. A file without the mark, a mark naming a file
// that is no rescue copy made for it, and a missing file are refused, and nothing changes.
TEST(TvlcliSafety, RestorePutsAnInterruptedSaveBack) {
    TStateHome state;
    TTvlcli tvlcli;
    TTempDir dir;
    const std::string file = dir / "keys.tvl";
    const std::string old = SmallKeyFile();
    const std::string secret = dir / "secret.txt";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"interrupted",
         [&] {
             WriteFile(file, old);
             ASSERT_FALSE(LeaveInterruptedSave(file, std::string(old.size(), 'n')).empty());
         },
         0, "restored from " + state.Rescues().string() + "/keys.tvl.rescue-"},
        {"whole", [&] { WriteFile(file, old); }, 14, "was not left by an interrupted save"},
        {"a mark naming another file",
         [&] {
             std::string mark = "TVLSAVNG";
             mark += static_cast<char>(secret.size());
             mark += '\0';
             WriteFile(file, mark + secret + std::string(500, 'x'));
         },
         14, "its rescue copy " + secret + " is missing or is not one this program made"},
        {"missing", [&] { fs::remove(file); }, 3, file},
    };
    for (const auto& c : cases) {
        WriteFile(secret, "not for the key file");
        c.prepare();
        const bool existed = fs::exists(file);
        const std::string before = existed ? ReadFile(file) : std::string();
        const TRun run = tvlcli.Run({"restore", file});
        EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(ReadFile(secret), "not for the key file") << c.what;
        if (c.code == 0) {
            EXPECT_EQ(ReadFile(file), old) << c.what;
            EXPECT_TRUE(Listing(state.Rescues()).empty()) << c.what << ": the copy stayed";
            EXPECT_EQ(tvlcli.Run({"info", file}).code, 0) << c.what;
        } else {
            EXPECT_EQ(fs::exists(file), existed) << c.what;
            EXPECT_EQ(existed ? ReadFile(file) : std::string(), before) << c.what;
        }
    }
}

// A running tvlcli has a core file size limit of 0 (here: while it waits for the password).
TEST(TvlcliSafety, NoCoreDumps) {
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    TTempDir dir;
    const std::string file = dir / "keys.tvl";
    WriteFile(file, SmallKeyFile());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::close(input[1]);
        ::alarm(20);
        const char* argv[] = {TVLCLI_PATH, "--password-stdin", "dump", file.c_str(), nullptr};
        ExecOrReport(TVLCLI_PATH, const_cast<char* const*>(argv));
    }
    ::close(input[0]);
    std::string limit;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream limits(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
        for (std::string line; std::getline(limits, line);) {
            if (line.rfind("Max core file size", 0) == 0) {
                limit = line;
            }
        }
        std::istringstream words(limit.substr(std::string("Max core file size").size()));
        std::string soft;
        std::string hard;
        words >> soft >> hard;
        if (soft == "0" && hard == "0") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(input[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream words(limit.substr(std::string("Max core file size").size()));
    std::string soft;
    std::string hard;
    words >> soft >> hard;
    EXPECT_EQ(soft, "0") << limit;
    EXPECT_EQ(hard, "0") << limit;
}
