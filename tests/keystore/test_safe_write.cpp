// The safe write against the faults that matter most for a key file: a system call of the
// save failing, the process being killed halfway, the file-size limit, and reading something
// that is not a key file at all (a device, a FIFO, a folder).
#include "ts_class.h"
#include "ts_envelope.h"
#include "ts_errors.h"
#include "ts_file.h"
#include "ts_file_calls.h"

#include "failing_writes.h"
#include "file_size_limit.h"
#include "key_file_builder.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ts::Bytes;

namespace {

ino_t InodeOf(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_ino;
}

// Replaces the calls of the safe write while it lives.
class TCallsOverride {
public:
    explicit TCallsOverride(const std::function<void(ts::TFileCalls&)>& change) {
        change(ts::FileCalls());
    }
    ~TCallsOverride() { ts::FileCalls() = ts::SystemFileCalls(); }
    TCallsOverride(const TCallsOverride&) = delete;
    TCallsOverride& operator=(const TCallsOverride&) = delete;
};

struct TChildResult {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

// Runs body in a child process that is killed after a few seconds should it hang, and that
// runs out of memory early should it read a device without end.
TChildResult InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory{std::size_t{1} << 31, std::size_t{1} << 31};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    TChildResult result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

TChildResult Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    TChildResult result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// Starts body in a child process that gives up root when asOrdinaryUser (exit 96 where it
// cannot) and runs beside the test until Wait.
pid_t Start(bool asOrdinaryUser, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        constexpr uid_t kNobody = 65534;
        if (asOrdinaryUser && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(96);
        }
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    return pid;
}

// Runs body as an ordinary user (permission bits do not stop root), in a child process.
TChildResult AsOrdinaryUser(const std::function<int()>& body) {
    return InChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            return 96;
        }
        return body();
    });
}

// Some 800 KB: many write calls, and a file far beyond a small file-size limit. Documents
// of different tags differ in every record.
void FillLargeDocument(ts::TSecretList& doc, const std::string& tag = "", int keys = 3000) {
    doc.SetMasterPassword("master password");
    for (int i = 0; i < keys; ++i) {
        auto key = std::make_unique<ts::TSecret>(doc);
        key->SetDescription(tag + "key " + std::to_string(i));
        key->SetLogin("login " + std::to_string(i));
        key->SetPassword("password " + std::to_string(i));
        key->SetRemarks(Bytes(20, static_cast<char>('a' + i % 26)));
        doc.AddSecret(std::move(key));
    }
}

} // namespace

