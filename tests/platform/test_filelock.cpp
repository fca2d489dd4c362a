#include "ts_filelock.h"

#include "child_process.h"
#include "temp_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using ts::TSharedFileLock;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "keys.tvl";
        std::ofstream(path_) << "SEC";
    }

    // Runs the exclusive test in a separate process, as a second instance would.
    static bool TestFromOtherProcess(const std::string& path) {
        return InChild([&] { return TSharedFileLock::TestExclusive(path) ? 0 : 1; }) == 0;
    }

    TTempDir dir_;
    std::string path_;
};

} // namespace

TEST_F(FileLockTest, HolderMakesOtherInstancesFallBack) {
    EXPECT_TRUE(TestFromOtherProcess(path_));
    int handle = TSharedFileLock::Acquire(path_);
    ASSERT_GE(handle, 0);
    EXPECT_FALSE(TestFromOtherProcess(path_));
    // The lock belongs to the descriptor: the holder's own other descriptors of the
    // file, opened and closed meanwhile, must not drop it.
    { std::ifstream probe(path_); }
    EXPECT_FALSE(TestFromOtherProcess(path_));
    TSharedFileLock::Release(handle);
    EXPECT_EQ(handle, -1);
    EXPECT_TRUE(TestFromOtherProcess(path_));
}

TEST_F(FileLockTest, TwoHoldersShareTheFile) {
    int first = TSharedFileLock::Acquire(path_);
    int second = TSharedFileLock::Acquire(path_);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    TSharedFileLock::Release(first);
    EXPECT_FALSE(TSharedFileLock::TestExclusive(path_));
    TSharedFileLock::Release(second);
    EXPECT_TRUE(TSharedFileLock::TestExclusive(path_));
}

TEST_F(FileLockTest, MissingFileIsNeitherExclusiveNorLockable) {
    const std::string missing = dir_ / "none.tvl";
    EXPECT_FALSE(TSharedFileLock::TestExclusive(missing));
    EXPECT_EQ(TSharedFileLock::Acquire(missing), -1);
    int none = -1;
    TSharedFileLock::Release(none);
    EXPECT_EQ(none, -1);
}

TEST(MountOptions, LocalOnlyLocksAreRecognised) {
    const std::string table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "40 22 0:40 / /mnt/nfs rw,relatime shared:2 - nfs4 srv:/export "
                              "rw,vers=4.1,local_lock=none\n"
                              "41 22 0:41 / /mnt/old rw,relatime - nfs srv:/old rw,vers=3,nolock\n"
                              "42 22 0:42 / /mnt/flock rw - nfs4 srv:/f rw,local_lock=flock\n"
                              "43 22 0:43 / /mnt/smb rw - cifs //srv/share rw,nobrl\n"
                              "44 22 0:44 / /mnt/smb/inner rw - ext4 /dev/sdb1 rw\n"
                              "45 22 0:45 / /mnt/with\\040blank rw - cifs //srv/b rw,nobrl\n";
    const struct {
        const char* path;
        bool localOnly;
    } cases[] = {
        {"/home/u/keys.tvl", false},   {"/mnt/nfs/keys.tvl", false},
        {"/mnt/old/keys.tvl", true},   {"/mnt/flock/keys.tvl", true},
        {"/mnt/smb/keys.tvl", true},   {"/mnt/smb/inner/keys.tvl", false},
        {"/mnt/smbx/keys.tvl", false}, {"/mnt/with blank/keys.tvl", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSharedFileLock::LocksAreLocalOnlyIn(table, c.path), c.localOnly) << c.path;
    }
}
