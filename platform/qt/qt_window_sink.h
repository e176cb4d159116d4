#pragma once
#include <QBasicTimer>
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/window_message.h"

namespace platform {

// The window end of posted messages: a message posted from any thread reaches the handler
// later on the thread that created the sink, one at a time, in post order. Messages wait in a
// queue of the sink's own. The first message after a quiet spell wakes the window with a Qt
// event; while messages keep coming, the window takes them every kDrainMs on a timer, and the
// posting threads wake nobody: at thousands of results a second that spares a wake-up (and a
// system call) per result. The sink registers itself as a window for as long as it lives.
class QtWindowSink : public QObject, public MessageSink {
public:
    using Handler = std::function<void(WindowMessage& message)>;
    static constexpr int kDrainMs = 10;

    explicit QtWindowSink(Handler handler, QObject* parent = nullptr);
    // Unregisters first, so that no post is still entering; the messages still pending are
    // then dropped together with their payloads.
    ~QtWindowSink() override;

    WindowHandle Handle() const { return handle_; }

    void Enqueue(WindowMessage message) override;
    // Hands every waiting message to the handler now.
    void DeliverPending();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Hands over at most `count` messages, one at a time: a nested event loop in a handler
    // goes on with the next one, so the order stays.
    void Deliver(size_t count);
    size_t Waiting();

    Handler handler_;
    WindowHandle handle_ = kNoWindow;
    QBasicTimer drain_;
    std::mutex mutex_;
    std::deque<WindowMessage> pending_;  // guarded by mutex_
    bool idle_ = true;  // guarded by mutex_; true: the next post must wake the window
};

}  // namespace platform
