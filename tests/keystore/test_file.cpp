#include "ts_class.h"
#include "ts_file.h"
#include "ts_file_calls.h"

#include "child_process.h"
#include "file_size_limit.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ts::Bytes;

namespace {

mode_t ModeOf(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st.st_mode & 07777;
}

Bytes Content(char fill, std::size_t size) {
    return Bytes(size, fill);
}

} // namespace

TEST(SafeWrite, NewFilesArePrivateAndExistingOnesKeepTheirMode) {
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    ts::WriteFileSafely(name, "first");
    EXPECT_EQ(ReadFile(name), "first");
    EXPECT_EQ(ModeOf(name), 0600u);
    // Modes the owner may write: a file the user may not write is refused, except to root.
    for (mode_t mode : {0640u, 0604u, 0644u}) {
        ::chmod(name.c_str(), mode);
        ts::WriteFileSafely(name, "mode " + std::to_string(mode));
        EXPECT_EQ(ReadFile(name), "mode " + std::to_string(mode));
        EXPECT_EQ(ModeOf(name), mode);
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"});
}

// What holds secrets in the clear is for its owner only: a new file, one that replaces a file
// others could read, through a symbolic link, and where the folder refuses the rename and the
// file is written in place.
TEST(SafeWrite, FilesWithSecretsAreForTheirOwnerOnly) {
    TStateHome state;
    TTempDir dir;
    fs::create_directory(dir.Path() / "real");
    ts::TSecretList doc;
    doc.SetMasterPassword("geheim");
    auto key = std::make_unique<ts::TSecret>(doc);
    key->SetDescription("Bank");
    key->SetPassword("pin-4711");
    doc.AddSecret(std::move(key));
    struct Writer {
        const char* name;
        std::function<void(const std::string&)> write;
    };
    const Writer writers[] = {
        {"private file", [](const std::string& f) { ts::WritePrivateFile(f, "pin-4711"); }},
        {"text export", [&](const std::string& f) { doc.ExportToText(f); }},
    };
    struct Case {
        const char* name;
        mode_t before; // 0: no file there yet
        bool viaLink;
        bool inPlace;
    };
    const Case cases[] = {
        {"new", 0, false, false},
        {"over 0644", 0644, false, false},
        {"over 0640", 0640, false, false},
        {"over 0604", 0604, false, false},
        {"over 0666 via a link", 0666, true, false},
        {"over 0644 in place", 0644, false, true},
    };
    const std::string target = dir / "real/out.txt";
    const std::string link = dir / "link.txt";
    fs::create_symlink("real/out.txt", link);
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            fs::remove(target);
            if (c.before != 0) {
                WriteFile(target, "old");
                ::chmod(target.c_str(), c.before);
            }
            if (c.inPlace) {
                ts::FileCalls().Rename = [](const char*, const char*) {
                    errno = EBUSY;
                    return -1;
                };
            }
            w.write(c.viaLink ? link : target);
            ts::FileCalls() = ts::SystemFileCalls();
            EXPECT_EQ(ModeOf(target), 0600u) << w.name << ", " << c.name;
            EXPECT_NE(ReadFile(target).find("pin-4711"), std::string::npos)
                << w.name << ", " << c.name;
            EXPECT_TRUE(fs::is_symlink(link)) << w.name << ", " << c.name;
        }
    }
    EXPECT_EQ(Listing(dir.Path() / "real"), std::set<std::string>{"out.txt"});
}

TEST(SafeWrite, SymbolicLinksAreFollowedAndKept) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "real");
    const std::string target = dir / "real/keys.tvl";
    WriteFile(target, "old");
    struct Case {
        const char* link;
        const char* pointsTo;
    };
    const Case cases[] = {
        {"absolute", nullptr}, {"relative", "real/keys.tvl"}, {"chained", "relative"}};
    for (const auto& c : cases) {
        const std::string link = dir / c.link;
        fs::create_symlink(c.pointsTo ? fs::path(c.pointsTo) : fs::path(target), link);
        ts::WriteFileSafely(link, std::string("via ") + c.link);
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
        EXPECT_EQ(ReadFile(target), std::string("via ") + c.link);
    }
    EXPECT_EQ(Listing(dir.Path() / "real"), std::set<std::string>{"keys.tvl"});

    const std::string dangling = dir / "dangling";
    fs::create_symlink("real/new.tvl", dangling);
    ts::WriteFileSafely(dangling, "created");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadFile(dir / "real/new.tvl"), "created");
}

