#pragma once

namespace echohelper {

// Answers must never block the loop, but O_NONBLOCK belongs to the open file description,
// which the caller shares (a terminal's, say, which its shell reads next). A pipe or a
// terminal is opened afresh for our own description; a socket cannot be, so its flag is set
// and put back on exit (restoreFlags). A regular file never blocks. Returns the descriptor to
// write to.
int NonBlockingOutput(int fd, int& restoreFlags, bool& own);

}  // namespace echohelper
