#pragma once
#include <string>
#include <vector>

// Where the echo client finds the helper program: the path set by SetEchoHelperPath when there
// is one (programs run from the build tree set the helper just built, see
// echo_helper_in_build_tree.cpp), otherwise beside the running program, then the installed
// libexec folder. No build-tree path is compiled in: an installed program must never start a
// helper from there.
namespace platform::echo {

// Where an installed helper belongs.
std::string InstalledHelperPath();

struct HelperLookup {
    std::string path;      // the first executable candidate; empty when there is none
    std::string lookedAt;  // every candidate, in order, blank-separated
};
HelperLookup FindHelper();

}  // namespace platform::echo