TEST(SafeWrite, UnwritableTargetsRaiseClearErrors) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "folder");
    struct Case {
        std::string name;
        ts::EFileError::TOperation operation;
        int error;
    };
    const Case cases[] = {
        {dir / "missing/keys.tvl", ts::EFileError::TOperation::Create, ENOENT},
        {dir / "folder", ts::EFileError::TOperation::Write, EISDIR},
    };
    for (const auto& c : cases) {
        try {
            ts::WriteFileSafely(c.name, "data");
            ADD_FAILURE() << c.name << " was written";
        } catch (const ts::EFileError& e) {
            EXPECT_EQ(e.Operation(), c.operation) << c.name;
            EXPECT_EQ(e.OsError(), c.error) << c.name;
            EXPECT_EQ(e.FileName(), c.name);
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::strerror(c.error)), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(dir.Path() / "folder"));
}

// Every writer of the key store, failing midway as on a full disk, leaves the old file as it
// was and no temporary file behind.
TEST(SafeWrite, WriteFailingMidwayLeavesTheOldFile) {
    TTempDir dir;
    ts::TSecretList doc;
    doc.SetMasterPassword("geheim");
    for (int i = 0; i < 40; ++i) {
        auto key = std::make_unique<ts::TSecret>(doc);
        key->SetDescription("key " + std::to_string(i));
        key->SetRemarks(Bytes(3000, 'r'));
        doc.AddSecret(std::move(key));
    }
    std::vector<Bytes> manyNames(5000, Bytes(30, 'n'));
    struct Case {
        const char* name;
        std::function<void(const std::string&)> save;
    };
    const Case cases[] = {
        {"keys.tvl", [&](const std::string& f) { doc.SaveToFile(f); }},
        {"keys.txt", [&](const std::string& f) { doc.ExportToText(f); }},
        {"names.tvc", [&](const std::string& f) { ts::SaveCategoryList(f, manyNames); }},
    };
    for (const auto& c : cases) {
        const std::string name = dir / c.name;
        const Bytes old = Content('o', 5000);
        WriteFile(name, old);
        const auto before = Listing(dir.Path());
        doc.SetModified(true);
        try {
            TFileSizeLimit limit(64 * 1024);
            c.save(name);
            ADD_FAILURE() << c.name << ": the save did not fail";
        } catch (const ts::EFileError& e) {
            EXPECT_EQ(e.OsError(), EFBIG) << c.name;
        }
        EXPECT_EQ(ReadFile(name), old) << c.name;
        EXPECT_EQ(Listing(dir.Path()), before) << c.name;
        EXPECT_TRUE(doc.Modified()) << c.name;
    }
}

TEST(SafeWrite, InPlaceWritePutsTheOldContentBackWhenItFails) {
    TStateHome state;
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    const Bytes old = Content('o', 3000);
    WriteFile(name, old);
    try {
        TFileSizeLimit limit(4096);
        ts::WriteFileInPlace(name, Content('n', 10000));
        ADD_FAILURE() << "the write did not fail";
    } catch (const ts::EFileError& e) {
        EXPECT_EQ(e.OsError(), EFBIG);
    }
    EXPECT_EQ(ReadFile(name), old);

    for (std::size_t size : {5000u, 10u, 0u}) {
        ts::WriteFileInPlace(name, Content('s', size));
        EXPECT_EQ(ReadFile(name), Content('s', size));
    }
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"});
}

TEST(SafeWrite, ReadOnlyFolderRefusesAndKeepsTheFile) {
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    WriteFile(name, "old content");
    const std::string folder = dir.Path().string();
    const int code = InMountNamespace([&] {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            return kNoNamespace;
        }
        try {
            ts::WriteFileSafely(name, "new content");
        } catch (const ts::EFileError& e) {
            return e.OsError() == EROFS ? 0 : 2;
        }
        return 1;
    });
    if (code == kNoNamespace) {
        GTEST_SKIP() << "mount namespaces are not available here";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(name), "old content");
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"});
}

// Permission bits: a file the user may not write is never replaced, even in a writable folder;
// a writable file in a folder that refuses new files is written in place.
TEST(SafeWrite, PermissionsOfFileAndFolder) {
    struct Case {
        mode_t folderMode;
        mode_t fileMode;
        bool written;
    };
    const Case cases[] = {
        {0777, 0444, false},
        {0555, 0444, false},
        {0555, 0666, true},
        {0777, 0666, true},
    };
    for (const auto& c : cases) {
        TStateHome state;
        TTempDir dir;
        const std::string name = dir / "keys.tvl";
        WriteFile(name, "old content");
        ::chmod(name.c_str(), c.fileMode);
        ::chmod(dir.Path().c_str(), c.folderMode);
        const int code = AsOrdinaryUser([&] {
            try {
                ts::WriteFileSafely(name, "new");
            } catch (const ts::EFileError& e) {
                return e.OsError() == EACCES ? 1 : 2;
            }
            return 0;
        });
        ::chmod(dir.Path().c_str(), 0700);
        ASSERT_NE(code, 96) << "could not become an ordinary user";
        EXPECT_EQ(code, c.written ? 0 : 1) << std::oct << c.folderMode << " " << c.fileMode;
        EXPECT_EQ(ReadFile(name), c.written ? "new" : "old content");
        EXPECT_EQ(ModeOf(name), c.fileMode);
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"});
    }
}

