// Redrawing a week of one host's one-second samples in the history plot (as the 7-day range
// shows it), offscreen. Prints the time per redraw: setting the samples and painting.
//   history_redraw_bench [--frames N] [--days D]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <vector>

#include "latency_plot.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 50, days = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--days")) days = std::atoi(argv[i + 1]);
    }
    const int64_t t0 = 1'797'120'000'000;
    std::vector<LatencyHistory::Sample> samples;
    int64_t t = t0;
    for (uint32_t i = 0; t < t0 + days * 86'400'000LL; ++i) {
        const uint32_t h = i * 2654435761u;
        const int rtt =
            h % 50 == 0 ? -1 : 30 + static_cast<int>((h >> 8) % 40) + (h % 9973 == 0 ? 800 : 0);
        samples.push_back({t, rtt});
        t += 1000 + (rtt < 0 ? 5000 : rtt);
    }
    LatencyPlot plot;
    plot.resize(560, 280);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    qint64 worst = 0, total = 0;
    for (int f = 0; f < frames; ++f) {
        timer.start();
        plot.SetSamples(samples, t0, t);
        QPainter painter(&image);
        plot.render(&painter);
        painter.end();
        const qint64 ns = timer.nsecsElapsed();
        total += ns;
        worst = std::max(worst, ns);
    }
    std::printf(
        "history redraw days=%d samples=%zu width=%d frames=%d mean_ms=%.2f worst_ms=%.2f\n", days,
        samples.size(), plot.width(), frames, total / 1e6 / frames, worst / 1e6);
    return 0;
}
