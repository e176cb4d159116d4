/*
 * Maps a platform write failure to a filled report sentence naming the path, with a specific
 * reason where one exists.
 */
#include "write_failure_text.h"

#include "report_text.h"

namespace report {

std::string WriteFailureText(platform::SafeWriteFailure failure, const std::string& path) {
    using platform::SafeWriteFailure;
    switch (failure) {
        case SafeWriteFailure::kLink:
            return Fill(Text::kWriteSymlink, path);
        case SafeWriteFailure::kNotRegular:
            return Fill(Text::kWriteNotRegular, path);
        case SafeWriteFailure::kCannotCreate:
            return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotCreate));
        // A write failure and an abandoned file both leave the switch and get the cannot-write
        // reason below.
        case SafeWriteFailure::kCannotWrite:
        case SafeWriteFailure::kAbandoned:
            break;
        case SafeWriteFailure::kCannotReplace:
            return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotReplace));
    }
    return Fill(Text::kWriteFailed, path, TextOf(Text::kWriteCannotWrite));
}

}  // namespace report
