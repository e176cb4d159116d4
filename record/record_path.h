#pragma once
#include <string>

namespace record {

// Where the measurement record lives: $XDG_DATA_HOME/vorelin-speedtest/record.sqlite3, with
// XDG_DATA_HOME defaulting to ~/.local/share (a relative value is ignored, as the base
// directory rules say). Empty when neither XDG_DATA_HOME nor HOME gives a folder.
std::string DefaultRecordPath();

}  // namespace record
