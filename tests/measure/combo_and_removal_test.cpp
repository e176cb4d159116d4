#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "combo_list_file.h"
#include "measurement_control.h"
#include "tests/support/memory_rows.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An empty folder of this process's own: other runs of these tests may share the temporary
// folder.
fs::path FreshFolder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Names in `dir`, so that a test sees every file a write left behind.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t Mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(ComboListFile, ReplacesTheFileWithCrLfItems) {
    fs::path dir = FreshFolder("combo");
    fs::path file = dir / kComboListFile;
    std::ofstream(file) << "old content that is longer than the new one\n";

    ASSERT_TRUE(WriteComboListFile(file.string(), {"10.0.0.1-a", "\xC9\xCF\xBA\xA3"}));
    EXPECT_EQ(ReadFile(file), "10.0.0.1-a\r\n\xC9\xCF\xBA\xA3\r\n");
    ASSERT_TRUE(WriteComboListFile(file.string(), {}));
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(Names(dir), std::vector<std::string>{kComboListFile});  // no temporary file left
    fs::remove_all(dir);
}

TEST(ComboListFile, KeepsThePermissionBitsOfTheOldFile) {
    fs::path dir = FreshFolder("combo-mode");
    fs::path file = dir / kComboListFile;
    for (mode_t mode : {0600, 0640, 0664, 0444}) {
        SCOPED_TRACE(mode);
        std::ofstream(file) << "old\r\n";
        fs::permissions(file, static_cast<fs::perms>(mode));
        ASSERT_TRUE(WriteComboListFile(file.string(), {"x"}));
        EXPECT_EQ(Mode(file), mode);
        EXPECT_EQ(ReadFile(file), "x\r\n");
    }

    // Only permission bits: set-user-ID, set-group-ID and sticky bits are dropped.
    for (mode_t mode : {04644, 02640, 01600, 07755}) {
        SCOPED_TRACE(mode);
        std::ofstream(file) << "old\r\n";
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(WriteComboListFile(file.string(), {"x"}));
        EXPECT_EQ(Mode(file), mode & 0777);
    }

    // A new file gets what creating it with 0644 under the process's mask would give.
    fs::remove(file);
    mode_t mask = ::umask(027);
    bool written = WriteComboListFile(file.string(), {"y"});
    ::umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(Mode(file), 0640u);
    fs::remove_all(dir);
}

