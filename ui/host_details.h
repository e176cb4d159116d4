#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "measure/list_columns.h"

class ReportListView;

// The details of a host that its row's columns leave out, as its tooltip shows them: probes,
// answers, losses, lowest, highest and average round trip, last TTL, longest run of answers,
// then a line for each known figure of the column table that has one (jitter). `report`, when
// not empty, is a last line saying what a router reported about the host. `figures` must have
// statistics.
QString HostDetailsText(const HostFigures& figures, const QString& report = {});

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
