#pragma once
#include "engine.h"

namespace echohelper {

// The helper's life: opens the ICMP sockets, gives up every privilege, confines itself to the
// serving loop's system calls, greets its parent and serves standard input and output until
// the parent goes away. Returns the exit code. `hook` is for test builds only.
int RunHelper(Engine::RequestHook hook = nullptr);

}  // namespace echohelper
