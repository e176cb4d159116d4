// The record on a full disk and in a read-only folder: small tmpfs mounts in this process's own
// mount namespace, made at start (root; exits 77, skipped, otherwise). Measuring must not wait
// or change: the recorder keeps taking results, tells of the fault once, and writes again when
// there is room.
#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstring>

#include "record_test_support.h"
#include "tests/support/ci.h"

using namespace recordtest;
using record::FaultKind;

namespace {

constexpr int64_t kT0 = 1'797'120'000'000;

// A tmpfs of `kib` KiB at a new folder; unmounted when the object goes.
struct SmallDisk {
    TempDir dir;
    bool ok = false;
    explicit SmallDisk(int kib, bool readOnly = false) {
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
        ok = mount("tmpfs", dir.path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) ==
             0;
    }
    ~SmallDisk() { umount2(dir.path.c_str(), MNT_DETACH); }
};

// Fills what is left of the disk with one file; false when nothing could be written.
bool FillUp(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    const std::string block(4096, 'x');
    size_t written = 0;
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) written += block.size();
    std::fclose(f);
    return written > 0;
}

}  // namespace

TEST(RecordMount, FullDiskIsToldOnceAndWritingResumesWhenThereIsRoom) {
    SmallDisk disk(1024);
    ASSERT_TRUE(disk.ok) << std::strerror(errno);
    const std::string path = disk.dir.path + "/vorelin-speedtest/record.sqlite3";
    Faults faults;
    record::Recorder recorder(Options(path), faults.Handler());
    Feed(recorder, 0, "198.18.0.1", "", kT0, 20);
    recorder.Flush();
    ASSERT_EQ(One(path, "SELECT count(*) FROM samples"), "1");

    const std::string filler = disk.dir.path + "/filler";
    ASSERT_TRUE(FillUp(filler));
    // Results keep coming while the disk is full, round after round.
    int64_t t = kT0 + 1000;
    for (int round = 0; round < 30; ++round, t += 1000) {
        for (int h = 0; h < 200; ++h) Feed(recorder, 1, "198.18.3." + std::to_string(h), "", t, 30);
        recorder.Flush();
    }
    EXPECT_EQ(faults.Count(FaultKind::kDiskFull), 1);
    ASSERT_FALSE(faults.Seen().empty());
    EXPECT_EQ(faults.Seen()[0].path, path);

    // Room again: what was kept meanwhile is written.
    ASSERT_EQ(std::remove(filler.c_str()), 0);
    Feed(recorder, 1, "198.18.3.0", "", t, 31);
    recorder.Flush();
    EXPECT_EQ(One(path, "SELECT count(*) FROM samples WHERE list = 'telecom'"),
              std::to_string(30 * 200 + 1));
    EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(faults.Count(FaultKind::kDiskFull), 1);
    // ...and the window is told that it is over, once.
    EXPECT_EQ(faults.Count(FaultKind::kResolved), 1);
    EXPECT_EQ(faults.Seen().back().kind, FaultKind::kResolved);
}

TEST(RecordMount, ReadOnlyFolderIsToldAndNothingWaits) {
    struct Case {
        const char* name;
        bool existing;  // a record made before the folder turned read-only
    };
    for (const Case& c : {Case{"new record", false}, Case{"existing record", true}}) {
        SCOPED_TRACE(c.name);
        SmallDisk disk(1024);
        ASSERT_TRUE(disk.ok) << std::strerror(errno);
        const std::string path = disk.dir.path + "/vorelin-speedtest/record.sqlite3";
        if (c.existing) {
            record::Recorder recorder(Options(path), {});
            Feed(recorder, 0, "198.18.0.1", "", kT0, 20);
        }
        ASSERT_EQ(mount(nullptr, disk.dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
                  0)
            << std::strerror(errno);
        Faults faults;
        {
            record::Recorder recorder(Options(path), faults.Handler());
            for (int i = 0; i < 5; ++i) {
                Feed(recorder, 0, "198.18.0.1", "", kT0 + 1000 * (i + 1), 20);
                recorder.Flush();
            }
            EXPECT_FALSE(recorder.Writable());
        }
        ASSERT_EQ(faults.Seen().size(), 1u);
        EXPECT_EQ(faults.Seen()[0].kind, FaultKind::kReadOnly) << faults.Seen()[0].detail;
        EXPECT_EQ(faults.Seen()[0].path, path);
        if (c.existing) {
            // A WAL file needs its index beside it even to be read: look with the folder
            // writable again.
            ASSERT_EQ(mount(nullptr, disk.dir.path.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
            EXPECT_EQ(One(path, "SELECT count(*) FROM samples"), "1");
        }
    }
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Mounts made here stay in this process's own namespace and end with it.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return support::SkipExitCode(
            "record_mount_test",
            std::string("needs root for a mount namespace: ") + std::strerror(errno));
    }
    return RUN_ALL_TESTS();
}
