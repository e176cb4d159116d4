#include "platform/qt/qt_window_sink.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace platform {

namespace {

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(WindowMessage m) : QEvent(Kind()), message(std::move(m)) {}

    static QEvent::Type Kind() {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }

    WindowMessage message;  // its payload dies with the event if nobody takes it
};

}  // namespace

QtWindowSink::QtWindowSink(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    handle_ = RegisterWindow(this);
}

QtWindowSink::~QtWindowSink() {
    UnregisterWindow(handle_);
    QCoreApplication::removePostedEvents(this, MessageEvent::Kind());
}

void QtWindowSink::Enqueue(WindowMessage message) {
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message)));
}

bool QtWindowSink::event(QEvent* e) {
    if (e->type() != MessageEvent::Kind()) return QObject::event(e);
    if (handler_) handler_(static_cast<MessageEvent*>(e)->message);
    return true;
}

}  // namespace platform
