#pragma once
#include <string>

namespace record {

// Why the record could not be written (or was started anew). The window turns it into one
// line of text; measuring goes on whatever it is.
enum class FaultKind {
    kCannotOpen,    // the folder or file cannot be made or opened
    kReadOnly,      // the file or its folder is read-only
    kDiskFull,      // a write failed for lack of space
    kLocked,        // another program holds the file locked for too long
    kCorrupt,       // the file was damaged: renamed aside (`detail` the new name), a new one begun
    kNewerVersion,  // written by a newer version of the program: left untouched, not written
    kIo,            // any other failure to write
    kResolved,      // writing works again after one of the faults above
};

struct Fault {
    FaultKind kind;
    std::string path;    // the record file
    std::string detail;  // SQLite's message, or for kCorrupt the name the damaged file got
};

}  // namespace record
