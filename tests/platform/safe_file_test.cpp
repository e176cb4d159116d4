// Writing a file the user named without following a symbolic link planted at its path.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::SafeWriteFailure;
using platform::WriteFileNoFollow;

std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class SafeFileTest : public ::testing::Test {
protected:
    // mkdtemp fills in the X's in place, so templ becomes the name of a new private folder for
    // each test. The elsewhere subfolder is the link target that must stay untouched.
    void SetUp() override {
        char templ[] = "/tmp/safe-file-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        elsewhere_ = dir_ / "elsewhere";
        fs::create_directory(elsewhere_);
    }
    // remove_all deletes the planted links themselves, not what they point at, and elsewhere lies
    // inside dir_ anyway.
    void TearDown() override { fs::remove_all(dir_); }
    // The names in the test's folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_, elsewhere_;
};

TEST_F(SafeFileTest, WritesANewFileOrReplacesOneKeepingOnlyItsPermissionBits) {
    // With umask 027, a new file gets 0666 & ~027 = 0640. The old mask is restored at the end of
    // the test.
    const mode_t old = umask(027);
    const fs::path path = dir_ / "out.csv";
    ASSERT_EQ(WriteFileNoFollow(path, "first"), std::nullopt);
    EXPECT_EQ(Contents(path), "first");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // 0666 less the umask

    ASSERT_EQ(chmod(path.c_str(), 04604), 0);  // set-user-ID is not carried over
    ASSERT_EQ(WriteFileNoFollow(path, "second"), std::nullopt);
    EXPECT_EQ(Contents(path), "second");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The old file's 0604 is kept even though 0604 & ~027 would be 0600, so a replaced file takes
    // the old bits rather than the umask. Only the 04000 set-user-ID bit is dropped.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // No temporary file remains beside the result.
    EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "out.csv"}));
    umask(old);
}

TEST_F(SafeFileTest, RefusesALinkAtThePathAndWhatIsNotAFile) {
    const fs::path target = elsewhere_ / "victim";
    // The link's target holds "keep", which is checked afterwards to prove nothing was written
    // through the link.
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir_ / "to-a-file.csv");
    // A dangling link must not cause its target, new-file, to be created.
    fs::create_symlink(elsewhere_ / "new-file", dir_ / "dangling.csv");
    fs::create_directory(dir_ / "folder.csv");
    struct Case {
        const char* name;
        SafeWriteFailure failure;
    };
    const Case cases[] = {
        {"to-a-file.csv", SafeWriteFailure::kLink},
        {"dangling.csv", SafeWriteFailure::kLink},
        {"folder.csv", SafeWriteFailure::kNotRegular},
        {"missing/out.csv", SafeWriteFailure::kCannotCreate},
    };
    for (const Case& c : cases) {
        const platform::SafeWriteOutcome failed = WriteFileNoFollow(dir_ / c.name, "data");
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(failed->kind, c.failure) << c.name;
        // The same refusal before anything is written, for a set of paths checked together.
        if (c.failure != SafeWriteFailure::kCannotCreate) {
            // CheckWriteTarget returns the same kind of failure before any data exists, so several
            // output paths can be refused up front.
            ASSERT_TRUE(platform::CheckWriteTarget(dir_ / c.name)) << c.name;
            EXPECT_EQ(platform::CheckWriteTarget(dir_ / c.name)->kind, c.failure) << c.name;
        }
    }
    // The cause carries the system's error text for the failed create.
    EXPECT_EQ(WriteFileNoFollow(dir_ / "missing/out.csv", "data")->cause,
              "No such file or directory");
    EXPECT_EQ(Contents(target), "keep");
    EXPECT_FALSE(fs::exists(elsewhere_ / "new-file"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "to-a-file.csv"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.csv"));
    // Nothing left beside them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.csv", "elsewhere", "folder.csv",
                                                 "to-a-file.csv"}));
    std::vector<std::string> inside;
    for (const auto& entry : fs::directory_iterator(elsewhere_)) {
        inside.push_back(entry.path().filename());
    }
    EXPECT_EQ(inside, std::vector<std::string>{"victim"});
}

TEST_F(SafeFileTest, AWriterThatGivesUpLeavesTheOldFileAndNothingBesideIt) {
    const fs::path path = dir_ / "report.csv";
    ASSERT_EQ(WriteFileNoFollow(path, "old"), std::nullopt);
    // The writer sends one chunk and then returns false. That gives up the write, so the failure
    // is kAbandoned and the old contents remain.
    const auto half = [](const platform::ChunkSink& sink) { return sink("half") && false; };
    const platform::SafeWriteOutcome failed = WriteFileNoFollow(path, half);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, SafeWriteFailure::kAbandoned);
    EXPECT_EQ(Contents(path), "old");
    // Written in pieces, it is the pieces in order.
    ASSERT_EQ(WriteFileNoFollow(path,
                                [](const platform::ChunkSink& sink) {
                                    // Chunks go to the sink in call order, and && skips the second
                                    // chunk if the first is refused.
                                    return sink("a,b\r\n") && sink("1,2\r\n");
                                }),
              std::nullopt);
    EXPECT_EQ(Contents(path), "a,b\r\n1,2\r\n");
    // Neither the abandoned write nor the successful one leaves a temporary file in the folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"elsewhere", "report.csv"}));
}

TEST_F(SafeFileTest, TheTemporaryFileIsMadeBesideThePathNotBesideALinkedFolder) {
    // A path whose folder is itself reached through a link the user chose is fine: only the
    // last component must not be a link, and the temporary file goes where the path says.
    fs::create_directory_symlink(elsewhere_, dir_ / "via");
    ASSERT_EQ(WriteFileNoFollow(dir_ / "via" / "out.csv", "data"), std::nullopt);
    // The folder link is followed, so the file lands in elsewhere.
    EXPECT_EQ(Contents(elsewhere_ / "out.csv"), "data");
}

}  // namespace
