#pragma once
#include <iterator>
#include <optional>
#include <string>

#include "probe_stats.h"
#include "texts/string_ids.h"

// The column table: every figure a host's row shows, one entry each. The three lists show the
// kList entries, in this order; copy and CSV take every entry (the kCopy ones after the
// lists' own columns); the row details end with a line for every entry that has one. Adding
// a figure is adding its entry and the function that words it.

// The figures of one host that its texts are made from.
struct HostFigures {
    const ProbeStats* stats = nullptr;  // nullptr: the host has no statistics
    std::optional<double> jitterMs;     // nothing before the host has answered twice
};

// Where a figure shows: in the lists (and so in copy and CSV), or in copy and CSV only.
enum class ColumnPlace { kList, kCopy };

// How a header click orders a list's column: by the dotted address its texts begin with, or
// by the figure they begin with (texts without one, such as IDS_TIMEOUT, last).
enum class ColumnSort { kAddress, kFigure };

struct ListColumn {
    ColumnPlace place;
    int header;  // string number of its header
    // Its width in the lists: sixtieths of the window's width at its template size, and
    // pixels added to them.
    int widthSixtieths;
    int widthPixels;
    ColumnSort sort;
    int detailLine;  // string number of its line in the row details ("%1" its text); 0: none
    // Its text for a host; nothing when the figure is not known yet. The first column has
    // none: it shows the row's label (address and description), written when the row is made.
    std::optional<std::string> (*text)(const HostFigures& figures);
};

namespace column_text {
std::optional<std::string> CurrentLatency(const HostFigures& figures);
std::optional<std::string> AverageLatency(const HostFigures& figures);
std::optional<std::string> LossRate(const HostFigures& figures);
std::optional<std::string> Jitter(const HostFigures& figures);
}  // namespace column_text

inline constexpr ListColumn kListColumns[] = {
    {ColumnPlace::kList, IDS_COLUMN_HOST, 31, 4, ColumnSort::kAddress, 0, nullptr},
    {ColumnPlace::kList, IDS_COLUMN_CURRENT, 11, 0, ColumnSort::kFigure, 0,
     &column_text::CurrentLatency},
    {ColumnPlace::kList, IDS_COLUMN_AVERAGE, 15, 0, ColumnSort::kFigure, 0,
     &column_text::AverageLatency},
    {ColumnPlace::kList, IDS_COLUMN_LOSS, 8, 0, ColumnSort::kFigure, 0, &column_text::LossRate},
    {ColumnPlace::kCopy, IDS_JITTER_HEADER, 0, 0, ColumnSort::kFigure, IDS_HOST_JITTER,
     &column_text::Jitter},
};

// The column that shows a row's label.
inline constexpr int kLabelColumn = 0;

// How many columns the lists show: the kList entries, which come first.
constexpr int ShownColumnCount() {
    int shown = 0;
    while (shown < static_cast<int>(std::size(kListColumns)) &&
           kListColumns[shown].place == ColumnPlace::kList) {
        ++shown;
    }
    for (const ListColumn& column : kListColumns) {
        if (column.place == ColumnPlace::kList && &column >= kListColumns + shown) return -1;
    }
    return shown;
}
inline constexpr int kShownColumns = ShownColumnCount();
static_assert(kShownColumns > kLabelColumn, "the lists' columns come first in kListColumns");

// The entry whose header is string `header`.
const ListColumn& ColumnWithHeader(int header);

// The text of `column` for a host: its figure's words, or IDS_NONE when the figure is not
// known.
std::string CellText(const ListColumn& column, const HostFigures& figures);