// Someone who can write to the folder plants links: at the name the temporary file used to have
// and at the file's own name. Neither is followed; the other user's file stays as it was.
TEST(ComboListFile, PlantedLinksAreNotFollowed) {
    fs::path dir = FreshFolder("combo-links");
    fs::path outside = FreshFolder("combo-outside") / "another-file";
    std::ofstream(outside) << "another file of the user\n";
    fs::path file = dir / kComboListFile;
    fs::path oldTemp = dir / (std::string(kComboListFile) + ".tmp");
    fs::create_symlink(outside, oldTemp);

    ASSERT_TRUE(WriteComboListFile(file.string(), {"10.0.0.1"}));
    EXPECT_EQ(ReadFile(outside), "another file of the user\n");
    EXPECT_EQ(ReadFile(file), "10.0.0.1\r\n");
    EXPECT_TRUE(fs::is_symlink(oldTemp));

    fs::remove(file);
    fs::create_symlink(outside, file);
    ASSERT_TRUE(WriteComboListFile(file.string(), {"10.0.0.2"}));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(ReadFile(file), "10.0.0.2\r\n");
    EXPECT_EQ(ReadFile(outside), "another file of the user\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{kComboListFile, oldTemp.filename()}));
    fs::remove_all(dir);
    fs::remove_all(outside.parent_path());
}

// A crash between creating the temporary file and renaming it leaves ipList_combo.ini.XXXXXX
// behind; the next write removes such leftovers of its own pattern and nothing else.
TEST(ComboListFile, TheNextWriteRemovesLeftoversOfACrash) {
    fs::path dir = FreshFolder("combo-leftovers");
    fs::path file = dir / kComboListFile;
    const std::string base = kComboListFile;
    fs::path outside = FreshFolder("combo-leftovers-outside") / "target";
    std::ofstream(outside) << "kept\n";
    struct Case {
        std::string name;
        bool removed;
        bool link = false;
        bool fresh = false;  // written a moment ago: maybe another instance's write in progress
    };
    const Case cases[] = {
        {base + ".a1B2c3", true},
        {base + ".ZZZZZZ", true},
        {base + ".a1B2c", false},
        {base + ".a1B2c3d", false},
        {base + ".a1-2c3", false},
        {base + ".bak", false},
        {"ipList_ctc.ini.a1B2c3", false},
        {base + ".L1nk00", false, true},
        {base + ".Fresh0", false, false, true},
    };
    const time_t old = ::time(nullptr) - 3600;
    for (const Case& c : cases) {
        fs::path p = dir / c.name;
        if (c.link) {
            fs::create_symlink(outside, p);
            continue;
        }
        std::ofstream(p) << "half written";
        if (!c.fresh) {
            struct timespec times[2] = {{old, 0}, {old, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        }
    }
    ASSERT_TRUE(WriteComboListFile(file.string(), {"x"}));
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    }
    EXPECT_EQ(ReadFile(outside), "kept\n");
    EXPECT_EQ(ReadFile(file), "x\r\n");
    fs::remove_all(dir);
    fs::remove_all(outside.parent_path());
}

TEST(ComboListFile, FailureKeepsTheOldFile) {
    EXPECT_FALSE(WriteComboListFile("/nonexistent-dir/ipList_combo.ini", {"x"}));

    fs::path dir = FreshFolder("combo-blocked");
    fs::path file = dir / kComboListFile;
    std::ofstream(file) << "kept\r\n";
    // A file-size limit makes the write fail half-way, for root too.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool written = WriteComboListFile(file.string(), {"a new item longer than four bytes"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(file), "kept\r\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{kComboListFile});

    // A folder at the file's name cannot be replaced by a file.
    fs::path folder = dir / "taken";
    fs::create_directories(folder / "inside");
    EXPECT_FALSE(WriteComboListFile(folder.string(), {"x"}));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(Names(dir), (std::vector<std::string>{kComboListFile, "taken"}));
    fs::remove_all(dir);
}

struct CountingStarter : WorkerStarter {
    std::vector<std::string> quits;
    struct W : Worker {
        CountingStarter* s;
        std::string host;
        std::string TargetText() const override { return host; }
        void Quit() override { s->quits.push_back(host); }
    };
    std::unique_ptr<Worker> StartWorker(const std::string& host, ResultMessage) override {
        auto w = std::make_unique<W>();
        w->s = this;
        w->host = host;
        return w;
    }
};

TEST(RemoveServerNode, FirstEntryContainedInTheTextGoesAndItsWorkerStops) {
    HostLists lists;
    for (const char* line : {"10.0.0.1-a", "10.0.0.12-b", "10.0.0.2-c"}) {
        lists.serverA.Append(*ParseHostLine(line, TextEncoding::Gbk), TextEncoding::Gbk);
    }
    CountingStarter starter;
    QuietMeasurementView view;
    MeasurementControl control(lists, starter, view);
    control.OnRunClicked();

    // "10.0.0.1" is a substring of "10.0.0.12": the first entry wins, as a substring test does.
    EXPECT_EQ(RemoveServerNodeNamedIn("node 10.0.0.12 here", lists.serverA, control), "10.0.0.1");
    EXPECT_EQ(starter.quits, std::vector<std::string>{"10.0.0.1"});
    ASSERT_EQ(lists.serverA.Count(), 2u);
    EXPECT_STREQ(lists.serverA.At(0).address, "10.0.0.12");

    EXPECT_FALSE(RemoveServerNodeNamedIn("192.0.2.1", lists.serverA, control));
    EXPECT_EQ(lists.serverA.Count(), 2u);
    EXPECT_EQ(control.WorkerCount(), 2u);
}

}  // namespace
