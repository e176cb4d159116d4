/*
 * Draws one server node's plot as an SVG string. The top panel shows round trips, scaled up to a
 * 1-2-5 value from the largest column maximum, with a thin loss band under it, a local-time axis
 * and a legend. PlotSvg reads the node's plot columns, each one SVG unit wide, and builds three
 * path or rect strings in a single pass over them. Those strings are appended after the grid and
 * the axis, so the data draws over the grid.
 */
#include <algorithm>
#include <ctime>

#include "report_html.h"
#include "report_text.h"

namespace report {
namespace {

// The plot's frame in SVG units: round trips above, losses in a band below.
constexpr int kLeft = 52, kTop = 10, kWidth = kPlotColumns, kHeight = 140;
// kLossTop is 10 + 140 + 6 = 156, which leaves a 6-unit gap under the round-trip panel; the band
// ends at 168.
constexpr int kLossTop = kTop + kHeight + 6, kLossHeight = 12;
// The extra 12 units on the right and 44 below hold the time labels and the legend, making the
// view 212 units tall.
constexpr int kViewWidth = kLeft + kWidth + 12, kViewHeight = kLossTop + kLossHeight + 44;
constexpr char kRttColour[] = "#1f5fbf";
constexpr char kLossColour[] = "#d62728";

// The smallest of 1, 2, 5 times a power of ten that is at least `value`.
int NiceCeiling(int value) {
    // Tries 1, 2 and 5, then 10, 20, 50 and so on: 37 gives 50, 120 gives 200, and any value of 1
    // or less gives 1.
    int step = 1;
    while (true) {
        for (int f : {1, 2, 5}) {
            if (f * step >= value) return f * step;
        }
        step *= 10;
    }
}

std::string Num(double v) { return Decimal(v, 1); }

std::string TimeLabel(int64_t ms, bool withDate) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, withDate ? "%m-%d %H:%M" : "%H:%M", &tm);
    return text;
}

// Ticks on whole local minutes, hours or days, at most about eight of them.
void AppendTimeAxis(std::string& svg, int64_t fromMs, int64_t toMs) {
    constexpr int64_t kSteps[] = {60'000,      300'000,     600'000,      1'800'000,  3'600'000,
                                  7'200'000,   10'800'000,  21'600'000,   43'200'000, 86'400'000,
                                  172'800'000, 604'800'000, 2'592'000'000};
    // At least 1 ms, so the x scale never divides by zero when the span is empty or reversed.
    const int64_t span = std::max<int64_t>(toMs - fromMs, 1);
    int64_t step = kSteps[std::size(kSteps) - 1];
    // The first step that gives at most eight intervals wins. A 3-hour span skips 1, 5 and 10
    // minutes (180, 36 and 18 intervals) and takes 30 minutes (6). A span too long for every step
    // takes the last one, 30 days.
    for (int64_t s : kSteps) {
        if (span / s <= 8) {
            step = s;
            break;
        }
    }
    const time_t start = static_cast<time_t>(fromMs / 1000);
    std::tm tm{};
    localtime_r(&start, &tm);
    // Local time's offset from UTC at the span's start, in ms. It is applied to every tick, so
    // ticks land on whole local steps.
    const int64_t offset = static_cast<int64_t>(tm.tm_gmtoff) * 1000;
    const bool withDate = span > 86'400'000 || step >= 86'400'000;
    // Rounds the start up to the next whole step in local time: at UTC+8 with hourly steps and a
    // start at 09:20 local, the first tick is 10:00 local.
    int64_t tick = ((fromMs + offset + step - 1) / step) * step - offset;
    for (; tick < toMs; tick += step) {
        const double x =
            kLeft + static_cast<double>(tick - fromMs) * kWidth / static_cast<double>(span);
        svg += "<line class=\"grid\" x1=\"" + Num(x) + "\" y1=\"" + std::to_string(kTop) +
               "\" x2=\"" + Num(x) + "\" y2=\"" + std::to_string(kLossTop + kLossHeight) + "\"/>";
        svg += "<text x=\"" + Num(x) + "\" y=\"" + std::to_string(kLossTop + kLossHeight + 14) +
               "\" text-anchor=\"middle\">" + TimeLabel(tick, withDate) + "</text>";
    }
}

}  // namespace

