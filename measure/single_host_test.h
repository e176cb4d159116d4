#pragma once
#include <string>

#include "probe_result.h"

// The window side of the single-host test: the target field, the result text and the button.
class SingleHostTestView {
public:
    virtual ~SingleHostTestView() = default;
    virtual std::string TargetText() const = 0;
    virtual std::string ResultText() const = 0;
    virtual void ShowTexts(const std::string& target, const std::string& result) = 0;
    virtual void EnableTargetEdit(bool enable) = 0;
    virtual void SetButtonCaption(const std::string& caption) = 0;
};

// The one worker kept for the single-host test; made on first use and reused afterwards.
class TestProbe {
public:
    virtual ~TestProbe() = default;
    // Points the worker at `target` (results come back as WM_PROBE_TEST) and starts probing.
    // False when no worker could be made or the target does not fit.
    virtual bool Start(const std::string& target) = 0;
    virtual void Pause() = 0;
};

// Four probes of one typed host, their times appended to the result text.
class SingleHostTest {
public:
    static constexpr int kProbes = 4;

    SingleHostTest(TestProbe& probe, SingleHostTestView& view) : probe_(probe), view_(view) {}

    void OnTestClicked();
    void OnResult(const ProbeResult& result);

    bool Active() const { return active_; }
    int Count() const { return count_; }

private:
    TestProbe& probe_;
    SingleHostTestView& view_;
    std::string target_;
    std::string result_;
    bool active_ = false;
    int count_ = 0;
};
