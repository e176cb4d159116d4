/*
 * Words each figure of a host for the column table. Every text function gives nothing while its
 * figure is unknown, and CellText turns that into IDS_NONE.
 */
#include "list_columns.h"

#include "number_text.h"
#include "texts/string_table.h"

namespace column_text {

std::optional<std::string> CurrentLatency(const HostFigures& figures) {
    if (!figures.stats) return std::nullopt;
    const ProbeStats& s = *figures.stats;
    return s.lastRoundTrip >= 0 ? IntegerText(s.lastRoundTrip) + "ms" : StringText(IDS_TIMEOUT);
}

std::optional<std::string> AverageLatency(const HostFigures& figures) {
    if (!figures.stats) return std::nullopt;
    const ProbeStats& s = *figures.stats;
    // Example: 40 probes with 2 losses leave 38 answers; a sum of 1900 gives 1900 / 38 = 50ms,
    // which is then rated.
    const auto answered = static_cast<uint32_t>(s.probes - s.losses);
    if (answered == 0) return StringText(IDS_NONE);
    const uint32_t average = static_cast<uint32_t>(s.roundTripSum) / answered;
    return IntegerText(average) + "ms(" + RateLatency(average) + ")";
}

std::optional<std::string> LossRate(const HostFigures& figures) {
    if (!figures.stats) return std::nullopt;
    const ProbeStats& s = *figures.stats;
    // No probes yet reads 0.0%; 3 losses in 40 probes read 7.5%.
    const double rate = s.probes == 0 ? 0.0 : static_cast<double>(s.losses) / s.probes * 100.0;
    return FixedText(rate, 1) + "%";
}

std::optional<std::string> Jitter(const HostFigures& figures) {
    if (!figures.jitterMs) return std::nullopt;
    return FillText(StringText(IDS_MS), FixedText(*figures.jitterMs, 1));
}

}  // namespace column_text

const ListColumn& ColumnWithHeader(int header) {
    for (const ListColumn& column : kListColumns) {
        if (column.header == header) return column;
    }
    // A header that no entry has falls back to the label column.
    return kListColumns[kLabelColumn];
}

std::string CellText(const ListColumn& column, const HostFigures& figures) {
    // The label column has no text function, so its cell reads IDS_NONE here.
    std::optional<std::string> text = column.text ? column.text(figures) : std::nullopt;
    return text ? std::move(*text) : StringText(IDS_NONE);
}
