#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "combo_list_file.h"
#include "measurement_control.h"
#include "memory_rows.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ComboListFile, ReplacesTheFileWithCrLfItems) {
    fs::path dir = fs::path(testing::TempDir()) / "combo";
    fs::create_directories(dir);
    fs::path file = dir / kComboListFile;
    std::ofstream(file) << "old content that is longer than the new one\n";

    ASSERT_TRUE(WriteComboListFile(file.string(), {"10.0.0.1-a", "\xC9\xCF\xBA\xA3"}));
    EXPECT_EQ(ReadFile(file), "10.0.0.1-a\r\n\xC9\xCF\xBA\xA3\r\n");
    ASSERT_TRUE(WriteComboListFile(file.string(), {}));
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    fs::remove_all(dir);
}

TEST(ComboListFile, FailureKeepsTheOldFile) {
    EXPECT_FALSE(WriteComboListFile("/nonexistent-dir/ipList_combo.ini", {"x"}));
    // A folder in the way of the scratch file makes the write fail, for root too.
    fs::path dir = fs::path(testing::TempDir()) / "combo-blocked";
    fs::create_directories(dir / (std::string(kComboListFile) + ".tmp"));
    fs::path file = dir / kComboListFile;
    std::ofstream(file) << "kept\r\n";
    EXPECT_FALSE(WriteComboListFile(file.string(), {"new"}));
    EXPECT_EQ(ReadFile(file), "kept\r\n");
    fs::remove_all(dir);
}

struct QuietView : MeasurementView {
    MemoryRows rows;
    ListRows& Rows(ListKind) override { return rows; }
    void SetRunCaption(const std::string&) override {}
    void EnableUserTypes(bool) override {}
    void WaitMs(int) override {}
};
struct CountingStarter : WorkerStarter {
    std::vector<std::string> quits;
    struct W : Worker {
        CountingStarter* s;
        std::string host;
        std::string TargetText() const override { return host; }
        void Quit() override { s->quits.push_back(host); }
    };
    std::unique_ptr<Worker> StartWorker(const std::string& host, uint32_t) override {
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
    QuietView view;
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
