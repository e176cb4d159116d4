#include "single_host_test.h"

#include <algorithm>

#include "number_text.h"

namespace {

constexpr const char* kTesting = "测试中...";
constexpr const char* kDone = "完成: ";

}  // namespace

void SingleHostTest::OnTestClicked() {
    target_ = view_.TargetText();
    result_ = view_.ResultText();
    if (!active_) {
        std::erase_if(target_, [](char c) { return c == ' ' || c == '\t'; });
        // Without a worker there is nothing to test; the button stays as it was.
        if (!probe_.Start(target_)) {
            view_.ShowTexts(target_, result_);
            return;
        }
        result_ = kTesting;
        view_.EnableTargetEdit(false);
        view_.SetButtonCaption("停止");
        active_ = true;
    } else {
        view_.EnableTargetEdit(true);
        probe_.Pause();
        view_.SetButtonCaption("测试ping");
        active_ = false;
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
    if (auto at = result_.find(kTesting); at != std::string::npos) {
        result_.replace(at, std::char_traits<char>::length(kTesting), kDone);
    }
    view_.ShowTexts(target_, result_);
}
