/*
 * Turns the alert rule's findings into desktop notifications, tray state and AlertEvent records.
 * Measurement start and stop start and stop both the rule and a one-second timer. Each server
 * result goes to rule_.OnResult, and when it reports a change, or on each timer tick, the due
 * alerts from TakeDue pass through Tell. Tell words each alert, notifies unless paused, and hands
 * an event to sink_ and the Alerted signal. UpdateTray recomputes the tray state and tooltip after
 * each of these steps. The object also hides the watched window to the tray when it is minimized
 * during a measurement.
 */
#include "line_alerts.h"

#include <QAction>
#include <QDateTime>
#include <QEvent>
#include <QImage>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "alert_tray.h"
#include "desktop_notifier.h"
#include "hostlists/host_list.h"
#include "measure/number_text.h"
#include "measure/probe_stats.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

// The tooltip names this many bad nodes and counts the rest.
constexpr int kTipNodes = 8;

QString U(const std::string& s) { return QString::fromStdString(s); }

// One decimal place, for example "2.5%".
QString LossText(const AlertRule::Figures& f) { return U(FixedText(f.LossPercent(), 1)) + "%"; }

QString AverageText(const AlertRule::Figures& f) {
    // Without an average, the "none" text takes its place.
    if (!f.averageMs) return LoadResourceString(IDS_NONE);
    return LoadResourceString(IDS_MS).arg(U(IntegerText(*f.averageMs)));
}

// A description as the list has it after the address ("-node 1", " node 1"), without the
// separator in front.
QString CleanDescription(QString text) {
    // Skips leading spaces, ASCII hyphens and the fullwidth hyphen-minus (U+FF0D), so " -node 1"
    // becomes "node 1".
    int start = 0;
    while (start < text.size() && (text[start].isSpace() || text[start] == QLatin1Char('-') ||
                                   text[start] == QChar(0xFF0D))) {
        ++start;
    }
    return text.mid(start).trimmed();
}

}  // namespace

// The window is the QObject parent, so this object lives as long as the window. The tray icon
// exists only where the system offers a tray.
LineAlerts::LineAlerts(MeasurementControl& control, QWidget* window, AlertRule::Limits limits)
    : QObject(window),
      control_(control),
      window_(window),
      rule_(limits),
      notifier_(std::make_unique<DesktopNotifier>(LoadResourceString(IDS_ALERT_APP_NAME),
                                                  QStringLiteral("vorelin-speedtest"),
                                                  QImage(QStringLiteral(":/res/icon32.png")))),
      timer_(new QTimer(this)),
      pauseAction_(new QAction(LoadResourceString(IDS_PAUSE_ALERTS), this)) {
    pauseAction_->setObjectName(QStringLiteral("pauseAlerts"));
    pauseAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // Ctrl+M or the action toggles pausing; its text then switches between pause and resume.
    connect(pauseAction_, &QAction::triggered, this, [this] { SetPaused(!paused_); });
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &LineAlerts::CheckDue);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new AlertTray(this);
        connect(tray_, &AlertTray::Activated, this, &LineAlerts::RaiseWindow);
    }
    window_->installEventFilter(this);
    UpdateTray();
}

LineAlerts::~LineAlerts() = default;

void LineAlerts::SetPaused(bool paused) {
    // Pausing only silences the desktop notifications; Tell still records events and emits
    // Alerted.
    paused_ = paused;
    pauseAction_->setText(LoadResourceString(paused ? IDS_RESUME_ALERTS : IDS_PAUSE_ALERTS));
    UpdateTray();
}

QString LineAlerts::NodeName(platform::Ipv4Address address) const {
    const std::string dotted = address.ToString();
    QString description;
    // The description comes first and the dotted address second, separated by one space; without a
    // matching description, only the address is used.
    if (const HostList* list = control_.ServerList()) {
        if (auto match = FindDescription(*list, dotted)) {
            description = CleanDescription(U(DisplayText(match->bytes, match->encoding)));
        }
    }
    return description.isEmpty() ? U(dotted) : description + QLatin1Char(' ') + U(dotted);
}

QString LineAlerts::AlertText(const AlertRule::Alert& alert, int64_t sinceEpochMs) const {
    const QString node = NodeName(alert.address);
    const QString time =
        QDateTime::fromMSecsSinceEpoch(sinceEpochMs).toString(QStringLiteral("HH:mm"));
    const AlertRule::Figures& f = alert.figures;
    // A recovery is worded first; otherwise the text names both problems, latency alone, or loss
    // alone.
    if (alert.kind == AlertRule::Kind::Recovered) {
        return LoadResourceString(IDS_ALERT_RECOVERED).arg(node, time, LossText(f), AverageText(f));
    }
    const QString word = f.averageMs ? QString::fromUtf8(RateLatency(*f.averageMs)) : QString();
    if (alert.lossBad && alert.latencyBad) {
        return LoadResourceString(IDS_ALERT_BAD_BOTH)
            .arg(node, time, LossText(f), AverageText(f), word);
    }
    if (alert.latencyBad) {
        return LoadResourceString(IDS_ALERT_BAD_LATENCY).arg(node, time, AverageText(f), word);
    }
    return LoadResourceString(IDS_ALERT_BAD_LOSS).arg(node, time, LossText(f));
}

