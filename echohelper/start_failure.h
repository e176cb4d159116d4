#pragma once
#include <string>
#include <utility>

#include "failure.h"

namespace echohelper {

// Why the helper cannot serve, as its failing greeting names it ("fail <code> <cause>"): the
// client chooses its remedy from the code.
enum class StartFailure {
    kError,        // anything else; the cause says what
    kPermission,   // a right is missing (ping_group_range, CAP_NET_RAW)
    kUnsupported,  // the system offers no ICMP socket at all
};

// The greeting's word for `kind`: "error", "permission" or "unsupported".
const char* GreetingCode(StartFailure kind);

using StartOutcome = Outcome<StartFailure>;

// A failed step of kind kError, in the system's own words.
inline StartOutcome StartError(std::string cause) {
    return Failure<StartFailure>{StartFailure::kError, std::move(cause)};
}

}  // namespace echohelper
