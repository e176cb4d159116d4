#pragma once
#include <QObject>
#include <functional>

#include "platform/window_message.h"

namespace platform {

// The window end of posted messages: a message posted from any thread becomes a Qt event for
// this object and reaches the handler later on the thread that created the sink, one at a
// time, in post order. The sink registers itself as a window for as long as it lives.
class QtWindowSink : public QObject, public MessageSink {
public:
    using Handler = std::function<void(WindowMessage& message)>;

    explicit QtWindowSink(Handler handler, QObject* parent = nullptr);
    // Unregisters first, so that no post is still entering; the events still pending are
    // then dropped together with their payloads.
    ~QtWindowSink() override;

    WindowHandle Handle() const { return handle_; }

    void Enqueue(WindowMessage message) override;

protected:
    bool event(QEvent* event) override;

private:
    Handler handler_;
    WindowHandle handle_ = kNoWindow;
};

}  // namespace platform
