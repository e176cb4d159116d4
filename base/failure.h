#pragma once
#include <optional>
#include <string>
#include <utility>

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

// What a step that gives a value returns where the cause of a failure matters: the value, or
// the failure.
template <class T, class Kind>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure<Kind> failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Only when there is no value.
    const Failure<Kind>& failure() const { return *failure_; }

private:
    std::optional<T> value_;
    std::optional<Failure<Kind>> failure_;
};
