#include "number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Under a locale whose decimal point is a comma (scripts/setup.sh generates de_DE.UTF-8), the
// figures keep their point; the rounding is printf's in the C locale.
TEST(NumberText, FiguresIgnoreTheProcessLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing: run scripts/setup.sh";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    struct FixedCase {
        double value;
        int decimals;
        const char* text;
    };
    const FixedCase fixed[] = {
        {100.0 / 3.0, 1, "33.3"},
        {100.0, 1, "100.0"},
        {0.0, 1, "0.0"},
        {6.25, 1, "6.2"},             // an exact half rounds to even, as printf does
        {6.35, 1, "6.3"},             // 6.35 is a little less than that in binary
        {1234567.0, 1, "1234567.0"},  // no grouping
        {-0.04, 1, "-0.0"},
    };
    for (const auto& c : fixed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FixedText(c.value, c.decimals), c.text);
    }

    struct IntegerCase {
        int64_t value;
        const char* text;
    };
    const IntegerCase integers[] = {
        {0, "0"},
        {-1, "-1"},
        {1234567, "1234567"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<uint32_t>::max(), "4294967295"},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IntegerText(c.value), c.text);
    }
    std::setlocale(LC_ALL, "C");
}

}  // namespace
