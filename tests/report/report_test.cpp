// The report's parts: figures of one host, times, CSV and HTML escaping, the no-follow writer,
// and whole reports over real SQLite records where whole results and minute summaries meet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_figures.h"
#include "record_fixture.h"
#include "report_builder.h"
#include "report_csv.h"
#include "report_html.h"
#include "tests/support/gtest_support.h"
#include "time_span.h"
#include "write_failure_text.h"

namespace fs = std::filesystem;
using namespace report;

namespace {

// Pins the zone to Asia/Shanghai (UTC+8, no daylight saving) so every local time below parses and
// prints the same on any machine, and gives each test a fresh directory under /tmp.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "Asia/Shanghai", 1);
        // setenv alone does not reach the C library's cached zone; tzset makes the following
        // local-time conversions use the new TZ.
        tzset();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char name[] = "/tmp/report_test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Removes the directory with everything a test wrote in it: the record, HTML and CSV.
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// Reads the whole file in binary, so the CSV's newlines are counted as written.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// value() throws when the text does not parse, failing the test instead of using an empty time.
int64_t Ms(const char* local) { return ParseLocalTime(local).value(); }

}  // namespace

// Each case feeds one result a second from 0 ms; an rtt of -1 is a loss. Jitter is the mean of
// absolute differences between neighbouring answers, and outage times are given in seconds and
// scaled by 1000 when compared.
TEST(HostFiguresTest, FiguresOfResultSequences) {
    struct Case {
        const char* name;
        std::vector<int> rtts;  // one a second; -1 a loss
        int64_t answers;
        double lossPercent;
        std::optional<int> min, max;
        std::optional<double> avg, jitter;
        Outage outage;  // times as seconds
    };
    // Worked case "longest wins": losses at seconds 0, 2–4 and 6–7 form runs of 1, 3 and 2, so the
    // outage is 3 losses from 2 to 4. In "first of equals", runs 0–1 and 3–4 tie and the earlier
    // one is kept.
    const Case cases[] = {
        {"nothing", {}, 0, 0.0, {}, {}, {}, {}, {}},
        {"one answer", {10}, 1, 0.0, 10, 10, 10.0, {}, {}},
        {"steady", {10, 12, 10, 12}, 4, 0.0, 10, 12, 11.0, 2.0, {}},
        // The loss between 20 and 26 is skipped: differences 10 and 6, never 20 - 0.
        {"loss skipped", {10, 20, -1, 26}, 3, 25.0, 10, 26, 56.0 / 3, 8.0, {1, 2, 2}},
        {"all lost", {-1, -1, -1}, 0, 100.0, {}, {}, {}, {}, {3, 0, 2}},
        {"longest wins", {-1, 5, -1, -1, -1, 5, -1, -1}, 2, 75.0, 5, 5, 5.0, 0.0, {3, 2, 4}},
        {"first of equals", {-1, -1, 5, -1, -1}, 1, 80.0, 5, 5, 5.0, {}, {2, 0, 1}},
        {"ends lost", {7, -1, -1}, 1, 200.0 / 3, 7, 7, 7.0, {}, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFigures f(0, 0, 1000);
        for (size_t i = 0; i < c.rtts.size(); ++i)
            f.AddResult(static_cast<int64_t>(i) * 1000, c.rtts[i]);
        EXPECT_EQ(f.Probes(), static_cast<int64_t>(c.rtts.size()));
        EXPECT_EQ(f.Answers(), c.answers);
        EXPECT_DOUBLE_EQ(f.LossPercent(), c.lossPercent);
        EXPECT_EQ(f.RttMin(), c.min);
        EXPECT_EQ(f.RttMax(), c.max);
        ASSERT_EQ(f.RttAvg().has_value(), c.avg.has_value());
        if (c.avg) {
            EXPECT_DOUBLE_EQ(*f.RttAvg(), *c.avg);
        }
        ASSERT_EQ(f.Jitter().has_value(), c.jitter.has_value());
        if (c.jitter) {
            EXPECT_DOUBLE_EQ(*f.Jitter(), *c.jitter);
        }
        EXPECT_EQ(f.LongestOutage().losses, c.outage.losses);
        // Outage times are checked only when the case expects at least one loss.
        if (c.outage.losses > 0) {
            EXPECT_EQ(f.LongestOutage().firstMs, c.outage.firstMs * 1000);
            EXPECT_EQ(f.LongestOutage().lastMs, c.outage.lastMs * 1000);
        }
    }
}

TEST(HostFiguresTest, MinuteSummariesThenResults) {
    // The four plot entries checked below line up with the four minutes of 0 to 240000 ms.
    HostFigures f(4, 0, 240'000);
    // 60 probes, 6 lost, 54 answers averaging 20, jitter 3 over 53 differences.
    f.AddMinute(0, 60, 6, 10, 20.0, 40, 3.0);
    // Two minutes without an answer: one outage of 120 losses.
    f.AddMinute(60'000, 60, 60, {}, {}, {}, {});
    // Each all-lost minute carries no round trip figures, so only probes and losses count.
    f.AddMinute(120'000, 60, 60, {}, {}, {}, {});
    // Results at 180 s and 181 s with 30 and 34 ms: one difference of 4 ms.
    f.AddResult(180'000, 30);
    f.AddResult(181'000, 34);
    // 3 × 60 summarised probes plus 2 results is 182; 54 summarised answers plus 2 is 56.
    EXPECT_EQ(f.Probes(), 182);
    EXPECT_EQ(f.Answers(), 56);
    EXPECT_EQ(f.RttMin(), 10);
    EXPECT_EQ(f.RttMax(), 40);
    // The summarised minute counts as 54 answers of 20 ms; the two results add 30 + 34 = 64.
    EXPECT_DOUBLE_EQ(*f.RttAvg(), (54 * 20.0 + 64) / 56);
    // The results' own difference counts; none across the minute boundary.
    EXPECT_DOUBLE_EQ(*f.Jitter(), (3.0 * 53 + 4) / 54);
    // The two lost minutes join into one run from 60000 ms to 179999 ms, the last millisecond of
    // the third minute.
    EXPECT_EQ(f.LongestOutage().losses, 120);
    EXPECT_EQ(f.LongestOutage().firstMs, 60'000);
    EXPECT_EQ(f.LongestOutage().lastMs, 179'999);
    ASSERT_EQ(f.Plot().size(), 4u);
    EXPECT_EQ(f.Plot()[0].rttMax, 40);
    EXPECT_EQ(f.Plot()[1].losses, 60);
    // A minute without any answer plots its maximum as -1.
    EXPECT_EQ(f.Plot()[1].rttMax, -1);
    // The fourth minute comes from the two results alone, so its minimum is 30.
    EXPECT_EQ(f.Plot()[3].rttMin, 30);
}

TEST_F(ReportTest, DurationsAndLocalTimes) {
    // A whole positive number followed by s, m, h or d; zero, a sign, a fraction, a missing
    // number, a leading blank, an empty text and 99999 days are all refused.
    const std::pair<const char*, std::optional<int64_t>> durations[] = {
        {"30m", 1'800'000}, {"6h", 21'600'000}, {"7d", 604'800'000}, {"90s", 90'000},
        {"0m", {}},         {"-1h", {}},        {"h", {}},           {"5x", {}},
        {"1.5h", {}},       {"", {}},           {"99999d", {}},      {" 5m", {}},
    };
    for (const auto& [text, ms] : durations) EXPECT_EQ(ParseDuration(text), ms) << text;

    // 08:00 in UTC+8 is 00:00 UTC of the same day.
    EXPECT_EQ(ParseLocalTime("2026-12-13 08:00"), 1'797'120'000'000);  // 00:00 UTC
    EXPECT_EQ(ParseLocalTime("2026-12-13T08:00:30"), 1'797'120'030'000);
    // Refused: a date without a time, month 13, 30 February, hour 24, a one-digit hour, slashes
    // and a non-numeric second.
    for (const char* bad :
         {"2026-12-13", "2026-13-01 00:00", "2026-02-30 10:00", "2026-12-13 24:00",
          "2026-12-13 8:00", "2026/12/13 08:00", "2026-12-13 08:00:6x"}) {
        EXPECT_FALSE(ParseLocalTime(bad)) << bad;
    }
    // Seconds are dropped unless the second argument asks for them.
    EXPECT_EQ(LocalTimeText(1'797'120'030'000), "2026-12-13 08:00");
    EXPECT_EQ(LocalTimeText(1'797'120'030'000, true), "2026-12-13 08:00:30");
    EXPECT_EQ(ZoneText(1'797'120'030'000), "CST，UTC+08:00");
}

TEST(ReportTextTest, CsvFieldsAndHtmlEscaping) {
    // Fields holding a comma, quote, newline or leading blank are quoted with quotes doubled; a
    // field starting with =, - or @ gets an apostrophe and quotes so a spreadsheet shows it as
    // text; an empty field stays empty.
    const std::pair<const char*, const char*> csv[] = {
        {"plain", "plain"},
        {"广州", "广州"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {" padded", "\" padded\""},
        {"=SUM(A1)", "\"'=SUM(A1)\""},
        {"-2+3", "\"'-2+3\""},
        {"@cmd", "\"'@cmd\""},
        {"", ""},
    };
    for (const auto& [in, out] : csv) {
        std::string field;
        AppendCsvField(field, in);
        EXPECT_EQ(field, out) << in;
    }
    // Markup characters are escaped, single quote included; valid UTF-8, four-byte emoji included,
    // passes; each bad, cut or overlong byte becomes one replacement character; NUL and bell are
    // dropped while tab stays.
    const std::pair<std::string, std::string> html[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
        {"广州 🙂", "广州 🙂"},
        {"bad \xff\xfe byte", "bad \xEF\xBF\xBD\xEF\xBF\xBD byte"},
        {"cut \xE5\xB9", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0bell\x07 tab\t", 15), "nulbell tab\t"},
    };
    for (const auto& [in, out] : html) EXPECT_EQ(EscapeHtml(in), out) << in;
}

TEST(ReportTextTest, NumbersIgnoreTheLocale) {
    // A locale with a decimal comma; Decimal must still print a point.
    const char* previous = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!previous) SKIP_OR_FAIL("locale de_DE.UTF-8 missing (scripts/setup.sh makes it)");
    EXPECT_EQ(Decimal(33.34, 1), "33.3");
    EXPECT_EQ(Decimal(0.0, 1), "0.0");
    // A fixed count of places pads 12.5 to 12.50.
    EXPECT_EQ(Decimal(12.5, 2), "12.50");
    // The C locale is put back even when a check above failed, since EXPECT does not return.
    std::setlocale(LC_ALL, "C");
}

TEST_F(ReportTest, WriteFailuresAreSentencesNamingThePath) {
    using platform::SafeWriteFailure;
    const std::string path = Path("report.html");
    // The link failure names a symbolic link in its sentence.
    EXPECT_NE(WriteFailureText(SafeWriteFailure::kLink, path).find("符号链接"), std::string::npos);
    for (SafeWriteFailure kind : {SafeWriteFailure::kLink, SafeWriteFailure::kNotRegular,
                                  SafeWriteFailure::kCannotCreate, SafeWriteFailure::kCannotWrite,
                                  SafeWriteFailure::kCannotReplace, SafeWriteFailure::kAbandoned}) {
        // Every failure kind's sentence contains the path it concerns.
        EXPECT_NE(WriteFailureText(kind, path).find(path), std::string::npos);
    }
}

TEST_F(ReportTest, MinuteSummariesStandInForOlderParts) {
    const std::string record = Path("record.sqlite3");
    // The summaries cover day1 and the whole results day8, a week apart.
    const int64_t day1 = Ms("2026-12-01 10:00"), day8 = Ms("2026-12-08 10:00");
    {
        RecordFixture fx(record);
        const int h = fx.AddHost("server", "198.18.1.10", "广州", "198.18.1.10");
        // Older part: 10 minutes of summaries, the 4th and 5th all lost.
        for (int m = 0; m < 10; ++m) {
            // Minutes 3 and 4 lose all 60 probes; the others lose 1.
            const bool lost = m == 3 || m == 4;
            fx.AddMinute(
                day1 + m * 60'000, h, 60, lost ? 60 : 1, lost ? std::nullopt : std::optional(20),
                lost ? std::nullopt : std::optional(25.0), lost ? std::nullopt : std::optional(30),
                lost ? std::nullopt : std::optional(2.0));
        }
        // The whole results start a week later, mid-minute; the writer keeps summaries of
        // them too, which must not be counted twice.
        for (int s = 0; s < 90; ++s) fx.AddResult(day8 + 30'000 + s * 1000, h, s % 2 ? 40 : 44);
        // These two summaries cover the same 30 and then 60 results added above, from day8 + 30 s
        // to day8 + 119 s.
        fx.AddMinute(day8, h, 30, 0, 40, 42.0, 44, 4.0);
        fx.AddMinute(day8 + 60'000, h, 60, 0, 40, 42.0, 44, 4.0);
        fx.AddRun(day1, {}, 1);
    }
    // The span runs from a minute before day1 to an hour after day8.
    ReportRequest request{record, day1 - 60'000, day8 + 3'600'000, Path("r.html"), {}};
    const ReportOutcome outcome = WriteReport(request);
    ASSERT_EQ(outcome.status, ReportStatus::kWritten) << outcome.message;
    const std::string html = Read(Path("r.html"));
    // Returns the text of the first cell classed "n <key>", or "?" when the page has none.
    auto cell = [&](const std::string& key) {
        const size_t at = html.find("class=\"n " + key + "\">");
        if (at == std::string::npos) return std::string("?");
        const size_t begin = html.find('>', at) + 1;
        return html.substr(begin, html.find('<', begin) - begin);
    };
    // 10 minutes × 60 = 600 summarised probes plus 90 results.
    EXPECT_EQ(cell("probes"), "690");   // 600 summarised + 90 whole
    // 8 minutes with 59 answers each is 472, plus 90 answered results.
    EXPECT_EQ(cell("answers"), "562");  // 8 × 59 + 90 whole
    EXPECT_EQ(cell("rtt-min"), "20");
    EXPECT_EQ(cell("rtt-max"), "44");
    // The two lost minutes as one outage of 120 from 10:03:00 to 10:04:59.
    EXPECT_NE(html.find("120 次，2026-12-01 10:03:00 至 2026-12-01 10:04:59"), std::string::npos);
    EXPECT_NE(html.find("2026-12-08 10:00 以前的部分来自每分钟汇总"), std::string::npos);
    // The run of user type 1 is shown under this label.
    EXPECT_NE(html.find("网通用户"), std::string::npos);
    // The CSV holds the whole results only.
    const std::string csv = Read(Path("r.csv"));
    // 91 newlines: the 90 results and one more line, none for the summaries.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 91);
}

TEST_F(ReportTest, EmptySpansAndRecordsWithoutRuns) {
    const std::string record = Path("record.sqlite3");
    const int64_t t = Ms("2026-12-10 10:00");
    {
        RecordFixture fx(record);
        // A telecom host with an empty description: no server node, so no plot and no route.
        const int h = fx.AddHost("telecom", "198.18.2.1", "", "198.18.2.1");
        fx.AddResult(t, h, 12);
    }
    // The span ends at t without including it, so the only result falls outside: no report and
    // neither file is created.
    ReportRequest before{record, t - 3'600'000, t, Path("a.html"), {}};
    EXPECT_EQ(WriteReport(before).status, ReportStatus::kNoResults);
    EXPECT_FALSE(fs::exists(Path("a.html")));
    EXPECT_FALSE(fs::exists(Path("a.csv")));
    // A span of one millisecond starting at t holds the result.
    ReportRequest around{record, t, t + 1, Path("b.html"), {}};
    ASSERT_EQ(WriteReport(around).status, ReportStatus::kWritten);
    const std::string html = Read(Path("b.html"));
    // No run starts within the span, so the user type is unknown.
    EXPECT_NE(html.find("未知（该时间范围内没有开始测量）"), std::string::npos);
    EXPECT_NE(html.find("该时间范围内没有路由器报告。"), std::string::npos);
    EXPECT_EQ(html.find("<svg"), std::string::npos);  // no server node, no plot
}

// The route of each server node at the span's end, from the record: the newest snapshot taken
// within 10 minutes before the end, its hops with "*" for a silent one, the hop where loss
// begins marked, a hop whose loss is not carried on not blamed, texts escaped.
TEST_F(ReportTest, RoutesOfServerNodesFromTheRecord) {
    const std::string record = Path("record.sqlite3");
    const int64_t to = Ms("2026-12-10 21:00");
    {
        RecordFixture fx(record);
        // Markup in the description checks the heading's escaping; sections are found by the
        // address, not the name.
        const int lossy = fx.AddHost("server", "gz.example", "<script>广州</script>", "198.18.8.2");
        const int stale = fx.AddHost("server", "198.18.8.4", "旧路由", "198.18.8.4");
        const int limited = fx.AddHost("server", "198.18.8.3", "限速路由器", "198.18.8.3");
        const int telecom = fx.AddHost("telecom", "198.18.2.1", "电信", "198.18.2.1");
        // A result a minute before the end puts every host into the span.
        for (int h : {lossy, stale, limited, telecom}) fx.AddResult(to - 60'000, h, 20);
        // An older snapshot of the lossy node: the newer one below stands.
        fx.AddRouteHop(to - 9 * 60'000, lossy, 1, "198.19.99.1", 10, 0, 1, 0);
        const int64_t t = to - 5 * 60'000;
        // Every hop of this snapshot carries the same loss start, hop 3.
        fx.AddRouteHop(t, lossy, 1, "198.19.9.1", 10, 0, 1, 3);
        // An empty address: the hop is silent, 10 of 10 lost.
        fx.AddRouteHop(t, lossy, 2, "", 10, 10, 0, 3);
        fx.AddRouteHop(t, lossy, 3, "198.19.9.3", 10, 5, 5, 3);
        fx.AddRouteHop(t, lossy, 4, "198.19.9.4", 10, 5, 6, 3);
        fx.AddRouteHop(t, lossy, 5, "198.18.8.2", 10, 5, 8, 3);
        // Too old to stand for the span's end.
        fx.AddRouteHop(to - 11 * 60'000, stale, 1, "198.19.77.1", 10, 0, 1, 0);
        fx.AddRouteHop(t, limited, 1, "198.19.10.1", 10, 0, 1, 0);
        // Hop 2 loses half, but the target after it loses nothing and no loss start is recorded.
        fx.AddRouteHop(t, limited, 2, "198.19.10.2", 10, 5, 3, 0);
        fx.AddRouteHop(t, limited, 3, "198.18.8.3", 10, 0, 5, 0);
        fx.AddRouteHop(t, telecom, 1, "198.19.55.1", 10, 0, 1, 0);
    }
    ReportRequest request{record, to - 3'600'000, to, Path("r.html"), {}};
    // Only the record's snapshots are used; no route is traced.
    request.traceRoutes = false;
    ASSERT_EQ(WriteReport(request).status, ReportStatus::kWritten);
    const std::string html = Read(Path("r.html"));
    // Takes the text from the section opening for `address` up to its closing tag; empty when
    // there is none.
    auto section = [&](const std::string& address) {
        const size_t begin = html.find("<section class=\"route\" data-address=\"" + address);
        if (begin == std::string::npos) return std::string();
        return html.substr(begin, html.find("</section>", begin) - begin);
    };
    const std::string lossy = section("198.18.8.2");
    ASSERT_FALSE(lossy.empty()) << html;
    EXPECT_NE(lossy.find("<h3>gz.example &lt;script&gt;广州&lt;/script&gt;</h3>"),
              std::string::npos)
        << lossy;
    // The escaped description leaves no script tag anywhere in the page.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(lossy.find("路由跟踪窗口记录于 2026-12-10 20:55:00。"), std::string::npos) << lossy;
    EXPECT_NE(lossy.find("data-loss-begins=\"3\">从第 3 跳起丢包，持续到目标</p>"),
              std::string::npos)
        << lossy;
    // The silent hop shows "*" and 100.0% loss.
    EXPECT_NE(lossy.find("<tr><td class=\"n hop\">2</td><td class=\"address\">*</td>"
                         "<td class=\"n sent\">10</td><td class=\"n loss\">100.0%</td>"),
              std::string::npos)
        << lossy;
    EXPECT_NE(lossy.find("<tr class=\"loss-begins\"><td class=\"n hop\">3</td>"
                         "<td class=\"address\">198.19.9.3</td><td class=\"n sent\">10</td>"
                         "<td class=\"n loss\">50.0%</td><td class=\"n rtt-avg\">5.0</td>"
                         "<td class=\"n rtt-best\">4</td><td class=\"n rtt-worst\">7</td>"
                         "<td class=\"remark\">丢包从此跳开始，并持续到目标。</td></tr>"),
              std::string::npos)
        << lossy;
    // Hop 4 loses as much as hop 3 but is not marked: only the hop where loss begins is.
    EXPECT_EQ(lossy.find("loss-begins\"><td class=\"n hop\">4"), std::string::npos);
    EXPECT_EQ(lossy.find("198.19.99.1"), std::string::npos);  // the older snapshot

    const std::string stale = section("198.18.8.4");
    ASSERT_FALSE(stale.empty());
    // The stale node gets a sentence instead of a table.
    EXPECT_NE(stale.find("该时间范围结束前 10 分钟内没有记录路由"), std::string::npos) << stale;
    EXPECT_EQ(stale.find("<table"), std::string::npos);

    const std::string limited = section("198.18.8.3");
    ASSERT_FALSE(limited.empty());
    // Loss at hop 2 that does not reach the target is not blamed; its row says so and no row is
    // marked.
    EXPECT_NE(limited.find(">到目标没有持续的丢包</p>"), std::string::npos) << limited;
    EXPECT_NE(limited.find("<td class=\"n loss\">50.0%</td><td class=\"n rtt-avg\">3.0</td>"
                           "<td class=\"n rtt-best\">2</td><td class=\"n rtt-worst\">5</td>"
                           "<td class=\"remark\">此跳的丢包没有延续到后面的各跳"),
              std::string::npos)
        << limited;
    EXPECT_EQ(limited.find("loss-begins\">"), std::string::npos);

    // The telecom node has a snapshot in the window yet gets no section.
    EXPECT_TRUE(section("198.18.2.1").empty());  // telecom rows get no route
    // Server sections in the nodes' order.
    EXPECT_LT(html.find("data-address=\"198.18.8.2"), html.find("data-address=\"198.18.8.4"));
}

// A record written before routes were kept has no routes view: the report is still written.
TEST_F(ReportTest, RecordWithoutRoutesView) {
    const std::string record = Path("record.sqlite3");
    const int64_t to = Ms("2026-12-10 21:00");
    {
        RecordFixture fx(record);
        fx.AddResult(to - 60'000, fx.AddHost("server", "198.18.8.2", "", "198.18.8.2"), 20);
    }
    {
        // Opened with plain SQLite to drop the routes view, leaving the results in place.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(record.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP VIEW routes", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ReportRequest request{record, to - 3'600'000, to, Path("r.html"), {}};
    ASSERT_EQ(WriteReport(request).status, ReportStatus::kWritten);  // a past span: no trace
    // The missing view is reported as no route recorded, not as an error.
    EXPECT_NE(Read(Path("r.html")).find("没有记录路由"), std::string::npos);
}