std::string PlotSvg(const HostReport& host, int64_t fromMs, int64_t toMs) {
    const auto& plot = host.figures.Plot();
    int top = 1;
    for (const PlotColumn& c : plot) top = std::max(top, c.rttMax);
    top = NiceCeiling(top);
    // Maps a round trip to a height: with top 50, 25 ms lands at 150 - 70 = 80, half way up the
    // panel, and 0 ms lands on its bottom edge.
    auto y = [&](int rtt) { return kTop + kHeight - static_cast<double>(rtt) * kHeight / top; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(kViewWidth) + " " + std::to_string(kViewHeight) +
                      "\" role=\"img\" aria-label=\"" +
                      EscapeHtml(Fill(Text::kPlotCaption, host.host, host.description)) + "\">";
    svg += "<rect class=\"frame\" x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) +
           "\" width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
           "\"/>";
    // Round-trip grid: 0, a quarter, ... the top, in ms.
    for (int i = 0; i <= 4; ++i) {
        // Integer quarters of the top: with top 50 the labels read 0, 12, 25, 37 and 50 ms.
        const int value = top * i / 4;
        const std::string yy = Num(y(value));
        svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + yy + "\" x2=\"" +
               std::to_string(kLeft + kWidth) + "\" y2=\"" + yy + "\"/>";
        svg += "<text x=\"" + std::to_string(kLeft - 4) + "\" y=\"" + Num(y(value) + 4) +
               "\" text-anchor=\"end\">" + std::to_string(value) + " ms</text>";
    }
    AppendTimeAxis(svg, fromMs, toMs);

    // Columns where every probe was lost: a pale band over the whole height.
    std::string outage, range, losses;
    for (size_t i = 0; i < plot.size(); ++i) {
        const PlotColumn& c = plot[i];
        const std::string x = std::to_string(kLeft + static_cast<int>(i));
        // Requiring probes > 0 keeps columns with no data from being drawn as outages.
        if (c.probes > 0 && c.losses == c.probes) {
            outage += "M" + x + " " + std::to_string(kTop) + "v" + std::to_string(kHeight);
        }
        if (c.rttMax >= 0) {
            // y2 lies at least one unit below y1, so a column whose best and worst are equal still
            // shows a one-unit mark.
            const double y1 = y(c.rttMax), y2 = std::max(y(c.rttMin), y1 + 1.0);
            // The ".5" centres the one-unit stroke on its column instead of letting it straddle
            // two.
            range += "M" + x + ".5 " + Num(y1) + "V" + Num(y2);
        }
        if (c.losses > 0) {
            // Opacity is the lost share, but at least 0.3 so a single loss stays visible: 1 of 10
            // lost gives 0.30, and 7 of 10 gives 0.70.
            const double share = std::max(0.3, static_cast<double>(c.losses) / c.probes);
            losses += "<rect x=\"" + x + "\" y=\"" + std::to_string(kLossTop) +
                      "\" width=\"1\" height=\"" + std::to_string(kLossHeight) + "\" fill=\"" +
                      kLossColour + "\" fill-opacity=\"" + Decimal(share, 2) + "\"/>";
        }
    }
    // The outage band goes in before the range, so round-trip marks stay on top of it.
    if (!outage.empty()) {
        svg += "<path d=\"" + outage + "\" stroke=\"" + std::string(kLossColour) +
               "\" stroke-opacity=\"0.3\" fill=\"none\"/>";
    }
    if (!range.empty()) {
        svg += "<path d=\"" + range + "\" stroke=\"" + std::string(kRttColour) +
               "\" stroke-width=\"1\" fill=\"none\"/>";
    }
    svg += losses;
    svg += "<rect class=\"frame\" x=\"" + std::to_string(kLeft) + "\" y=\"" +
           std::to_string(kLossTop) + "\" width=\"" + std::to_string(kWidth) + "\" height=\"" +
           std::to_string(kLossHeight) + "\"/>";

    // Legend under the time axis, inside the picture so that it prints with it.
    const int ly = kViewHeight - 8;
    // The legend's baseline is at 204, and each swatch spans 195 to 205.
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(ly - 9) +
           "\" width=\"12\" height=\"10\" fill=\"" + kRttColour + "\"/>";
    svg += "<text x=\"" + std::to_string(kLeft + 16) + "\" y=\"" + std::to_string(ly) + "\">" +
           EscapeHtml(TextOf(Text::kPlotLegendRtt)) + "</text>";
    svg += "<rect x=\"" + std::to_string(kLeft + 220) + "\" y=\"" + std::to_string(ly - 9) +
           "\" width=\"12\" height=\"10\" fill=\"" + kLossColour + "\"/>";
    svg += "<text x=\"" + std::to_string(kLeft + 236) + "\" y=\"" + std::to_string(ly) + "\">" +
           EscapeHtml(TextOf(Text::kPlotLegendLoss)) + "</text>";
    svg += "</svg>";
    return svg;
}

}  // namespace report
