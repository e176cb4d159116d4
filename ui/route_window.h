#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "measure/route_trace.h"
#include "platform/ipv4_address.h"

class QCloseEvent;
class QLabel;
class QTableWidget;
class QTimer;
class RouteProber;
namespace platform {
class QtWindowSink;
}
namespace record {
class Recorder;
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
    RouteWindow(platform::Ipv4Address address, const QString& label, QWidget* parent,
                bool probe = true);
    ~RouteWindow() override;

    platform::Ipv4Address Address() const { return address_; }
    const RouteTrace& Trace() const { return trace_; }
    // Counts one hop's outcome and shows the new figures.
    void Record(const HopResult& result);
    QString SummaryText() const;
    QTableWidget* Table() const { return table_; }
    // Keeps what the window shows in the record: a snapshot every kRecordEveryMs and one when
    // it closes, under the host's list (0 server, 1 telecom, 2 netcom), text and description.
    // `recorder` must outlive the window's open life (the window's owner keeps it).
    void RecordTo(record::Recorder* recorder, int list, std::string host, std::string description);
    static constexpr int kRecordEveryMs = 10'000;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();
    void RecordSnapshot();

    const platform::Ipv4Address address_;
    RouteTrace trace_;
    QLabel* summary_;
    QTableWidget* table_;
    std::unique_ptr<platform::QtWindowSink> sink_;
    std::unique_ptr<RouteProber> prober_;  // after the sink: it stops before the sink goes
    record::Recorder* recorder_ = nullptr;
    int list_ = 0;
    std::string host_, description_;
    QTimer* recordTimer_ = nullptr;
};
