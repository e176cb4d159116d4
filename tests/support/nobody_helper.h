#pragma once
// A copy of a helper program that user nobody can run, and a wrapper script that runs it as
// nobody: how any local user meets an installed helper. Removed again when it ends.
#include <string>

namespace support {

class NobodyHelper {
public:
    explicit NobodyHelper(const std::string& helper);
    ~NobodyHelper();
    NobodyHelper(const NobodyHelper&) = delete;
    NobodyHelper& operator=(const NobodyHelper&) = delete;

    // False when the copy could not be made (the tests then fail on what they start).
    bool Ready() const { return !wrapper_.empty(); }
    // The wrapper: what a test starts as its helper.
    const std::string& Path() const { return wrapper_; }
    // Gives the copy cap_net_raw+p, as the install step does. Empty on success, else what
    // setcap said.
    std::string GiveCapability() const;

private:
    std::string dir_, helper_, wrapper_;
};

}  // namespace support
