/*
 * Tests the host-list reader. ParseHostLine splits one line into an address and a description that
 * starts with a dash. LoadHostList reads a GBK or UTF-8 file and appends its entries in file
 * order. The tests also cover the per-file entry and byte limits with their single line on
 * standard error, the refusal of anything but regular files, and the text helpers DisplayText,
 * EncodeGbk and IsValidUtf8. File tests write into a folder of their own under the gtest temporary
 * folder, which TearDown removes.
 */
#include "host_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/support/gbk_samples.h"
#include "text_encoding.h"

namespace {

// GBK bytes of a few place names, as the files written on Chinese Windows hold them.
const std::string kShanghaiGbk = support::gbk::kShanghai;
const std::string kNodeGbk = support::gbk::kNode;

// taken says whether ParseHostLine returns an entry; address and description are compared only
// when it does.
struct LineCase {
    const char* name;
    std::string line;
    bool taken;
    std::string address;
    std::string description;
};

// Failure messages print the case name instead of the raw line, which may hold GBK bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ParseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, SplitsAddressAndDescription) {
    const LineCase& c = GetParam();
    // Every line case is parsed as GBK.
    auto entry = ParseHostLine(c.line, TextEncoding::Gbk);
    ASSERT_EQ(entry.has_value(), c.taken);
    if (!c.taken) return;
    EXPECT_EQ(std::string(entry->address), c.address);
    EXPECT_EQ(std::string(entry->description), c.description);
}

// Blanks are removed anywhere, and the first dash starts the description, which keeps the dash. A
// header or empty line gives no entry. An address of 99 bytes is kept, but one of 100 bytes drops
// the whole line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLine,
    testing::Values(
        LineCase{"Plain", "192.0.2.11", true, "192.0.2.11", ""},
        LineCase{"BlanksAnywhereAreRemoved", " 192.0.2.10 - " + kShanghaiGbk + " " + kNodeGbk, true,
                 "192.0.2.10", "-" + kShanghaiGbk + kNodeGbk},
        LineCase{"TabsAndCrLf", "\t10.0.0.1\t-\tx y\r\n", true, "10.0.0.1", "-xy"},
        LineCase{"FirstDashOnly", "10.0.0.1-a-b", true, "10.0.0.1", "-a-b"},
        LineCase{"EmptyAddress", "- 10.0.0.1", true, "", "-10.0.0.1"},
        LineCase{"HostName", "node.example-1", true, "node.example", "-1"},
        LineCase{"DotOnlyInComment", "no hosts here. really", true, "nohostshere.really", ""},
        LineCase{"SectionHeader", "[telecom]", false, "", ""},
        LineCase{"EmptyLine", "", false, "", ""}, LineCase{"CrOnly", "\r", false, "", ""},
        LineCase{"AddressOf99Bytes", std::string(98, 'a') + ".", true, std::string(98, 'a') + ".",
                 ""},
        LineCase{"AddressOver99BytesSkipped", std::string(99, 'a') + ".-x", false, "", ""}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ParseLine, LongDescriptionIsCutAtAWholeCharacter) {
    std::string shanghai50;
    for (int i = 0; i < 50; ++i) shanghai50 += support::gbk::kShang;
    auto gbk = ParseHostLine("10.0.0.1-a" + shanghai50, TextEncoding::Gbk);
    ASSERT_TRUE(gbk);
    // "-a" and 48 two-byte characters fill 98 bytes; a 49th would not fit in 99.
    EXPECT_EQ(std::string(gbk->description), "-a" + shanghai50.substr(0, 96));

    std::string shanghaiUtf8;
    // Each character takes 3 bytes in UTF-8.
    for (int i = 0; i < 40; ++i) shanghaiUtf8 += "上";
    auto utf8 = ParseHostLine("10.0.0.1-" + shanghaiUtf8, TextEncoding::Utf8);
    ASSERT_TRUE(utf8);
    // "-" plus 32 three-byte characters fill 97 bytes; a 33rd would make 100, past the 99 that
    // fit.
    EXPECT_EQ(std::string(utf8->description), "-" + shanghaiUtf8.substr(0, 32 * 3));
    EXPECT_TRUE(IsValidUtf8(utf8->description));
}

