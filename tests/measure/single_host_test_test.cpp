/*
 * Drives SingleHostTest through a fake view and a fake probe. A click reads the target, trims it,
 * starts the probe and switches the view to its running state. Each OnResult adds one round trip,
 * and the fourth writes the finish line, pauses the probe and enables editing again. The tests
 * also show that a result arriving after a manual stop counts toward the next run, and that a
 * failed Start leaves the view exactly as it was.
 */
#include "single_host_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores whatever SingleHostTest writes. The result and caption start at the values shown before
// any click, so NoWorkerMeansNoTest can check that a failed start changed neither.
struct FakeView : SingleHostTestView {
    std::string target, result = "结果", caption = "测试ping";
    bool editEnabled = true;
    std::string TargetText() const override { return target; }
    std::string ResultText() const override { return result; }
    void ShowTexts(const std::string& t, const std::string& r) override {
        target = t;
        result = r;
    }
    void EnableTargetEdit(bool enable) override { editEnabled = enable; }
    void SetButtonCaption(const std::string& c) override { caption = c; }
};

// Logs each target passed to Start. With fail set, Start returns false and logs nothing. Pause is
// counted so the tests can check it is called once per finished run.
struct FakeProbe : TestProbe {
    std::vector<std::string> starts;
    int pauses = 0;
    bool fail = false;
    bool Start(const std::string& target) override {
        if (fail) return false;
        starts.push_back(target);
        return true;
    }
    void Pause() override { ++pauses; }
};

// A negative ms is a lost probe, which the finish line shows as "timeout". The third field is 0
// for that case and 64 otherwise.
ProbeResult Rtt(int ms) { return ProbeResult{0x0100007F, ms, ms < 0 ? 0u : 64u}; }

class SingleTest : public testing::Test {
protected:
    FakeView view;
    FakeProbe probe;
    // Declared after probe and view, so both members are already constructed when the test object
    // is built from them.
    SingleHostTest test{probe, view};
};

TEST_F(SingleTest, FourResultsFinishTheTest) {
    // Blanks on both sides are stripped before Start, and the trimmed text is written back to the
    // view.
    view.target = " 192.0.2.1\t";
    test.OnTestClicked();
    EXPECT_EQ(probe.starts, std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(view.target, "192.0.2.1");
    EXPECT_EQ(view.result, "测试中...");
    EXPECT_EQ(view.caption, "停止");
    EXPECT_FALSE(view.editEnabled);

    // Four results end the run: the -1 prints as timeout, Pause is called once and the count
    // returns to 0.
    for (int ms : {12, 15, -1, 13}) test.OnResult(Rtt(ms));
    EXPECT_EQ(view.result, "完成:  12 15 timeout 13");
    EXPECT_EQ(probe.pauses, 1);
    EXPECT_TRUE(view.editEnabled);
    EXPECT_EQ(test.Count(), 0);
    // The finish leaves the test marked active: the next click is a stop, the one after starts.
    EXPECT_TRUE(test.Active());
    EXPECT_EQ(view.caption, "停止");
    test.OnTestClicked();
    EXPECT_FALSE(test.Active());
    EXPECT_EQ(view.caption, "测试ping");
    test.OnTestClicked();
    EXPECT_EQ(probe.starts.size(), 2u);
    EXPECT_EQ(view.result, "测试中...");
}

TEST_F(SingleTest, FourLossesAndAnEmptyTarget) {
    test.OnTestClicked();
    // An empty target is still passed to Start unchanged.
    EXPECT_EQ(probe.starts, std::vector<std::string>{""});
    for (int i = 0; i < 4; ++i) test.OnResult(Rtt(-1));
    EXPECT_EQ(view.result, "完成:  timeout timeout timeout timeout");
}

TEST_F(SingleTest, LateResultAfterManualStopCountsTowardsTheNextTest) {
    view.target = "127.0.0.1";
    test.OnTestClicked();
    test.OnResult(Rtt(1));
    test.OnTestClicked();  // stop: count back to 0
    EXPECT_EQ(test.Count(), 0);
    view.target = "typed meanwhile";
    // The count goes from 0 to 1 even though no run is active, and the view's target is
    // overwritten with the stored one.
    test.OnResult(Rtt(2));                // already posted before the stop
    EXPECT_EQ(view.target, "127.0.0.1");  // the stored target is written back
    EXPECT_EQ(test.Count(), 1);
    // This click starts a run with the count still at 1, so three more results make four and
    // finish it. The finish line lists only this run's three values.
    test.OnTestClicked();
    for (int ms : {3, 4, 5}) test.OnResult(Rtt(ms));
    EXPECT_EQ(view.result, "完成:  3 4 5");
    EXPECT_EQ(test.Count(), 0);
}

// Start returns false, so the test never becomes active, and caption, edit state and result keep
// their initial values.
TEST_F(SingleTest, NoWorkerMeansNoTest) {
    probe.fail = true;
    view.target = "x";
    test.OnTestClicked();
    EXPECT_FALSE(test.Active());
    EXPECT_EQ(view.caption, "测试ping");
    EXPECT_TRUE(view.editEnabled);
    EXPECT_EQ(view.result, "结果");
}

}  // namespace
