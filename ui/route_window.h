#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "measure/route_trace.h"

class QLabel;
class QTableWidget;
class RouteProber;
namespace platform {
class QtWindowSink;
}

// A window of its own with the route to one host: a line per hop, TTL 1 up to the hop where
// the host answers (at most 30), with the answering address, probes sent, loss, the last,
// average, best and worst round trip and the jitter; a hop that never answers reads "*". A
// line above says where loss begins that persists to the host; a hop whose loss does not
// continue says so in its tooltip. It probes every hop about once a second while it is open,
// whether the measurement runs or not, and stops when closed. Addresses only: no names are
// looked up. Esc closes it; it deletes itself when closed.
class RouteWindow : public QWidget {
    Q_OBJECT

public:
    enum Column { kHop, kAddress, kSent, kLoss, kLast, kAverage, kBest, kWorst, kJitter };
    static constexpr int kColumns = 9;

    // `probe` false: no prober (tests feed results through Record).
    RouteWindow(uint32_t address, const QString& label, QWidget* parent, bool probe = true);
    ~RouteWindow() override;

    uint32_t Address() const { return address_; }
    const RouteTrace& Trace() const { return trace_; }
    // Counts one hop's outcome and shows the new figures.
    void Record(const HopResult& result);
    QString SummaryText() const;
    QTableWidget* Table() const { return table_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Refresh();

    const uint32_t address_;
    RouteTrace trace_;
    QLabel* summary_;
    QTableWidget* table_;
    std::unique_ptr<platform::QtWindowSink> sink_;
    std::unique_ptr<RouteProber> prober_;  // after the sink: it stops before the sink goes
};
