/*
 * Tests CheckHostFile, which sorts a host-list path into missing, unreadable, holding no hosts or
 * holding hosts, and reports the folder it looked in and any file there whose name differs only in
 * case. The hosts count is passed in, not read: the same existing file gives kNoHosts with 0 and
 * kHasHosts with 3. Each test gets its own temporary folder, made in SetUp and removed in
 * TearDown.
 */
#include "host_file_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class HostFileStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and the tests of one run out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("host_file_state_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    void Write(const char* name, const char* text) const { std::ofstream(Path(name)) << text; }

    fs::path dir_;
};

TEST_F(HostFileStateTest, TellsWhyAListIsEmpty) {
    Write("ipList_ctc.ini", "; nothing here\n");
    fs::create_directory(dir_ / "ipList_cnc.ini");  // a folder counts as missing
    const struct {
        const char* name;
        size_t hosts;
        HostFileState state;
    } cases[] = {
        {"ipList_vr_ctc.ini", 0, HostFileState::kMissing},
        {"ipList_ctc.ini", 0, HostFileState::kNoHosts},
        {"ipList_ctc.ini", 3, HostFileState::kHasHosts},
        {"ipList_cnc.ini", 0, HostFileState::kMissing},
    };
    for (const auto& c : cases) {
        const HostFileCheck check = CheckHostFile(Path(c.name), c.hosts);
        EXPECT_EQ(check.state, c.state) << c.name;
        EXPECT_EQ(check.folder, dir_.string()) << c.name;
        EXPECT_EQ(check.otherCase, "") << c.name;
    }
}

TEST_F(HostFileStateTest, NamesAFileThatDiffersOnlyInCase) {
    Write("iplist_VR_ctc.ini", "198.18.1.1-a\n");
    Write("ipList_vr_ctc.ini.bak", "198.18.1.1-a\n");  // not the same name in another case
    const HostFileCheck check = CheckHostFile(Path("ipList_vr_ctc.ini"), 0);
    EXPECT_EQ(check.state, HostFileState::kMissing);
    // Only the bare file name is reported, not its path.
    EXPECT_EQ(check.otherCase, "iplist_VR_ctc.ini");
}

TEST_F(HostFileStateTest, RelativeNamesAreLookedForInTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    // This changes the working folder of the whole process, so it is put back before any check can
    // end the test early.
    fs::current_path(dir_);
    Write("ipList_cnc.ini", "");
    const HostFileCheck check = CheckHostFile("ipList_cnc.ini", 0);
    fs::current_path(previous);
    EXPECT_EQ(check.state, HostFileState::kNoHosts);
    // The folder is the absolute current folder, not an empty string or ".".
    EXPECT_EQ(check.folder, dir_.string());
}

TEST_F(HostFileStateTest, AFileWithoutReadPermissionIsUnreadable) {
    Write("ipList_ctc.ini", "198.18.1.1\n");
    ::chmod(Path("ipList_ctc.ini").c_str(), 0);
    // Without root, mode 0 alone makes the file unreadable.
    if (::geteuid() != 0) {
        EXPECT_EQ(CheckHostFile(Path("ipList_ctc.ini"), 0).state, HostFileState::kUnreadable);
        return;
    }
    // Root reads every file: the check runs as nobody, as a user meets it.
    ::chmod(dir_.c_str(), 0755);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user, because a process that is no longer root cannot
        // change its group; exit code 2 marks a failed drop.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        // The child answers through its exit status, since gtest checks made in a forked child
        // never reach the parent's results.
        const bool unreadable =
            CheckHostFile(Path("ipList_ctc.ini"), 0).state == HostFileState::kUnreadable;
        ::_exit(unreadable ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
