/*
 * Queues messages posted from any thread and hands them to the handler on the sink's thread.
 * Enqueue posts a Qt event only while idle_ is set. event delivers what is waiting and starts the
 * drain timer, and timerEvent keeps delivering until a tick finds the queue empty, then sets idle_
 * and stops the timer. mutex_ guards pending_ and idle_ on both sides.
 */
#include "platform/qt/qt_window_sink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <utility>

namespace platform {

namespace {

QEvent::Type ArrivedKind() {
    // The type is registered once and reused, so every sink shares one event type.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

}  // namespace

QtWindowSink::QtWindowSink(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    handle_ = RegisterWindow(this);
}

QtWindowSink::~QtWindowSink() {
    UnregisterWindow(handle_);
    // Also drops any wake-up event still queued for this object.
    QCoreApplication::removePostedEvents(this, ArrivedKind());
}

void QtWindowSink::Enqueue(WindowMessage message) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(message));
        // Only the post that finds idle_ set clears it and sends an event, so a burst costs one
        // event.
        wake = std::exchange(idle_, false);
    }
    if (wake) QCoreApplication::postEvent(this, new QEvent(ArrivedKind()));
}

void QtWindowSink::DeliverPending() { Deliver(Waiting()); }

size_t QtWindowSink::Waiting() {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void QtWindowSink::Deliver(size_t count) {
    for (; count > 0; --count) {
        // Each message is taken out under the lock and handled outside it, so posting threads
        // never wait on the handler.
        WindowMessage message{0, 0, NoPayload()};
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            message = std::move(pending_.front());
            pending_.pop_front();
        }
        if (handler_) handler_(message);
    }
}

bool QtWindowSink::event(QEvent* e) {
    if (e->type() != ArrivedKind()) return QObject::event(e);
    // Only what waits now; later arrivals go with the timer, so that input and painting are
    // not held off by a steady stream.
    Deliver(Waiting());
    if (!drain_.isActive()) drain_.start(kDrainMs, this);
    return true;
}

void QtWindowSink::timerEvent(QTimerEvent* e) {
    if (e->timerId() != drain_.timerId()) {
        QObject::timerEvent(e);
        return;
    }
    const size_t waiting = Waiting();
    if (waiting > 0) {
        Deliver(waiting);
        return;
    }
    // A quiet spell: the next post wakes the window again.
    {
        std::lock_guard lock(mutex_);
        // Checked again under the lock: a post landing after Waiting saw idle_ false and sent no
        // event, so setting idle_ now would strand that message.
        if (!pending_.empty()) return;
        idle_ = true;
    }
    drain_.stop();
}

}  // namespace platform
