#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "measure/alert_rule.h"
#include "measure/alert_sink.h"
#include "measure/measurement_control.h"

class AlertTray;
class DesktopNotifier;
class QAction;
class QTimer;
class QWidget;

// Tells the user when a server node's line goes bad and when it is well again: a desktop
// notification, and the tray icon's colour and tooltip. Fed by the measurement control; the
// rule itself is AlertRule. Nothing here waits: notifications go out on a thread of their own.
//
// Where the desktop has a tray, minimising the window while measuring hides it to the tray,
// and a click on the tray icon brings it back; closing the window ends the program as before.
class LineAlerts : public QObject, public ServerNodeWatcher {
    Q_OBJECT

public:
    // `window` is the main window; `limits` are the rule's (fixed in the program).
    LineAlerts(MeasurementControl& control, QWidget* window,
               AlertRule::Limits limits = AlertRule::Limits{});
    ~LineAlerts() override;

    // Where every alert goes besides the notification (the measurement record); may be null.
    void SetSink(AlertSink* sink) { sink_ = sink; }

    // IDS_PAUSE_ALERTS / IDS_RESUME_ALERTS: while paused no notification is shown (for this session
    // only); the tray and the sink still hear of every alert.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // The context-menu entry that switches it (its text says what a click does).
    QAction* PauseAction() const { return pauseAction_; }

    // The node as a notification names it: "<description> <dotted address>".
    QString NodeName(platform::Ipv4Address address) const;
    // The notification text of an alert, with its time in the local clock.
    QString AlertText(const AlertRule::Alert& alert, int64_t sinceEpochMs) const;

    const AlertRule& Rule() const { return rule_; }
    DesktopNotifier& Notifier() const { return *notifier_; }
    // nullptr where the desktop has no tray.
    AlertTray* Tray() const { return tray_; }
    // What the tray shows (also without a tray): its state number and tooltip.
    int TrayState() const { return static_cast<int>(trayState_); }
    QString TrayToolTip() const { return trayToolTip_; }

    // Hides the window to the tray. The plain widget way: the dialog's own hiding would end
    // its modal run, and with it the program.
    static void HideToTray(QWidget* window);

    // Looks for alerts due now (the window's timer does it every second).
    void CheckDue();

    // ServerNodeWatcher
    void OnMeasurementStarted() override;
    void OnMeasurementStopped() override;
    void OnServerResult(platform::Ipv4Address address, const ProbeResult& result,
                        int64_t nowMs) override;

signals:
    // Every alert, after its notification was handed on (or held back while paused).
    void Alerted(const AlertEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tell(const AlertRule::Alert& alert, int64_t nowMs);
    void UpdateTray();
    void RaiseWindow();

    MeasurementControl& control_;
    QWidget* window_;
    AlertRule rule_;
    std::unique_ptr<DesktopNotifier> notifier_;
    AlertTray* tray_ = nullptr;
    QTimer* timer_;
    QAction* pauseAction_;
    AlertSink* sink_ = nullptr;
    bool paused_ = false;
    int trayState_ = 0;
    QString trayToolTip_;
};
