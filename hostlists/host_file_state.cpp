/*
 * Works out why a host list came out empty. It checks that the file is a regular file and can be
 * opened for reading, and when it gave no hosts it looks through its folder for a name that
 * differs only in case. The folder is taken from the absolute path, or from the name as given when
 * no absolute path can be formed.
 */
#include "host_file_state.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

HostFileCheck CheckHostFile(const std::string& fileName, size_t hostCount) {
    HostFileCheck check;
    std::error_code error;
    const fs::path path = fs::absolute(fs::path(fileName), error);
    check.folder = (error ? fs::path(fileName) : path).parent_path().string();

    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as present, while a folder,
    // FIFO or device counts as missing.
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        check.state = HostFileState::kMissing;
    } else if (hostCount > 0) {
        // A file that gave hosts needs no explanation, so the folder scan is skipped.
        check.state = HostFileState::kHasHosts;
        return check;
    } else {
        // The open only tests readability; O_NONBLOCK keeps it from waiting should the name have
        // turned into a FIFO since the stat.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        check.state = fd < 0 ? HostFileState::kUnreadable : HostFileState::kNoHosts;
        if (fd >= 0) ::close(fd);
    }

    // A name that differs only in case is easy to miss (ipList_vr_ctc.ini, iplist_vr_ctc.ini).
    const std::string own = path.filename().string();
    for (fs::directory_iterator it(check.folder.empty() ? "." : check.folder, error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name != own && name.size() == own.size() &&
            ::strcasecmp(name.c_str(), own.c_str()) == 0) {
            check.otherCase = name;
            break;
        }
    }
    return check;
}
