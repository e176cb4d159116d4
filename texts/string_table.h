#pragma once
#include <string>
#include <string_view>

#include "texts/string_ids.h"

// The string table: every text the user sees, in Simplified Chinese (UTF-8), by its number
// (string_ids.h). Plain C++, so that the statistics, the window and the report word things
// from the same table; the window loads them as QStrings through ui/res/string_table.h.

// The text of string `id`; "" when there is none.
const char* StringText(int id);

// `format` with %1, %2 and %3 replaced in one pass, so that a value holding "%2" stays as it
// is.
std::string FillText(std::string_view format, std::string_view first, std::string_view second = {},
                     std::string_view third = {});
