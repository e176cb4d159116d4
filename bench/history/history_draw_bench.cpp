// Which way of drawing serves a live latency line of 600 points better: QPainter on a plain
// widget, or Qt Charts (a QChartView with a line and a scatter series). Each frame, as the
// history window does when a result arrives, drops the oldest point, appends a new one (one
// in ten a loss, marked on the time axis), moves the axes and repaints the shown window at
// once. Prints the window thread's CPU time per frame and the process's peak memory.
//
//   history_draw_bench [--frames N] [--points N] [--kind painter|charts|both]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QValueAxis>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "latency_plot.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A round trip around 80 ms with some wander; every tenth probe lost (-1).
int32_t RoundTrip(long i) {
    if (i % 10 == 9) return -1;
    return static_cast<int32_t>(80 + (i * 37) % 41 - 20 + ((i / 50) % 3) * 15);
}

constexpr QSize kSize(520, 260);

struct Result {
    double cpuPerFrameUs;
    double wallPerFrameUs;
};

Result RunPainter(int frames, int points) {
    LatencyPlot plot;
    plot.resize(kSize);
    plot.show();
    std::vector<LatencyHistory::Sample> samples;
    long next = 0;
    for (; next < points; ++next) samples.push_back({next * 1000, RoundTrip(next)});
    plot.SetSamples(samples, samples.front().timeMs, samples.back().timeMs);
    QApplication::processEvents();

    const double cpu0 = ThreadCpuSeconds(), wall0 = WallSeconds();
    for (int f = 0; f < frames; ++f, ++next) {
        samples.erase(samples.begin());
        samples.push_back({next * 1000, RoundTrip(next)});
        plot.SetSamples(samples, samples.front().timeMs, samples.back().timeMs);
        plot.repaint();
    }
    const double cpu = ThreadCpuSeconds() - cpu0, wall = WallSeconds() - wall0;
    return {cpu / frames * 1e6, wall / frames * 1e6};
}

Result RunCharts(int frames, int points) {
    auto* line = new QLineSeries;
    // The same pen as the painter's line, so both draw the same thing.
    QPen pen(QColor(0x1f, 0x4e, 0x9c), 1.0);
    pen.setCosmetic(true);
    line->setPen(pen);
    auto* losses = new QScatterSeries;
    losses->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    losses->setMarkerSize(6);
    auto* chart = new QChart;
    chart->addSeries(line);
    chart->addSeries(losses);
    chart->legend()->hide();
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (auto* s : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(losses)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing, false);  // as the painter draws it
    view.resize(kSize);
    view.show();

    QList<QPointF> linePoints, lossPoints;
    long next = 0;
    auto rebuild = [&](long first) {
        linePoints.clear();
        lossPoints.clear();
        int highest = 1;
        for (long i = first; i < first + points; ++i) {
            const int32_t rtt = RoundTrip(i);
            if (rtt < 0) {
                lossPoints.append(QPointF(i, 0));
            } else {
                linePoints.append(QPointF(i, rtt));
                highest = std::max(highest, rtt);
            }
        }
        line->replace(linePoints);
        losses->replace(lossPoints);
        x->setRange(static_cast<double>(first), static_cast<double>(first + points - 1));
        y->setRange(0, highest * 1.1);
    };
    rebuild(next);
    QApplication::processEvents();

    const double cpu0 = ThreadCpuSeconds(), wall0 = WallSeconds();
    for (int f = 0; f < frames; ++f) {
        rebuild(++next);
        view.repaint();
    }
    const double cpu = ThreadCpuSeconds() - cpu0, wall = WallSeconds() - wall0;
    return {cpu / frames * 1e6, wall / frames * 1e6};
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: history_draw_bench [--frames N] [--points N] [--kind painter|charts|both]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 600, points = 600;
    std::string kind = "both";
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage();
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--frames") {
            frames = std::atoi(value.c_str());
        } else if (key == "--points") {
            points = std::atoi(value.c_str());
        } else if (key == "--kind" &&
                   (value == "painter" || value == "charts" || value == "both")) {
            kind = value;
        } else {
            return Usage();
        }
    }
    if (frames < 1 || frames > 100000 || points < 2 || points > 100000) return Usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const long rss0 = PeakRssKb();
    const struct {
        const char* name;
        Result (*run)(int, int);
    } ways[] = {{"painter", RunPainter}, {"charts", RunCharts}};
    for (const auto& way : ways) {
        if (kind != "both" && kind != way.name) continue;
        const Result r = way.run(frames, points);
        std::printf(
            "draw kind=%s points=%d frames=%d cpu_us_per_frame=%.1f wall_us_per_frame=%.1f "
            "peak_rss_kb=%ld (start %ld)\n",
            way.name, points, frames, r.cpuPerFrameUs, r.wallPerFrameUs, PeakRssKb(), rss0);
    }
    return 0;
}