// Each call of the save failing: the error is raised, the old file is as it was and nothing
// else is left in the folder. A folder that cannot be flushed because the file system does
// not support it is no failure.
TEST(SafeWriteCalls, AFailingCallLeavesTheOldFile) {
    struct Case {
        const char* what;
        std::function<void(ts::TFileCalls&)> fault;
        int error;
        ts::EFileError::TOperation operation;
    };
    const auto failWith = [](int error) {
        return [error](auto&&...) {
            errno = error;
            return -1;
        };
    };
    const Case cases[] = {
        {"write", [&](ts::TFileCalls& c) { c.Write = failWith(EIO); }, EIO,
         ts::EFileError::TOperation::Write},
        {"write, disk full", [&](ts::TFileCalls& c) { c.Write = failWith(ENOSPC); }, ENOSPC,
         ts::EFileError::TOperation::Write},
        {"fsync", [&](ts::TFileCalls& c) { c.SyncFile = failWith(EIO); }, EIO,
         ts::EFileError::TOperation::Write},
        {"rename", [&](ts::TFileCalls& c) { c.Rename = failWith(EIO); }, EIO,
         ts::EFileError::TOperation::Replace},
        {"folder fsync", [&](ts::TFileCalls& c) { c.SyncFolder = failWith(EIO); }, EIO,
         ts::EFileError::TOperation::Replace},
        {"folder fsync unsupported",
         [&](ts::TFileCalls& c) { c.SyncFolder = failWith(EINVAL); },
         0,
         {}},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        const Bytes old(5000, 'o');
        WriteFile(name, old);
        ::chmod(name.c_str(), 0640);
        const Bytes content(7000, 'n');
        try {
            TCallsOverride fault(c.fault);
            ts::WriteFileSafely(name, content);
            EXPECT_EQ(c.error, 0) << c.what << ": no error";
        } catch (const ts::EFileError& e) {
            EXPECT_EQ(e.OsError(), c.error) << c.what << ": " << e.what();
            EXPECT_EQ(e.Operation(), c.operation) << c.what;
            EXPECT_EQ(e.FileName(), name) << c.what;
        }
        EXPECT_TRUE(ReadFile(name) == (c.error == 0 ? content : old)) << c.what;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"}) << c.what;
        struct stat st {};
        ::stat(name.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what;
    }
}

// The key file after a save is a new file: whoever still holds the old one (a hard link, an
// open descriptor, a backup tool) sees the old content whole, never a mix.
TEST(SafeWrite, ASaveMakesANewFileAndLeavesOtherLinksAlone) {
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    const Bytes old(3000, 'o');
    WriteFile(name, old);
    const std::string link = dir / "link.tvl";
    fs::create_hard_link(name, link);
    const ino_t before = InodeOf(name);
    // The user's own files beside it, whatever their names look like, stay.
    const std::set<std::string> others = {".keys.tvl.backup", ".keys.tvl.saving-old", "keys.tvl~"};
    for (const auto& other : others) {
        WriteFile(dir / other, "mine");
    }

    ts::WriteFileSafely(name, Bytes(4000, 'n'));
    EXPECT_NE(InodeOf(name), before);
    EXPECT_TRUE(ReadFile(name) == Bytes(4000, 'n'));
    EXPECT_TRUE(ReadFile(link) == old);
    std::set<std::string> expected = others;
    expected.insert({"keys.tvl", "link.tvl"});
    EXPECT_EQ(Listing(dir.Path()), expected);
}

// A save killed at any of its system calls leaves the whole old or the whole new key file,
// and the next save removes what the killed one left behind.
TEST(SafeWrite, ASaveKilledAnywhereLeavesTheOldOrTheNewFile) {
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    ts::TSecretList doc;
    FillLargeDocument(doc);
    const Bytes content = doc.SaveToBytes();
    ts::TSecretList small;
    small.SetMasterPassword("old password");
    const Bytes old = small.SaveToBytes();

    int killed = 0;
    int leftovers = 0;
    bool completed = false;
    for (int point = 1; point < 200 && !completed; ++point) {
        WriteFile(name, old);
        const TChildResult child = InChild([&] {
            int calls = 0;
            const auto stopAtPoint = [&] {
                if (++calls == point) {
                    ::raise(SIGKILL);
                }
            };
            const ts::TFileCalls system = ts::SystemFileCalls();
            TCallsOverride calls_([&](ts::TFileCalls& c) {
                // At most 64 KiB a call, as a network file system may take it: many points.
                c.Write = [&](int fd, const void* data, std::size_t size, off_t offset) {
                    stopAtPoint();
                    return system.Write(fd, data, std::min<std::size_t>(size, 65536), offset);
                };
                c.SyncFile = [&](int fd) {
                    stopAtPoint();
                    return system.SyncFile(fd);
                };
                c.Rename = [&](const char* from, const char* to) {
                    stopAtPoint();
                    return system.Rename(from, to);
                };
                c.SyncFolder = [&](int fd) {
                    stopAtPoint();
                    return system.SyncFolder(fd);
                };
            });
            doc.SaveToFile(name);
            return 0;
        });
        const Bytes found = ReadFile(name);
        if (child.exited && child.code == 0) {
            completed = true;
            EXPECT_TRUE(found == content) << "the finished save did not write the document";
        } else {
            ASSERT_EQ(child.signal, SIGKILL) << "point " << point << ", exit " << child.code;
            ++killed;
            EXPECT_TRUE(found == old || found == content)
                << "killed at point " << point << ": the key file holds " << found.size()
                << " bytes, neither the old " << old.size() << " nor the new " << content.size();
        }
        if (Listing(dir.Path()).size() > 1) {
            ++leftovers;
        }
        ts::WriteFileSafely(name, found);
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"}) << "point " << point;
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(killed, 12);
    EXPECT_GT(leftovers, 0);
}

// A save in place (a folder that refuses new files, as some shares do) killed at any of its
// system calls leaves the old file, the new one, or one that is refused as interrupted and
// names a complete rescue copy of the old content: never a mix of the two that reads as a key
// file. A save that finishes leaves no rescue copy behind.
TEST(SafeWrite, AnInPlaceSaveKilledAnywhereNeverLeavesAMix) {
    TStateHome state;
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    ts::TSecretList doc;
    FillLargeDocument(doc, "new ");
    const Bytes content = doc.SaveToBytes();
    ts::TSecretList older;
    FillLargeDocument(older, "old ", 2500);
    const Bytes old = older.SaveToBytes();

    int killed = 0;
    int marked = 0;
    bool completed = false;
    for (int point = 1; point < 400 && !completed; ++point) {
        WriteFile(name, old);
        fs::remove_all(state.Rescues());
        const TChildResult child = InChild([&] {
            int calls = 0;
            const ts::TFileCalls system = ts::SystemFileCalls();
            TCallsOverride calls_([&](ts::TFileCalls& c) {
                c.Write = [&](int fd, const void* data, std::size_t size, off_t offset) {
                    if (++calls == point) {
                        ::raise(SIGKILL);
                    }
                    return system.Write(fd, data, std::min<std::size_t>(size, 65536), offset);
                };
                c.SyncFile = [&](int fd) {
                    if (++calls == point) {
                        ::raise(SIGKILL);
                    }
                    return system.SyncFile(fd);
                };
            });
            ts::WriteFileInPlace(name, content);
            return 0;
        });
        const Bytes found = ReadFile(name);
        if (child.exited && child.code == 0) {
            completed = true;
            EXPECT_TRUE(found == content) << "the finished save did not write the document";
            EXPECT_TRUE(Listing(state.Rescues()).empty()) << "a finished save left its rescue copy";
            continue;
        }
        ASSERT_EQ(child.signal, SIGKILL) << "point " << point << ", exit " << child.code;
        ++killed;
        if (found == old || found == content) {
            continue;
        }
        std::string rescue;
        ASSERT_TRUE(ts::IsInterruptedSave(found, &rescue))
            << "killed at point " << point << ": the file holds " << found.size()
            << " bytes, neither the old nor the new content, and no mark";
        ++marked;
        EXPECT_TRUE(ReadFile(rescue) == old) << "point " << point << ": rescue copy " << rescue;
        try {
            ts::TSecretList().LoadFromFile(name);
            ADD_FAILURE() << "point " << point << ": an interrupted file was read";
        } catch (const ts::EKeyFileRejected& e) {
            EXPECT_EQ(e.Reason(), ts::EKeyFileRejected::TReason::InterruptedSave);
            EXPECT_EQ(e.RescueCopy(), rescue);
            EXPECT_NE(std::string(e.what()).find(rescue), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(killed, 12);
    EXPECT_GT(marked, 0);
}

// A save in place whose new content fails part-way puts the old content back, and its rescue
// copy goes only once the old or the new content is known whole on disk. Where putting the old
// content back fails too, the copy stays where it is, the error names it, and the file is
// refused as interrupted, naming it.
TEST(SafeWriteInPlace, AFailedSaveKeepsItsRescueCopyUntilAContentIsWhole) {
    struct Case {
        const char* what;
        // The writes to the key file, counted from its mark (1); the new content's second
        // piece is write 3, the old content's mark comes right after the write that failed.
        std::function<bool(int write)> fails;
        bool putBack;
    };
    const Case cases[] = {
        {"the new content fails part-way, the old goes back whole",
         [](int write) { return write == 3; }, true},
        {"the new content and the old one both fail part-way",
         [](int write) { return write == 3 || write >= 6; }, false},
        {"the new content fails part-way, the old one at once",
         [](int write) { return write >= 3; }, false},
        {"the new content fails at once, the old one part-way",
         [](int write) { return write == 2 || write >= 5; }, false},
    };
    ts::TSecretList doc;
    FillLargeDocument(doc, "new ");
    const Bytes content = doc.SaveToBytes();
    ts::TSecretList older;
    FillLargeDocument(older, "old ", 2500);
    const Bytes old = older.SaveToBytes();
    for (const auto& c : cases) {
        TStateHome state;
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        WriteFile(name, old);
        std::string message;
        try {
            TFailingWrites failing(name, c.fails);
            ts::WriteFileInPlace(name, content);
            ADD_FAILURE() << c.what << ": the save did not fail";
        } catch (const ts::EFileError& e) {
            EXPECT_EQ(e.OsError(), EIO) << c.what;
            message = e.what();
        }
        const Bytes found = ReadFile(name);
        const std::set<std::string> copies =
            fs::exists(state.Rescues()) ? Listing(state.Rescues()) : std::set<std::string>{};
        if (c.putBack) {
            EXPECT_TRUE(found == old) << c.what << ": the old content is not back";
            EXPECT_TRUE(copies.empty()) << c.what << ": the rescue copy stayed";
            continue;
        }
        ASSERT_EQ(copies.size(), 1u) << c.what << ": the rescue copy went";
        const std::string rescue = state.Rescues() / *copies.begin();
        EXPECT_TRUE(ReadFile(rescue) == old) << c.what;
        EXPECT_NE(message.find(rescue), std::string::npos) << c.what << ": " << message;
        std::string named;
        EXPECT_TRUE(ts::IsInterruptedSave(found, &named)) << c.what << ": the file bears no mark";
        EXPECT_EQ(named, rescue) << c.what;
        try {
            ts::TSecretList().LoadFromFile(name);
            ADD_FAILURE() << c.what << ": the file was read";
        } catch (const ts::EKeyFileRejected& e) {
            EXPECT_EQ(e.Reason(), ts::EKeyFileRejected::TReason::InterruptedSave) << c.what;
            EXPECT_EQ(e.RescueCopy(), rescue) << c.what;
        }
    }
}

// An interrupted save's rescue copy goes back over the file by the safe write: whole, or, where
// that fails, not at all, the copy staying. Only the copy this program made for the file is
// taken: a mark can be forged to name any file, and neither its content nor its removal may
// follow from it.
TEST(RescueCopy, OnlyTheFilesOwnCopyGoesBackWhole) {
    struct Case {
        const char* what;
        // What the mark names instead of the file's own copy (empty: its own).
        std::function<std::string(const std::string& own, const TTempDir& dir)> named;
        std::function<void(ts::TFileCalls&)> fault;
        bool putBack;
    };
    const auto failRename = [](ts::TFileCalls& c) {
        c.Rename = [](const char*, const char*) {
            errno = EIO;
            return -1;
        };
    };
    const Case cases[] = {
        {"its own copy", {}, {}, true},
        {"its own copy, named without its folder",
         [](const std::string& own, const TTempDir&) { return fs::path(own).filename().string(); },
         {},
         true},
        {"its own copy, the safe write of it fails", {}, failRename, false},
        {"a file outside the rescue folder",
         [](const std::string&, const TTempDir& dir) { return dir / "secret.txt"; },
         {},
         false},
        {"a copy of a file of the same name elsewhere",
         [](const std::string&, const TTempDir& dir) {
             const std::string other = dir / "other";
             fs::create_directory(other);
             WriteFile(other + "/keys.tvl", Bytes(3000, 'x'));
             return LeaveInterruptedSave(other + "/keys.tvl", Bytes(3000, 'y'));
         },
         {},
         false},
        {"a link in the rescue folder to another file",
         [](const std::string& own, const TTempDir& dir) {
             const std::string link = own.substr(0, own.size() - 6) + "Linked";
             fs::create_symlink(dir / "secret.txt", link);
             return link;
         },
         {},
         false},
    };
    ts::TSecretList older;
    FillLargeDocument(older, "old ", 50);
    const Bytes old = older.SaveToBytes();
    for (const auto& c : cases) {
        TStateHome state;
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        WriteFile(name, old);
        WriteFile(dir / "secret.txt", "not for the key file");
        const std::string own = LeaveInterruptedSave(name, Bytes(old.size(), 'n'));
        ASSERT_FALSE(own.empty()) << c.what;
        if (c.named) {
            // The mark as a forger writes it, with room for what it names.
            const std::string named = c.named(own, dir);
            Bytes mark = "TVLSAVNG";
            mark += static_cast<char>(named.size() & 0xFF);
            mark += static_cast<char>(named.size() >> 8);
            WriteFile(name, mark + named + Bytes(500, 'x'));
        }
        const Bytes before = ReadFile(name);
        std::string restored;
        try {
            std::optional<TCallsOverride> fault;
            if (c.fault) {
                fault.emplace(c.fault);
            }
            restored = ts::RestoreInterruptedSave(name);
        } catch (const ts::EFileError& e) {
            EXPECT_FALSE(c.putBack) << c.what << ": " << e.what();
        }
        if (c.putBack) {
            EXPECT_EQ(restored, own) << c.what;
            EXPECT_TRUE(ReadFile(name) == old) << c.what;
            EXPECT_FALSE(fs::exists(own)) << c.what << ": the copy stayed";
            ts::TSecretList reread;
            EXPECT_NO_THROW(reread.LoadFromFile(name)) << c.what;
        } else {
            EXPECT_EQ(restored, "") << c.what;
            EXPECT_TRUE(ReadFile(name) == before) << c.what << ": the file changed";
            EXPECT_TRUE(fs::exists(own)) << c.what << ": the file's own copy went";
            EXPECT_EQ(ReadFile(dir / "secret.txt"), "not for the key file") << c.what;
        }
        EXPECT_TRUE(fs::exists(dir / "secret.txt")) << c.what;
    }
}

// Rescue copies pile up no more: once the file is whole again and newer than they are, its
// copies go, and only its own. While the file is still marked, or a save in place holds it,
// every copy stays.
TEST(RescueCopy, OutdatedCopiesGoOnceTheFileIsWhole) {
    TStateHome state;
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    const std::string other = dir / "other";
    fs::create_directory(other);
    WriteFile(name, Bytes(3000, 'o'));
    WriteFile(other + "/keys.tvl", Bytes(3000, 'o'));
    const std::string first = LeaveInterruptedSave(name, Bytes(3000, 'n'));
    const std::string second = LeaveInterruptedSave(name, Bytes(3000, 'n'));
    const std::string others = LeaveInterruptedSave(other + "/keys.tvl", Bytes(3000, 'n'));
    ASSERT_FALSE(first.empty() || second.empty() || others.empty());
    ASSERT_NE(first, second);

    ts::RemoveOutdatedRescueCopies(name);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second)) << "a copy went while the file is marked";

    ts::WriteFileSafely(name, Bytes(3000, 'w'));
    // A copy made after the file was last written is still needed by whoever made it.
    const auto later = fs::last_write_time(name) + std::chrono::seconds(5);
    fs::last_write_time(second, later);
    {
        // A save in place holds the file: nothing is looked at meanwhile.
        const int held = ::open(name.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ts::RemoveOutdatedRescueCopies(name);
        ::close(held);
        EXPECT_TRUE(fs::exists(first)) << "a copy went while a save held the file";
    }
    ts::RemoveOutdatedRescueCopies(name);
    EXPECT_FALSE(fs::exists(first)) << "an outdated copy stayed";
    EXPECT_TRUE(fs::exists(second)) << "a copy newer than the file went";
    EXPECT_TRUE(fs::exists(others)) << "the copy of another folder's file went";
}

// Two programs saving one file at once, again and again: every save succeeds, and a reader
// meanwhile always finds one of the two documents whole. On both save paths: by rename, and
// in place where the folder refuses new files.
TEST(SafeWrite, TwoProcessesSavingOneFileAllSucceed) {
    struct Case {
        const char* path;
        mode_t folderMode;
    };
    const Case cases[] = {{"by rename", 0777}, {"in place", 0555}};
    for (const auto& c : cases) {
        TStateHome state;
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        Bytes contents[2];
        for (int i = 0; i < 2; ++i) {
            ts::TSecretList doc;
            FillLargeDocument(doc, std::to_string(i), 400 + 300 * i);
            contents[i] = doc.SaveToBytes();
        }
        WriteFile(name, contents[0]);
        ::chmod(name.c_str(), 0666);
        ::chmod(dir.Path().c_str(), c.folderMode);

        constexpr int kSaves = 60;
        pid_t writers[2];
        for (int i = 0; i < 2; ++i) {
            writers[i] = Start(true, [&, i] {
                int failed = 0;
                for (int n = 0; n < kSaves; ++n) {
                    // A moment between saves, as between two runs of a program: without it
                    // one writer could do all its saves before the other gets a turn.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    try {
                        ts::WriteFileSafely(name, contents[i]);
                    } catch (const ts::EFileError& e) {
                        std::fprintf(stderr, "%s: %s\n", c.path, e.what());
                        ++failed;
                    }
                }
                return std::min(failed, 90);
            });
        }
        const pid_t reader = Start(false, [&] {
            int mixed = 0;
            for (int n = 0; n < 4 * kSaves; ++n) {
                const Bytes found = ts::ReadWholeFile(name);
                if (found != contents[0] && found != contents[1]) {
                    ++mixed;
                }
            }
            return std::min(mixed, 90);
        });
        for (const pid_t writer : writers) {
            const TChildResult result = Wait(writer);
            ASSERT_NE(result.code, 96) << "could not become an ordinary user";
            EXPECT_TRUE(result.exited) << c.path << ": signal " << result.signal;
            EXPECT_EQ(result.code, 0) << c.path << ": saves that failed";
        }
        const TChildResult read = Wait(reader);
        EXPECT_EQ(read.code, 0) << c.path << ": reads that found neither document whole";
        ::chmod(dir.Path().c_str(), 0700);
        const Bytes last = ReadFile(name);
        EXPECT_TRUE(last == contents[0] || last == contents[1]) << c.path;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"}) << c.path;
        EXPECT_TRUE(!fs::exists(state.Rescues()) || Listing(state.Rescues()).empty()) << c.path;
    }
}

// Under a file-size limit (ulimit -f) a save fails with EFBIG on both of its paths, the
// temporary file and the in-place fallback for a folder that refuses new files.
TEST(SafeWrite, TheFileSizeLimitFailsTheSaveOnBothPaths) {
    struct Case {
        const char* path;
        mode_t folderMode;
    };
    const Case cases[] = {{"temporary file", 0777}, {"in place", 0555}};
    for (const auto& c : cases) {
        TStateHome state;
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        ts::TSecretList small;
        small.SetMasterPassword("old password");
        const Bytes old = small.SaveToBytes();
        WriteFile(name, old);
        ::chmod(name.c_str(), 0666);
        ::chmod(dir.Path().c_str(), c.folderMode);
        const TChildResult child = AsOrdinaryUser([&] {
            ts::TSecretList doc;
            FillLargeDocument(doc);
            const TFileSizeLimit limit(16 * 1024);
            try {
                doc.SaveToFile(name);
            } catch (const ts::EFileError& e) {
                return e.OsError() == EFBIG && doc.Modified() ? 0 : 2;
            }
            return 1;
        });
        ::chmod(dir.Path().c_str(), 0700);
        ASSERT_NE(child.code, 96) << "could not become an ordinary user";
        EXPECT_TRUE(child.exited) << c.path << ": killed by signal " << child.signal;
        EXPECT_EQ(child.code, 0) << c.path;
        EXPECT_TRUE(ReadFile(name) == old) << c.path;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"}) << c.path;
    }
}

// Only ordinary files are read, whatever a link points to, and never more than the largest
// file of their kind: a device or a FIFO fails at once instead of filling the memory or
// waiting for a writer.
TEST(FileRead, OnlyOrdinaryFilesWithinTheirSize) {
    TTempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = dir / "keys.tvl";
    ts::TSecretList doc;
    doc.SetMasterPassword("geheim");
    WriteFile(regular, doc.SaveToBytes());
    fs::create_symlink("/dev/zero", dir / "zero-link");
    fs::create_symlink("keys.tvl", dir / "keys-link");
    const std::string huge = dir / "huge.tvc";
    WriteFile(huge, "");
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(ts::kLargestCategoryList + 1)), 0);

    struct Reader {
        const char* what;
        std::function<void(const std::string&)> read;
    };
    const Reader readers[] = {
        {"key file", [](const std::string& f) { ts::TSecretList().LoadFromFile(f); }},
        {"category list", [](const std::string& f) { ts::LoadCategoryList(f); }},
        {"whole file", [](const std::string& f) { ts::ReadWholeFile(f); }},
    };
    struct Case {
        std::string name;
        int error; // -1: read
    };
    const Case cases[] = {
        {"/dev/zero", 0},        {dir / "zero-link", 0}, {fifo, 0}, {dir.Path().string(), EISDIR},
        {dir / "keys-link", -1}, {regular, -1},
    };
    for (const auto& r : readers) {
        for (const auto& c : cases) {
            const TChildResult child = InChild([&] {
                try {
                    r.read(c.name);
                } catch (const ts::EFileError& e) {
                    const bool named = std::string(e.what()).find(c.name) != std::string::npos;
                    return e.OsError() == c.error && named ? 0 : 2;
                }
                return c.error == -1 ? 0 : 1;
            });
            EXPECT_TRUE(child.exited) << r.what << " " << c.name << ": signal " << child.signal;
            EXPECT_EQ(child.code, 0) << r.what << " " << c.name;
        }
    }

    try {
        ts::LoadCategoryList(huge);
        ADD_FAILURE() << "a category list beyond its size was read";
    } catch (const ts::EFileError& e) {
        EXPECT_EQ(e.OsError(), EFBIG);
    }
    WriteFile(huge, "A\r\nB\r\n");
    EXPECT_EQ(ts::LoadCategoryList(huge), (std::vector<Bytes>{"A", "B"}));
    EXPECT_THROW(ts::ReadWholeFile(regular, 10), ts::EFileError);
    EXPECT_EQ(ts::ReadWholeFile(regular, ReadFile(regular).size()), ReadFile(regular));
}

// The bound follows from the format: every count and length at its limit fits below it.
TEST(FileRead, TheLargestKeyFileCoversTheFormat) {
    constexpr std::uint64_t maxKey = 40 * 3 + 2 + 65535 + 80 + 1 + 1 + 3 + 3;
    constexpr std::uint64_t maxTanList = 4 + 40 + 65535ull * (255 + 255 + 1 + 3 + 4 + 3 + 40);
    constexpr std::uint64_t format = 49 + 1 + 255 * 40 + 65535 * maxKey + 65535 * maxTanList;
    EXPECT_GE(ts::kLargestKeyFile, format);
    EXPECT_LE(ts::kLargestKeyFile, format + (1u << 24));
}

// A huge file is judged by its first bytes: what is no key file is refused at once, and no
// more is read than the header says the content can hold. Sparse files of 8 GiB, read by a
// child whose address space is limited: neither the memory runs out nor does a bad_alloc
// escape the reader.
TEST(FileRead, AHugeFileIsJudgedByItsHeader) {
    using fixture::Word;
    const Bytes noPassword(40, ' ');
    Bytes envelope(ts::kEnvelopeMagic);
    envelope += Word(1) + Bytes{1, 0, 0, 0} + Bytes{8, 0, 0, 0};
    envelope += Bytes{100, 0, 0, 0, 0, 0, 0, 0} + Bytes(16 + 24, 's');
    enum class TOutcome { NotAKeyFile, Read, TrailingBytes, OutOfMemory };
    struct Case {
        const char* what;
        Bytes head;
        TOutcome outcome;
    };
    const Case cases[] = {
        {"zeros", "", TOutcome::NotAKeyFile},
        {"one key", "SEC" + Bytes{2, 10} + Word(1) + Word(0) + noPassword + Bytes(1, '\0'),
         TOutcome::Read},
        {"an envelope of 100 bytes", envelope, TOutcome::TrailingBytes},
        {"every count at its limit", "SEC" + Bytes{2, 10} + Word(65535) + Word(65535) + noPassword,
         TOutcome::OutOfMemory},
    };
    TTempDir dir;
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        // Only an address-space limit makes the memory run out early.
        if (c.outcome == TOutcome::OutOfMemory) {
            continue;
        }
#endif
        const std::string name = dir / "huge.tvl";
        WriteFile(name, c.head);
        ASSERT_EQ(::truncate(name.c_str(), off_t{8} << 30), 0);
        const TChildResult child = InChild([&] {
            ts::TSecretList doc;
            try {
                doc.LoadFromFile(name, "password");
            } catch (const ts::EKeyFileRejected& e) {
                return c.outcome == TOutcome::NotAKeyFile &&
                               e.Reason() == ts::EKeyFileRejected::TReason::NotAKeyFile
                           ? 0
                           : 2;
            } catch (const ts::EEnvelopeRejected& e) {
                return c.outcome == TOutcome::TrailingBytes &&
                               e.Reason() == ts::EEnvelopeRejected::TReason::TrailingBytes
                           ? 0
                           : 3;
            } catch (const ts::EFileError& e) {
                const bool named = std::string(e.what()).find(name) != std::string::npos;
                return c.outcome == TOutcome::OutOfMemory && e.OsError() == ENOMEM && named ? 0 : 4;
            } catch (const ts::EWrongPassword&) {
                return c.outcome == TOutcome::Read ? 0 : 5;
            }
            return c.outcome == TOutcome::Read ? 0 : 6;
        });
        EXPECT_TRUE(child.exited) << c.what << ": signal " << child.signal;
        EXPECT_EQ(child.code, 0) << c.what;
    }
}
