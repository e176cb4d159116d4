// Linked only into programs that run from the build tree (tests, benchmarks, tools): they use
// the helper just built, wherever they are, without a build-tree path in the echo client that
// installed programs share.
#include "echo/echo_service.h"

namespace {

const bool kUsesBuiltHelper = [] {
    platform::SetEchoHelperPath(ECHO_HELPER_BUILD_PATH);
    return true;
}();

}  // namespace
