#pragma once
#include <memory>
#include <string>

#include "echo/echo_service.h"
#include "echo/helper_connection.h"

// The one helper every handle of the program shares: the running one, or a new one when there
// is none and the restart policy allows it. Implements the calls of echo_service.h.
namespace platform::echo {

// The running helper, started when there is none; null when none could be had, with `status`
// saying why when it was tried. `atStartUp` (the start-up check) ignores the pause after a
// failure and leaves the failure to its caller to report; otherwise the first failure of an
// outage goes to the outage handler.
std::shared_ptr<HelperConnection> AcquireHelper(bool atStartUp, EchoServiceStatus& status);

// A token that no other call of this program carries.
std::string NextToken();

}  // namespace platform::echo
