#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "measure/probe_stats.h"

class ReportListView;

// The details of a host that its row's columns leave out, as its tooltip shows them: probes,
// answers, losses, lowest, highest and average round trip, last TTL, longest run of answers.
// `report`, when not empty, is a last line saying what a router reported about the host.
// `jitterMs`, when known, adds the jitter (mean absolute difference of consecutive round trips).
QString HostDetailsText(const ProbeStats& stats, const QString& report = {},
                        std::optional<double> jitterMs = std::nullopt);
// "1.5ms": a jitter as the details, copy and CSV show it.
QString JitterText(double jitterMs);

// Shows each row's details as its tooltip and keeps the text current while it is shown.
// `details` gives the text of a row of a list, or nothing for a row without details.
class HostDetailsTips : public QObject {
    Q_OBJECT

public:
    using Details = std::function<std::optional<QString>(const ReportListView* list, int row)>;
    // How often a shown tooltip is brought up to date.
    static constexpr int kRefreshMs = 250;

    HostDetailsTips(Details details, QObject* parent);
    void Watch(ReportListView* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Refresh();

    Details details_;
    QPointer<ReportListView> list_;  // the list and row whose tooltip is shown
    int row_ = -1;
    QPoint globalPos_;
    QString shown_;
    QTimer timer_;
};
