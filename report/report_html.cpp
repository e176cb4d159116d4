/*
 * Builds the report page as one string. It holds a meta table, one host table per list, a plot per
 * server host, the routes section, router reports, alerts and a footnote. Every text taken from
 * the record or the message table passes through EscapeHtml. EscapeHtml decodes the UTF-8,
 * replaces invalid sequences with U+FFFD, escapes markup characters and drops control characters
 * before encoding again. The host tables rely on data.hosts keeping each list's hosts together, as
 * CollectReport's sort leaves them.
 */
#include "report_html.h"

#include <charconv>

#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

// The print rules repeat table headers on every page and keep rows, figures and headings from
// splitting across pages.
constexpr char kStyle[] = R"(
body{font-family:"Noto Sans CJK SC","WenQuanYi Micro Hei","Microsoft YaHei",sans-serif;
 color:#111;background:#fff;margin:1.5em;font-size:14px}
h1{font-size:1.5em;margin:0 0 .6em}
h2{font-size:1.15em;margin:1.4em 0 .4em;border-bottom:1px solid #999}
table{border-collapse:collapse;margin:.3em 0}
th,td{border:1px solid #bbb;padding:.2em .45em;text-align:left;vertical-align:top}
th{word-break:keep-all}
td.host,td.address{white-space:nowrap}
td.description{min-width:8em}
th{background:#eef}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
table.meta th{width:7em}
figure{margin:.8em 0;max-width:46em;break-inside:avoid;page-break-inside:avoid}
figcaption{font-weight:bold;margin-bottom:.2em}
svg{width:100%;height:auto;font-size:11px;fill:#333}
svg .grid{stroke:#ccc;stroke-width:.5}
svg .frame{fill:none;stroke:#888;stroke-width:.7}
p.note{color:#444;font-size:.9em;max-width:60em}
h3{font-size:1em;margin:1em 0 .2em}
p.route-summary{font-weight:bold;margin:.2em 0}
p.route-source{color:#444;margin:.2em 0}
tr.loss-begins td{background:#fde0dc;font-weight:bold}
tr.loss-begins td.hop::before{content:"\25B6  "}
td.remark{max-width:28em;font-size:.9em}
@media print{body{margin:0;font-size:10pt}th{background:none}
 tr{break-inside:avoid;page-break-inside:avoid}thead{display:table-header-group}
 h2{break-after:avoid;page-break-after:avoid}}
)";

// Encodes one code point in 1 byte below 0x80, 2 below 0x800, 3 below 0x10000 and 4 otherwise. It
// receives only values NextChar produced, so surrogates and values above 0x10FFFF never arrive.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 character at `i`; 0xFFFD (and one byte) for an invalid sequence.
char32_t NextChar(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A stray continuation byte, or a byte of 0xF8 or above, gives 0.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits: 0x3F shifted right by length − 1 gives the masks 0x1F,
    // 0x0F and 0x07.
    char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        // On a bad continuation only the lead byte is consumed, so the byte that broke the
        // sequence is decoded afresh next.
        if ((cont & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes to
    // 0, which is below kMin[2] = 0x80, so it yields U+FFFD and one byte is consumed.
    if (c < kMin[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

// cls is inserted without escaping, so callers pass fixed class names only; the text itself is
// escaped.
std::string Cell(std::string_view text, const char* cls = nullptr) {
    std::string td = cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
    return td + EscapeHtml(text) + "</td>";
}

// Right-aligned numeric cell; like cls in Cell, key goes into the class attribute unescaped.
std::string Number(std::string_view text, const char* key) {
    return std::string("<td class=\"n ") + key + "\">" + EscapeHtml(text) + "</td>";
}

std::string Header(std::initializer_list<Text> columns) {
    std::string row = "<thead><tr>";
    for (Text t : columns) row += "<th>" + EscapeHtml(TextOf(t)) + "</th>";
    return row + "</tr></thead>";
}

// An outage with no losses shows the "none" text. Otherwise it shows the loss count and the first
// and last loss times.
std::string OutageText(const Outage& o) {
    if (o.losses == 0) return TextOf(Text::kOutageNone);
    return Fill(Text::kOutageValue, std::to_string(o.losses), LocalTimeText(o.firstMs, true),
                LocalTimeText(o.lastMs, true));
}

// A missing value shows the "none" text instead of a number; present values get the given number
// of decimals.
std::string Optional(const std::optional<double>& v, int decimals) {
    return v ? Decimal(*v, decimals) : TextOf(Text::kNone);
}

std::string Optional(const std::optional<int32_t>& v) {
    return v ? std::to_string(*v) : TextOf(Text::kNone);
}

// Writes one table for the hosts in [begin, end), which share one list. The heading and the
// data-list attribute both come from the first of them.
void AppendHostTable(std::string& html, const ReportData& data, size_t begin, size_t end) {
    html += "<h2>" + EscapeHtml(ListHeading(data.hosts[begin].list)) + "</h2>";
    html += "<table class=\"hosts\" data-list=\"" + EscapeHtml(data.hosts[begin].list) + "\">";
    html += Header({Text::kColumnHost, Text::kColumnDescription, Text::kColumnAddress,
                    Text::kColumnProbes, Text::kColumnAnswers, Text::kColumnLoss,
                    Text::kColumnRttMin, Text::kColumnRttAvg, Text::kColumnRttMax,
                    Text::kColumnJitter, Text::kColumnOutage});
    html += "<tbody>";
    for (size_t i = begin; i < end; ++i) {
        const HostReport& h = data.hosts[i];
        const HostFigures& f = h.figures;
        html +=
            "<tr>" + Cell(h.host, "host") + Cell(h.description, "description") +
            Cell(h.address, "address") + Number(std::to_string(f.Probes()), "probes") +
            Number(std::to_string(f.Answers()), "answers") +
            Number(Decimal(f.LossPercent(), 1) + "%", "loss") +
            Number(Optional(f.RttMin()), "rtt-min") + Number(Optional(f.RttAvg(), 1), "rtt-avg") +
            Number(Optional(f.RttMax()), "rtt-max") + Number(Optional(f.Jitter(), 1), "jitter") +
            Cell(OutageText(f.LongestOutage()), "outage") + "</tr>";
    }
    html += "</tbody></table>";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextChar(text, i);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Drops C0 control characters other than tab and newline, and also DEL. U+FFFD
                // from invalid input is kept and encoded.
                if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) break;
                AppendUtf8(out, c);
        }
    }
    return out;
}

// Uses fixed notation with the given number of decimals: 12.345 with 1 gives "12.3". to_chars does
// not depend on the locale, so the decimal point is always '.'.
std::string Decimal(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string ReportHtml(const ReportData& data) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    html += EscapeHtml(TextOf(Text::kTitle)) + "</title><style>" + kStyle + "</style></head><body>";
    html += "<h1>" + EscapeHtml(TextOf(Text::kTitle)) + "</h1>";

    std::string users;
    // User types are joined with a full-width comma. If none were found, the unknown text is
    // shown.
    for (int type : data.userTypes) users += (users.empty() ? "" : "，") + UserTypeName(type);
    if (users.empty()) users = TextOf(Text::kUserTypeUnknown);
    std::string source = TextOf(Text::kSourceSamples);
    // When CollectReport set minutesBeforeMs, the source line also says that everything before
    // that time came from minute summaries.
    if (data.minutesBeforeMs) {
        source += "；" + Fill(Text::kSourceMinutes, LocalTimeText(*data.minutesBeforeMs));
    }
    // key goes into the class attribute unescaped, so only fixed literals are passed. The label
    // and value are escaped.
    auto meta = [&](Text label, const std::string& value, const char* key) {
        html += "<tr><th>" + EscapeHtml(TextOf(label)) + "</th><td class=\"" + key + "\">" +
                EscapeHtml(value) + "</td></tr>";
    };
    html += "<table class=\"meta\"><tbody>";
    meta(Text::kVersion, data.version, "version");
    // The zone text is taken at the span's start.
    meta(Text::kSpan,
         Fill(Text::kSpanValue, LocalTimeText(data.fromMs), LocalTimeText(data.toMs),
              ZoneText(data.fromMs)),
         "span");
    meta(Text::kUserType, users, "user-type");
    meta(Text::kSource, source, "source");
    meta(Text::kGenerated, LocalTimeText(data.generatedMs, true), "generated");
    html += "</tbody></table>";

    // Groups runs of consecutive hosts with the same list. A list whose hosts were not adjacent
    // would get two tables.
    for (size_t begin = 0; begin < data.hosts.size();) {
        size_t end = begin;
        while (end < data.hosts.size() && data.hosts[end].list == data.hosts[begin].list) ++end;
        AppendHostTable(html, data, begin, end);
        begin = end;
    }

    bool plotted = false;
    // The plot heading is written once, before the first server host, and not at all when there is
    // none.
    for (const HostReport& h : data.hosts) {
        if (h.list != "server") continue;
        if (!plotted) html += "<h2>" + EscapeHtml(TextOf(Text::kPlotsHeading)) + "</h2>";
        plotted = true;
        html += "<figure><figcaption>" +
                EscapeHtml(Fill(Text::kPlotCaption, h.host, h.description)) + "</figcaption>" +
                PlotSvg(h, data.fromMs, data.toMs) + "</figure>";
    }

    // The routes section sits between the plots and the router reports.
    html += RoutesHtml(data);

    html += "<h2>" + EscapeHtml(TextOf(Text::kRoutersHeading)) + "</h2>";
    if (data.routers.empty()) {
        html += "<p>" + EscapeHtml(TextOf(Text::kRoutersNone)) + "</p>";
    } else {
        html += "<table class=\"routers\">" +
                Header({Text::kColumnList, Text::kColumnHost, Text::kColumnReport,
                        Text::kColumnCount, Text::kColumnFirst, Text::kColumnLast}) +
                "<tbody>";
        // Routers keep CollectReport's order: by list rank, and in first-seen order within a list.
        for (const RouterSeen& r : data.routers) {
            html += "<tr>" + Cell(ListName(r.list)) + Cell(r.host, "host") +
                    Cell(RouterReportText(r.router), "router") +
                    Number(std::to_string(r.count), "count") +
                    Cell(LocalTimeText(r.firstMs, true)) + Cell(LocalTimeText(r.lastMs, true)) +
                    "</tr>";
        }
        html += "</tbody></table>";
    }

    html += "<h2>" + EscapeHtml(TextOf(Text::kAlertsHeading)) + "</h2>";
    if (data.alerts.empty()) {
        html += "<p>" + EscapeHtml(TextOf(Text::kAlertsNone)) + "</p>";
    } else {
        html += "<table class=\"alerts\">" +
                Header({Text::kColumnTime, Text::kColumnList, Text::kColumnHost, Text::kColumnKind,
                        Text::kColumnDetail}) +
                "<tbody>";
        for (const AlertRow& a : data.alerts) {
            // Alert kinds "bad" and "recovered" get their own text. Any other kind is shown as
            // recorded, escaped by Cell.
            const std::string kind = a.kind == "bad"         ? TextOf(Text::kAlertBad)
                                     : a.kind == "recovered" ? TextOf(Text::kAlertRecovered)
                                                             : a.kind;
            html += "<tr>" + Cell(LocalTimeText(a.timeMs, true)) + Cell(ListName(a.list)) +
                    Cell(a.host, "host") + Cell(kind) + Cell(a.detail, "detail") + "</tr>";
        }
        html += "</tbody></table>";
    }
    // The footnote closes the page, which ends with a newline.
    html += "<p class=\"note\">" + EscapeHtml(TextOf(Text::kFootnote)) + "</p></body></html>\n";
    return html;
}

}  // namespace report
