/*
 * Makes a private folder under /tmp holding a copy of the helper and a shell script that execs
 * that copy through setpriv as user and group 65534, with no supplementary groups. The destructor
 * deletes the folder and everything in it. The constructor stops at the first failing step and
 * leaves wrapper_ empty, which Ready() reports. GiveCapability runs setcap on the copy, not on the
 * helper it was made from.
 */
#include "tests/support/nobody_helper.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace support {

NobodyHelper::NobodyHelper(const std::string& helper) {
    char templ[] = "/tmp/nobody-helper-XXXXXX";
    if (!mkdtemp(templ)) return;
    dir_ = templ;
    // mkdtemp makes the folder 0700; 0755 lets user nobody reach the copy and the script inside
    // it.
    chmod(dir_.c_str(), 0755);
    helper_ = dir_ + "/echohelper";
    std::error_code error;
    if (!std::filesystem::copy_file(helper, helper_, error)) return;
    chmod(helper_.c_str(), 0755);
    const std::string wrapper = dir_ + "/as-nobody";
    std::ofstream(wrapper) << "#!/bin/sh\nexec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                              "--clear-groups "
                           << helper_ << "\n";
    chmod(wrapper.c_str(), 0755);
    // Reached only after mkdtemp and the copy succeeded, so if either fails Ready() stays false.
    wrapper_ = wrapper;
}

NobodyHelper::~NobodyHelper() {
    std::error_code error;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
}

std::string NobodyHelper::GiveCapability() const {
    const std::string said = dir_ + "/setcap.out";
    // Both output streams go to a file in the folder, so a failure message can quote what setcap
    // printed.
    const std::string command = "setcap cap_net_raw+p " + helper_ + " >" + said + " 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns the shell's wait status; 0 means setcap exited with 0.
    if (status == 0) return "";
    std::ifstream in(said);
    std::string words((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "setcap cap_net_raw+p on " + helper_ + " failed (status " + std::to_string(status) +
           "): " + words;
}

}  // namespace support
