/*
 * Checks that messages posted with PostMessageToWindow, from any thread, reach the QtWindowSink
 * handler on the application thread, in post order for each sender. It also checks that every
 * payload is freed, whether it is handled, taken by the handler, still pending when the sink dies,
 * or refused afterwards. A live-object count on the test payload makes a leak or an extra
 * destruction show up as a nonzero count at the end of each test.
 */
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/qt/qt_window_sink.h"

namespace {

// Atomic because records are built on sender threads and destroyed on the application thread.
std::atomic<int> liveRecords{0};

// A payload that counts how many of its kind are alive.
struct Record {
    int sender;
    int sequence;
    Record(int s, int q) : sender(s), sequence(q) { ++liveRecords; }
    ~Record() { --liveRecords; }
};

// Wraps the record in a Payload that owns it; posting hands that ownership on.
platform::Payload MakeRecord(int sender, int sequence) {
    return platform::MakePayload(std::make_unique<Record>(sender, sequence));
}

}  // namespace

class WindowSinkTest : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init before each test slot, so a leak in one test cannot fail the next.
    void init() { liveRecords = 0; }

    // Only the order within one sender is checked; how the four senders' 500 posts interleave is
    // left open.
    void deliversOnTheOwnThreadInPostOrderPerSender() {
        constexpr int kSenders = 4;
        constexpr int kPerSender = 500;
        // Written only in the handler, which the test expects on the application thread, so it has
        // no lock.
        std::map<int, std::vector<int>> seen;
        bool wrongThread = false;
        platform::QtWindowSink sink([&](platform::WindowMessage& m) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                wrongThread = true;
            const Record* r = m.payload.Get<Record>();
            QVERIFY(r);
            QCOMPARE(m.id, platform::MessageId(1025));
            QCOMPARE(m.wparam, uint32_t(r->sender));
            seen[r->sender].push_back(r->sequence);
        });
        const platform::WindowHandle window = sink.Handle();
        QVERIFY(window != platform::kNoWindow);

        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s) {
            senders.emplace_back([=] {
                for (int q = 0; q < kPerSender; ++q) {
                    platform::PostMessageToWindow(window, 1025, uint32_t(s), MakeRecord(s, q));
                }
            });
        }
        for (auto& t : senders) t.join();
        // The slot has not yet returned to the event loop, so nothing should be delivered;
        // QTRY_COMPARE then spins the loop until the value matches or time runs out.
        QVERIFY(seen.empty());  // nothing is handled on the posting threads
        QTRY_COMPARE(int(seen.size()), kSenders);
        for (int s = 0; s < kSenders; ++s) {
            QTRY_COMPARE(int(seen[s].size()), kPerSender);
            for (int q = 0; q < kPerSender; ++q) QCOMPARE(seen[s][q], q);
        }
        QVERIFY(!wrongThread);
        QCOMPARE(liveRecords.load(), 0);  // each payload freed after its handler
    }

    // A handler that opens a nested event loop (a message box does) must not let the messages
    // queued behind its own overtake each other, nor lose any.
    void nestedEventLoopKeepsThePostOrder() {
        std::vector<int> seen;
        int depth = 0;
        // The handler is built before the sink exists, so it reaches the sink through this
        // pointer, which is set before the first post.
        platform::QtWindowSink* self = nullptr;
        platform::QtWindowSink sink([&](platform::WindowMessage& m) {
            const int sequence = m.payload.Get<Record>()->sequence;
            seen.push_back(sequence);
            // The depth guard stops a nested handler from nesting again. The 55 below is the 50
            // posts plus one extra for each of 0, 10, 20, 30 and 40, so the test expects each of
            // those five to be handled at depth zero.
            if (sequence < 1000 && sequence % 10 == 0 && depth == 0) {
                ++depth;
                // More arrive while this handler waits in its own loop.
                platform::PostMessageToWindow(self->Handle(), 1025, 0,
                                              MakeRecord(0, 1000 + sequence));
                QCoreApplication::processEvents();
                --depth;
            }
        });
        self = &sink;
        for (int q = 0; q < 50; ++q) {
            QVERIFY(platform::PostMessageToWindow(sink.Handle(), 1025, 0, MakeRecord(0, q)));
        }
        // Extras numbered 1000 and up may land anywhere; only the fifty plain ones must keep their
        // order.
        QTRY_COMPARE(int(seen.size()), 55);
        std::vector<int> plain;
        for (int q : seen) {
            if (q < 1000) plain.push_back(q);
        }
        QCOMPARE(int(plain.size()), 50);
        for (int q = 0; q < 50; ++q) QCOMPARE(plain[q], q);
        QCOMPARE(liveRecords.load(), 0);
    }

    void handlerMayKeepThePayload() {
        std::unique_ptr<Record> kept;
        // Take moves the record out of the payload, so the sink's cleanup after the handler must
        // leave it alive; the count stays 1 until kept is reset.
        platform::QtWindowSink sink(
            [&](platform::WindowMessage& m) { kept = m.payload.Take<Record>(); });
        QVERIFY(platform::PostMessageToWindow(sink.Handle(), 7, 0, MakeRecord(1, 2)));
        QTRY_VERIFY(kept != nullptr);
        QCOMPARE(kept->sequence, 2);
        QCOMPARE(liveRecords.load(), 1);
        kept.reset();
        QCOMPARE(liveRecords.load(), 0);
    }

    // Ten records still pending when the sink is destroyed must be freed by its destructor and
    // never reach the handler, even once events are processed.
    void pendingMessagesDieWithTheSink() {
        int handled = 0;
        platform::WindowHandle window;
        {
            platform::QtWindowSink sink([&](platform::WindowMessage&) { ++handled; });
            window = sink.Handle();
            for (int i = 0; i < 10; ++i) {
                QVERIFY(platform::PostMessageToWindow(window, 1026, 0, MakeRecord(0, i)));
            }
            QCOMPARE(liveRecords.load(), 10);
        }
        QCOMPARE(liveRecords.load(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(handled, 0);
        // The window is gone: a late post fails and its record is freed all the same.
        QVERIFY(!platform::PostMessageToWindow(window, 1026, 0, MakeRecord(0, 99)));
        QCOMPARE(liveRecords.load(), 0);
    }

    void postsRacingTheSinksEndLeakNothing() {
        for (int round = 0; round < 20; ++round) {
            std::atomic<bool> go{false};
            std::atomic<int> refused{0};
            auto sink = std::make_unique<platform::QtWindowSink>([](platform::WindowMessage&) {});
            const platform::WindowHandle window = sink->Handle();
            std::thread poster([&] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    if (!platform::PostMessageToWindow(window, 1027, 0, MakeRecord(0, i)))
                        ++refused;
                }
            });
            go = true;
            // Waits 0, 50, 100, 150 or 200 microseconds depending on the round, so the reset lands
            // at different points among the 200 posts.
            QThread::usleep(50 * (round % 5));
            sink.reset();
            poster.join();
            // Drains events queued before the reset, so the count is left with only the records
            // that nothing will free.
            QCoreApplication::processEvents();
            QCOMPARE(liveRecords.load(), 0);
        }
    }
};

QTEST_MAIN(WindowSinkTest)
#include "window_sink_test.moc"
