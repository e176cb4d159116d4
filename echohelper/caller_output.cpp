/*
 * Gives the engine a descriptor it can write answers to without blocking, leaving the caller's own
 * description untouched wherever a fresh opening is possible.
 */
#include "caller_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace echohelper {

int NonBlockingOutput(int fd, int& restoreFlags, bool& own) {
    int flags = fcntl(fd, F_GETFL);
    struct stat st;
    // Flags that cannot be read, a descriptor already non-blocking, or a regular file: the
    // caller's descriptor is used as it is.
    if (flags < 0 || (flags & O_NONBLOCK) || fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        return fd;
    }
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        int mine = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (mine >= 0) {
            own = true;
            return mine;
        }
    }
    if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) restoreFlags = flags;
    return fd;
}

}  // namespace echohelper
