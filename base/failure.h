#pragma once
#include <optional>
#include <string>

// How the plain C++ layers say that something failed, where the cause matters. Where only
// presence matters, a function returns std::optional<T> (or bool for a yes/no question) and
// says nothing more.
//
// `kind` is what callers act on, and what the window words in Chinese from its string table;
// `cause` is the system's or a peer's own words (an errno text, a helper's line), kept verbatim
// for details, logs and test output, never translated.
template <class Kind>
struct Failure {
    Kind kind{};
    std::string cause;
};

// What a step that gives nothing back returns: empty when it worked. Functions returning it are
// [[nodiscard]], so that a failure cannot be dropped by accident.
template <class Kind>
using Outcome = std::optional<Failure<Kind>>;