// A file that cannot be replaced by rename (here: a mount point, as on some shares and in
// containers) is written in place.
TEST(SafeWrite, RefusedRenameFallsBackToWritingInPlace) {
    TStateHome state;
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    WriteFile(name, "old content that is longer than the new one");
    ::chmod(name.c_str(), 0640);
    const int code = InMountNamespace([&] {
        if (::mount(name.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return kNoNamespace;
        }
        ts::WriteFileSafely(name, "new content");
        return 0;
    });
    if (code == kNoNamespace) {
        GTEST_SKIP() << "mount namespaces are not available here";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(name), "new content");
    EXPECT_EQ(ModeOf(name), 0640u);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"keys.tvl"});
}

TEST(FileRead, ErrorsNameTheFile) {
    TTempDir dir;
    struct Case {
        std::string name;
        ts::EFileError::TOperation operation;
        int error;
    };
    const Case cases[] = {
        {dir / "missing.tvl", ts::EFileError::TOperation::Open, ENOENT},
        {dir.Path().string(), ts::EFileError::TOperation::Read, EISDIR},
    };
    for (const auto& c : cases) {
        try {
            ts::ReadWholeFile(c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const ts::EFileError& e) {
            EXPECT_EQ(e.Operation(), c.operation);
            EXPECT_EQ(e.OsError(), c.error);
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
}

// A loaded document keeps the bytes read: a buffer grown to find the file's end would keep
// the file in memory twice over.
TEST(FileRead, AKeyFileTakesItsOwnSizeInMemory) {
    TTempDir dir;
    for (const int keys : {1, 3000}) {
        ts::TSecretList doc;
        doc.SetMasterPassword("geheim");
        for (int i = 0; i < keys; ++i) {
            auto key = std::make_unique<ts::TSecret>(doc);
            key->SetDescription("Zugang " + std::to_string(i));
            key->SetRemarks(std::string(40, 'r'));
            doc.AddSecret(std::move(key));
        }
        const std::string name = dir / ("keys" + std::to_string(keys) + ".tvl");
        doc.SaveToFile(name);
        const Bytes read = ts::ReadWholeFile(name);
        EXPECT_EQ(read, ReadFile(name)) << keys;
        EXPECT_LE(read.capacity(), read.size() + 64)
            << keys << " keys, " << read.size() << " bytes";
    }
}

TEST(KeyFileOnDisk, SaveLoadAndFailingLoads) {
    TTempDir dir;
    const std::string name = dir / "keys.tvl";
    ts::TSecretList doc;
    doc.SetMasterPassword("geheim");
    doc.AddCategory("Mail");
    auto key = std::make_unique<ts::TSecret>(doc);
    key->SetDescription("Post");
    key->SetCategory(1);
    doc.AddSecret(std::move(key));
    doc.SaveToFile(name);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(ReadFile(name), doc.SaveToBytes());

    ts::TSecretList loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.MasterPassword(), "geheim");
    EXPECT_EQ(loaded.Secrets(0).Description(), "Post");
    EXPECT_EQ(loaded.Categories(), std::vector<Bytes>{"Mail"});

    EXPECT_THROW(loaded.LoadFromFile(dir / "missing.tvl"), ts::EFileError);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.MasterPassword(), "");

    const std::string text = dir / "notes.txt";
    WriteFile(text, "just text");
    loaded.LoadFromFile(name);
    try {
        loaded.LoadFromFile(text);
        ADD_FAILURE() << "a text file was accepted";
    } catch (const ts::EKeyFileRejected& e) {
        EXPECT_EQ(e.FileName(), text);
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos);
    }
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_FALSE(loaded.Modified());

    const std::string list = dir / "names.tvc";
    ts::SaveCategoryList(list, {"A", "B", "C"});
    EXPECT_EQ(ReadFile(list), "A\r\nB\r\nC\r\n");
    EXPECT_EQ(ts::LoadCategoryList(list), (std::vector<Bytes>{"A", "B", "C"}));
}
