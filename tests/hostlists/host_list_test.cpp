#include "host_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// GBK bytes of a few place names, as the files written on Chinese Windows hold them.
const std::string kShanghaiGbk = "\xC9\xCF\xBA\xA3";  // 上海
const std::string kNodeGbk = "\xBD\xDA\xB5\xE3";      // 节点

struct LineCase {
    const char* name;
    std::string line;
    bool taken;
    std::string address;
    std::string description;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ParseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, SplitsAddressAndDescription) {
    const LineCase& c = GetParam();
    auto entry = ParseHostLine(c.line, TextEncoding::Gbk);
    ASSERT_EQ(entry.has_value(), c.taken);
    if (!c.taken) return;
    EXPECT_EQ(std::string(entry->address), c.address);
    EXPECT_EQ(std::string(entry->description), c.description);
}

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
    for (int i = 0; i < 50; ++i) shanghai50 += "\xC9\xCF";  // 上 in GBK
    auto gbk = ParseHostLine("10.0.0.1-a" + shanghai50, TextEncoding::Gbk);
    ASSERT_TRUE(gbk);
    // "-a" and 48 two-byte characters fill 98 bytes; a 49th would not fit in 99.
    EXPECT_EQ(std::string(gbk->description), "-a" + shanghai50.substr(0, 96));

    std::string shanghaiUtf8;
    for (int i = 0; i < 40; ++i) shanghaiUtf8 += "上";
    auto utf8 = ParseHostLine("10.0.0.1-" + shanghaiUtf8, TextEncoding::Utf8);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(std::string(utf8->description), "-" + shanghaiUtf8.substr(0, 32 * 3));
    EXPECT_TRUE(IsValidUtf8(utf8->description));
}

class HostFile : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& content) {
        std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
        std::ofstream(path, std::ios::binary) << content;
        paths_.push_back(path);
        return path.string();
    }
    void TearDown() override {
        for (auto& p : paths_) std::filesystem::remove(p);
    }

private:
    std::vector<std::filesystem::path> paths_;
};

TEST_F(HostFile, ReadsGbkFileWithMixedLineEndsInFileOrder) {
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
    EXPECT_EQ(DisplayText(list.At(0).description, list.EncodingAt(0)), "-上海");
}

TEST_F(HostFile, ReadsUtf8FileAndDropsItsByteOrderMark) {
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
    EXPECT_THROW(list.RemoveAt(2), std::out_of_range);
}

TEST(DisplayText, ReplacesBrokenGbkAndKeepsGoing) {
    // A lone lead byte at the end, then valid text must still be readable before it.
    EXPECT_EQ(DisplayText(kShanghaiGbk + "\xC9", TextEncoding::Gbk), "上海\xEF\xBF\xBD");
    EXPECT_EQ(DisplayText("-ab", TextEncoding::Gbk), "-ab");
}

TEST(EncodeGbk, EncodesAndReplacesWhatGbkLacks) {
    EXPECT_EQ(EncodeGbk("10.0.0.1-上海"), "10.0.0.1-" + kShanghaiGbk);
    EXPECT_EQ(EncodeGbk("a😀b"), "a?b");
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
