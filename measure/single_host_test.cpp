/*
 * Drives the single-host test: a click starts or stops probing, and each result appends its time,
 * or "timeout", to the result text until kProbes results have arrived, at which point probing
 * pauses and the testing word is replaced by the done word.
 */
#include "single_host_test.h"

#include <algorithm>
#include <string_view>

#include "number_text.h"
#include "texts/string_table.h"

void SingleHostTest::OnTestClicked() {
    // Both texts are read back from the view on every click, so edits made there are kept.
    target_ = view_.TargetText();
    result_ = view_.ResultText();
    if (!active_) {
        // Spaces and tabs are stripped before the target is handed to the probe.
        std::erase_if(target_, [](char c) { return c == ' ' || c == '\t'; });
        // Without a worker there is nothing to test; the button stays as it was.
        if (!probe_.Start(target_)) {
            view_.ShowTexts(target_, result_);
            return;
        }
        result_ = StringText(IDS_TEST_TESTING);
        view_.EnableTargetEdit(false);
        view_.SetButtonCaption(StringText(IDS_STOP));
        active_ = true;
    } else {
        view_.EnableTargetEdit(true);
        probe_.Pause();
        view_.SetButtonCaption(StringText(IDS_TEST_PING));
        active_ = false;
        // Resetting the count lets the next start begin a fresh run of kProbes results.
        count_ = 0;
    }
    view_.ShowTexts(target_, result_);
}

void SingleHostTest::OnResult(const ProbeResult& result) {
    result_ += result.roundTripTime < 0 ? std::string(" timeout")
                                        : " " + IntegerText(result.roundTripTime);
    view_.ShowTexts(target_, result_);
    if (++count_ < kProbes) return;

    probe_.Pause();
    view_.EnableTargetEdit(true);
    count_ = 0;
    const std::string_view testing = StringText(IDS_TEST_TESTING);
    // Only the first occurrence of the testing word is replaced, and only if it is still present.
    if (auto at = result_.find(testing); at != std::string::npos) {
        result_.replace(at, testing.size(), StringText(IDS_TEST_DONE));
    }
    view_.ShowTexts(target_, result_);
}
