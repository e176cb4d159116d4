#pragma once
#include <cstdint>
#include <string>

// Every number the window shows is written here, with the C library's locale left out: Qt sets
// the process locale from the environment, and a locale with a decimal comma must not turn
// "33.3%" into "33,3%".

// Decimal digits of `value`, with a minus sign when negative and no grouping.
std::string IntegerText(int64_t value);

// `value` with `decimals` digits after a point, rounded as printf's "%.Nf" rounds in the
// C locale.
std::string FixedText(double value, int decimals);
