#include "latency_history_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "latency_plot.h"
#include "measure/measurement_control.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

QString Ms(int64_t ms) { return LoadResourceString(IDS_MS).arg(ms); }

}  // namespace

LatencyHistoryWindow::LatencyHistoryWindow(const MeasurementControl& control, uint32_t address,
                                           const QString& label, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(control), address_(address) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LoadResourceString(IDS_HISTORY_TITLE).arg(label));
    plot_ = new LatencyPlot(this);
    figures_ = new QLabel(this);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->setMinimumWidth(
        figures_->fontMetrics().horizontalAdvance(QStringLiteral("最高：10000ms")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(plot_, 1);
    layout->addWidget(figures_);
    resize(640, 280);

    connect(&timer_, &QTimer::timeout, this, &LatencyHistoryWindow::Refresh);
    timer_.start(kRefreshMs);
    Refresh();
}

const std::vector<LatencyHistory::Sample>& LatencyHistoryWindow::Samples() const {
    return plot_->Samples();
}

QString LatencyHistoryWindow::FiguresText() const { return figures_->text(); }

void LatencyHistoryWindow::Refresh() {
    const LatencyHistory& history = control_.History();
    // While measuring, the axis ends now; after Stop, where the measurement ended.
    const int64_t endMs = std::max<int64_t>(
        0, history.SinceStart(control_.Running() ? control_.NowMs() : control_.StoppedAtMs()));
    const uint64_t count = history.AppendedCount(address_);
    if (count == shownCount_ && endMs == shownEndMs_) return;
    shownCount_ = count;
    shownEndMs_ = endMs;

    history.Read(address_, samples_);
    const int64_t toMs = std::max(endMs, samples_.empty() ? 0 : samples_.back().timeMs);
    const int64_t fromMs = std::max<int64_t>(0, toMs - LatencyHistory::kSpanMs);
    plot_->SetSamples(samples_, fromMs, std::max(toMs, fromMs + kShortestSpanMs));

    int lowest = -1, highest = -1, losses = 0, shown = 0;
    int64_t sum = 0;
    for (const auto& s : samples_) {
        if (s.timeMs < fromMs) continue;
        ++shown;
        if (s.roundTrip < 0) {
            ++losses;
            continue;
        }
        lowest = lowest < 0 ? s.roundTrip : std::min(lowest, s.roundTrip);
        highest = std::max(highest, s.roundTrip);
        sum += s.roundTrip;
    }
    const int answered = shown - losses;
    const QString none = LoadResourceString(IDS_NONE);
    QString text =
        LoadResourceString(IDS_HISTORY_FIGURES)
            .arg(lowest < 0 ? none : Ms(lowest), answered == 0 ? none : Ms(sum / answered),
                 highest < 0 ? none : Ms(highest), QString::number(losses), QString::number(shown));
    if (!control_.Running())
        text += QLatin1String("\n\n") + LoadResourceString(IDS_HISTORY_STOPPED);
    figures_->setText(text);
}

void LatencyHistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