void LineAlerts::OnMeasurementStarted() {
    rule_.Start();
    timer_->start();
    UpdateTray();
}

void LineAlerts::OnMeasurementStopped() {
    rule_.Stop();
    timer_->stop();
    UpdateTray();
}

void LineAlerts::OnServerResult(platform::Ipv4Address address, const ProbeResult& result,
                                int64_t nowMs) {
    // When the rule reports no change, neither due alerts nor the tray are looked at.
    if (!rule_.OnResult(address, result.roundTripTime, nowMs)) return;
    for (const auto& alert : rule_.TakeDue(nowMs)) Tell(alert, nowMs);
    UpdateTray();
}

// Runs every second, so alerts that become due with time alone are told even between results.
void LineAlerts::CheckDue() {
    const int64_t now = control_.NowMs();
    for (const auto& alert : rule_.TakeDue(now)) Tell(alert, now);
    UpdateTray();
}

void LineAlerts::Tell(const AlertRule::Alert& alert, int64_t nowMs) {
    // The rule's times are monotonic; the user reads the wall clock.
    const int64_t wallNow = QDateTime::currentMSecsSinceEpoch();
    // The rule's monotonic start time is moved onto the wall clock by its age. For example, nowMs
    // 100,000 and sinceMs 40,000 give a start 60 s before wallNow.
    const int64_t since = wallNow - (nowMs - alert.sinceMs);
    const QString text = AlertText(alert, since);
    if (!paused_) {
        notifier_->Notify(
            LoadResourceString(alert.kind == AlertRule::Kind::Bad ? IDS_ALERT_BAD_TITLE
                                                                  : IDS_ALERT_RECOVERED_TITLE),
            text);
    }
    AlertEvent event;
    event.timeMs = wallNow;
    event.sinceMs = since;
    event.list = "server";
    event.address = alert.address.ToString();
    event.host = event.address;
    const QString name = NodeName(alert.address);
    // The description is NodeName with the trailing space and address cut off; when NodeName is
    // the bare address, it is empty.
    event.description = name.size() > U(event.address).size()
                            ? name.left(name.size() - U(event.address).size() - 1).toStdString()
                            : std::string();
    event.kind = alert.kind;
    event.text = text.toStdString();
    if (sink_) sink_->OnAlert(event);
    emit Alerted(event);
}

void LineAlerts::UpdateTray() {
    AlertTray::State state = AlertTray::State::Idle;
    QString tip = LoadResourceString(IDS_TRAY_IDLE);
    if (rule_.Measuring()) {
        const std::vector<platform::Ipv4Address> bad = rule_.BadNodes();
        if (bad.empty()) {
            state = AlertTray::State::Good;
            tip = LoadResourceString(IDS_TRAY_GOOD);
        } else {
            state = AlertTray::State::Bad;
            QStringList names;
            // The tooltip names at most kTipNodes nodes; when there are more, a line counts the
            // rest.
            for (size_t i = 0; i < bad.size() && i < kTipNodes; ++i) names << NodeName(bad[i]);
            if (bad.size() > kTipNodes) {
                names << LoadResourceString(IDS_TRAY_MORE).arg(bad.size() - kTipNodes);
            }
            tip = LoadResourceString(IDS_TRAY_BAD).arg(names.join(QLatin1Char('\n')));
        }
    }
    if (paused_) tip += LoadResourceString(IDS_TRAY_PAUSED);
    // The state and tooltip are kept even when there is no tray icon.
    trayState_ = static_cast<int>(state);
    trayToolTip_ = tip;
    if (tray_) tray_->Show(state, tip);
}

// The qualified call uses QWidget's own setVisible, not an override in the window's class.
void LineAlerts::HideToTray(QWidget* window) { window->QWidget::setVisible(false); }

void LineAlerts::RaiseWindow() {
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

bool LineAlerts::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WindowStateChange && tray_ &&
        rule_.Measuring() && window_->isMinimized()) {
        // Hiding waits for the event loop, after the state change is done, and only if the window
        // is still minimized by then.
        QTimer::singleShot(0, window_, [w = window_] {
            if (w->isMinimized()) HideToTray(w);
        });
    }
    // The event is never consumed; the window handles it as usual.
    return QObject::eventFilter(watched, event);
}