class HostFile : public testing::Test {
protected:
    // A folder of this process's own: other runs of these tests may share the temporary folder.
    std::filesystem::path Folder() {
        // Each call gives the same path and creating it again is harmless, so Write and TearDown
        // agree on the folder.
        std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                       ("hostlists-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string Write(const std::string& name, const std::string& content) {
        std::filesystem::path path = Folder() / name;
        // Binary mode writes the bytes as given, with no line-end translation.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    void TearDown() override { std::filesystem::remove_all(Folder()); }
};

TEST_F(HostFile, ReadsGbkFileWithMixedLineEndsInFileOrder) {
    // The file holds CRLF and LF ends, a blank line, a header and a ';' comment, so only the four
    // address lines become entries.
    std::string file = Write("mixed.ini", "[telecom]\r\n10.0.0.2-" + kShanghaiGbk +
                                              "\r\n\r\n10.0.0.1\n10.0.0.2-dup\n;comment\n10.0.0.3");
    HostList list;
    ASSERT_TRUE(LoadHostList(file, list));
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_STREQ(list.At(0).address, "10.0.0.2");
    EXPECT_EQ(std::string(list.At(0).description), "-" + kShanghaiGbk);
    EXPECT_EQ(list.EncodingAt(0), TextEncoding::Gbk);
    EXPECT_STREQ(list.At(1).address, "10.0.0.1");
    EXPECT_STREQ(list.At(2).address, "10.0.0.2");  // duplicates stay
    EXPECT_STREQ(list.At(3).address, "10.0.0.3");  // last line without a line end
    // DisplayText turns the stored GBK bytes into UTF-8 for display.
    EXPECT_EQ(DisplayText(list.At(0).description, list.EncodingAt(0)), "-上海");
}

TEST_F(HostFile, ReadsUtf8FileAndDropsItsByteOrderMark) {
    // EF BB BF is the UTF-8 byte order mark, which makes the file read as UTF-8.
    std::string file = Write("utf8.ini",
                             "\xEF\xBB\xBF"
                             "10.0.0.1 - 北京 节点\n");
    HostList list;
    ASSERT_TRUE(LoadHostList(file, list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_STREQ(list.At(0).address, "10.0.0.1");
    EXPECT_EQ(list.EncodingAt(0), TextEncoding::Utf8);
    EXPECT_EQ(DisplayText(list.At(0).description, list.EncodingAt(0)), "-北京节点");
}

TEST_F(HostFile, HeadersOnlyGiveAnEmptyList) {
    HostList list;
    ASSERT_TRUE(LoadHostList(Write("headers.ini", "[telecom]\n[netcom]\n"), list));
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(HostFile, MissingFileLeavesTheListAsItWas) {
    HostList list;
    list.Append(*ParseHostLine("10.0.0.9", TextEncoding::Gbk), TextEncoding::Gbk);
    // A failed load neither clears the list nor adds to it.
    EXPECT_FALSE(LoadHostList(testing::TempDir() + "/no-such-file.ini", list));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_STREQ(list.At(0).address, "10.0.0.9");
}

TEST_F(HostFile, FindDescriptionIsExactAndTakesTheFirstMatch) {
    HostList list;
    LoadHostList(Write("find.ini",
                       "010.000.000.001-padded\n10.0.0.1-first\n10.0.0.1-second\n"
                       "Node.example-upper\n"),
                 list);
    // Addresses are compared as strings, not as numbers, so the zero-padded line does not match
    // and the first of the two equal lines wins.
    auto match = FindDescription(list, "10.0.0.1");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->bytes, "-first");
    EXPECT_FALSE(FindDescription(list, "10.0.0.01"));
    EXPECT_FALSE(FindDescription(list, "10.0.0."));       // whole string, not a prefix
    EXPECT_FALSE(FindDescription(list, "node.example"));  // case-sensitive
    EXPECT_FALSE(FindDescription(HostList{}, "10.0.0.1"));
}

TEST_F(HostFile, RemoveAtKeepsOrderOfTheRest) {
    HostList list;
    LoadHostList(Write("remove.ini", "10.0.0.1-a\n10.0.0.2-b\n10.0.0.3-c\n"), list);
    list.RemoveAt(1);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.At(0).address, "10.0.0.1");
    EXPECT_STREQ(list.At(1).address, "10.0.0.3");
    EXPECT_STREQ(list.At(1).description, "-c");
    // Index 2 is past the end once two entries are left.
    EXPECT_THROW(list.RemoveAt(2), std::out_of_range);
}

// Host lines "10.a.b.c-n\n" numbered from 0, `count` of them.
std::string NumberedHosts(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                std::to_string(i % 256) + "-" + std::to_string(i) + "\n";
    }
    return text;
}

// Loads `file` and gives what it wrote to standard error.
std::string LoadCapturingStderr(const std::string& file, HostList& list, bool& read) {
    // The gtest capture collects whatever LoadHostList writes to standard error, for the checks on
    // its report line.
    testing::internal::CaptureStderr();
    read = LoadHostList(file, list);
    return testing::internal::GetCapturedStderr();
}

TEST_F(HostFile, AHugeFileGivesTheFirstEntriesAndOneLineOnStandardError) {
    // About 10 MB of short host lines: far more than either limit.
    std::string content = NumberedHosts(700000);
    ASSERT_GT(content.size(), 10'000'000u);
    std::string file = Write("huge.ini", content);
    HostList list;
    bool read = false;
    std::string err = LoadCapturingStderr(file, list, read);
    ASSERT_TRUE(read);
    // The first 10000 lines take at most 16 bytes each, well under the byte limit, so the entry
    // limit is what cuts here.
    ASSERT_EQ(list.Count(), kHostFileMaxEntries);
    EXPECT_STREQ(list.At(0).address, "10.0.0.0");
    EXPECT_STREQ(list.At(9999).address, "10.0.39.15");
    EXPECT_STREQ(list.At(9999).description, "-9999");
    // There is exactly one report line, and it names the file and the limit.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(file), std::string::npos) << err;
    EXPECT_NE(err.find("10000 hosts"), std::string::npos) << err;
}

TEST_F(HostFile, EntryLimitCountsHostLinesOnly) {
    struct Case {
        const char* name;
        std::string content;
        size_t count;
        bool reported;
    };
    const std::string full = NumberedHosts(kHostFileMaxEntries);
    // Lines without a host after a full list are not reported, but a single further host line is.
    const Case cases[] = {
        {"exactly the limit", full, kHostFileMaxEntries, false},
        {"the limit, then lines without a host", full + "[end]\n\n;done\n", kHostFileMaxEntries,
         false},
        {"one host past the limit", full + "[end]\n192.0.2.1\n", kHostFileMaxEntries, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostList list;
        bool read = false;
        // Each case rewrites the same file name.
        std::string err = LoadCapturingStderr(Write("limit.ini", c.content), list, read);
        ASSERT_TRUE(read);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(!err.empty(), c.reported) << err;
    }

    // The limit is per file: a second file appends up to its own limit to the same list.
    HostList list;
    bool read = false;
    LoadCapturingStderr(Write("first.ini", full), list, read);
    LoadCapturingStderr(Write("second.ini", "192.0.2.1\n"), list, read);
    // The second file adds its host even though the list already holds a full file's entries.
    ASSERT_EQ(list.Count(), kHostFileMaxEntries + 1);
    EXPECT_STREQ(list.At(kHostFileMaxEntries).address, "192.0.2.1");
}

TEST_F(HostFile, ByteLimitEndsAtTheLastWholeLine) {
    // UTF-8 lines of 3-byte characters: a cut inside a line would leave a broken host and a
    // broken character, and the file would be taken for code page 936.
    // Leading blanks make the lines long enough for the byte limit to come before the entry
    // limit; reading drops them.
    std::string description = "-";
    for (int i = 0; i < 27; ++i) description += "北";
    const std::string line = std::string(210, ' ') + "10.0.0.1" + description + "\n";
    // Each line is 210 + 8 + 1 + 27×3 + 1 = 301 bytes, so 1048576 / 301 = 3483 lines fit, ending
    // at 1048383. The content grows to 5226 lines, under the entry limit.
    size_t fitting = kHostFileMaxBytes / line.size();
    std::string content;
    while (content.size() < kHostFileMaxBytes + kHostFileMaxBytes / 2) content += line;
    ASSERT_LT(content.size() / line.size(), kHostFileMaxEntries);

    HostList list;
    bool read = false;
    std::string err = LoadCapturingStderr(Write("long.ini", content), list, read);
    ASSERT_TRUE(read);
    ASSERT_EQ(list.Count(), fitting);
    EXPECT_EQ(list.EncodingAt(fitting - 1), TextEncoding::Utf8);
    // The last entry kept is whole and still reads as UTF-8.
    EXPECT_EQ(std::string(list.At(fitting - 1).description), description);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("1048576 bytes"), std::string::npos) << err;

    // Exactly the limit is read whole, without a word.
    std::string exact = content.substr(0, fitting * line.size());
    // The 3483 lines, 192 semicolons and a line end come to exactly 1048576 bytes; the semicolons
    // form a comment line.
    exact += std::string(kHostFileMaxBytes - exact.size() - 1, ';') + "\n";
    list.Clear();
    err = LoadCapturingStderr(Write("exact.ini", exact), list, read);
    EXPECT_EQ(list.Count(), fitting);
    EXPECT_EQ(err, "");
}

// Anything but a regular file counts as missing, and looking at it never blocks. A FIFO without
// a writer would block an ordinary open for good; a link to /dev/zero would never end.
TEST_F(HostFile, OnlyRegularFilesAreRead) {
    std::filesystem::path dir = Folder();
    std::filesystem::create_directories(dir / "folder.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    std::filesystem::create_symlink("/dev/null", dir / "null.ini");
    std::filesystem::create_symlink(dir / "fifo.ini", dir / "fifo-link.ini");
    std::filesystem::create_symlink(dir / "no-such-target", dir / "dangling.ini");
    std::ofstream(dir / "real.ini") << "192.0.2.7-real\n";
    std::filesystem::create_symlink(dir / "real.ini", dir / "real-link.ini");

    struct Case {
        const char* file;
        bool read;
    };
    for (const Case& c :
         {Case{"folder.ini", false}, Case{"fifo.ini", false}, Case{"zero.ini", false},
          Case{"null.ini", false}, Case{"fifo-link.ini", false}, Case{"dangling.ini", false},
          Case{"real-link.ini", true}}) {
        SCOPED_TRACE(c.file);
        std::string path = (dir / c.file).string();
        HostList list;
        list.Append(*ParseHostLine("10.0.0.9", TextEncoding::Gbk), TextEncoding::Gbk);
        // Loading runs on its own thread, so a load that blocks shows up as a time-out instead of
        // hanging the test.
        auto load = std::async(std::launch::async, [&] { return LoadHostList(path, list); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release a reader stuck on the FIFO so that the test can end.
            int fd = ::open((dir / "fifo.ini").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            load.wait();
            ADD_FAILURE() << "loading blocked";
            continue;
        }
        EXPECT_EQ(load.get(), c.read);
        // The list starts with one entry: a refused file must leave it alone, and a read file
        // appends after it.
        ASSERT_EQ(list.Count(), c.read ? 2u : 1u);
        EXPECT_STREQ(list.At(0).address, "10.0.0.9");
        if (c.read) {
            EXPECT_STREQ(list.At(1).address, "192.0.2.7");
        }
    }
}

TEST(ReadHostLines, StopsAtTheEntryLimitAndSaysWhetherHostsWereLeftOut) {
    HostList list;
    // A header line after the limit still counts as complete.
    EXPECT_TRUE(ReadHostLines("10.0.0.1\n10.0.0.2\n[x]\n", list, 2));
    EXPECT_EQ(list.Count(), 2u);
    list.Clear();
    EXPECT_FALSE(ReadHostLines("10.0.0.1\n10.0.0.2\n[x]\n10.0.0.3", list, 2));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.At(1).address, "10.0.0.2");
    list.Clear();
    // With a limit of 0, any host line makes the answer false.
    EXPECT_FALSE(ReadHostLines("10.0.0.1", list, 0));
    EXPECT_EQ(list.Count(), 0u);
}

TEST(DisplayText, ReplacesBrokenGbkAndKeepsGoing) {
    // A lone lead byte at the end, then valid text must still be readable before it.
    EXPECT_EQ(DisplayText(kShanghaiGbk + "\xC9", TextEncoding::Gbk), "上海\xEF\xBF\xBD");
    EXPECT_EQ(DisplayText("-ab", TextEncoding::Gbk), "-ab");
}

TEST(EncodeGbk, EncodesAndReplacesWhatGbkLacks) {
    EXPECT_EQ(EncodeGbk("10.0.0.1-上海"), "10.0.0.1-" + kShanghaiGbk);
    // The emoji has no GBK form and becomes '?', while the characters around it are kept.
    EXPECT_EQ(EncodeGbk("a😀b"), "a?b");
    // Text that GBK can hold comes back unchanged after encoding and display.
    EXPECT_EQ(DisplayText(EncodeGbk("节点"), TextEncoding::Gbk), "节点");
}

TEST(IsValidUtf8, RejectsWhatIsNotUtf8) {
    EXPECT_TRUE(IsValidUtf8("plain ascii"));
    EXPECT_TRUE(IsValidUtf8("上海"));
    EXPECT_FALSE(IsValidUtf8(kShanghaiGbk));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));          // cut off
}

}  // namespace
