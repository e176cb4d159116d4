/*
 * Builds the record's path under XDG_DATA_HOME when that is absolute, else under HOME's or the
 * password entry's home plus .local/share, and returns empty when no absolute home is found.
 */
#include "record_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace record {

std::string DefaultRecordPath() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or relative HOME falls back to the password database's home directory.
        if (!home || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.local/share";
    }
    return base + "/vorelin-speedtest/record.sqlite3";
}

}  // namespace record
