/*
 * Sends freedesktop notifications from a worker that lives on a thread of its own. The constructor
 * moves a NotifyWorker onto thread_, relays its Delivered and Failed signals, and starts the
 * thread. Notify queues a Send call to that worker. Send gets the session bus there, builds the
 * Notify call with its hints, and waits for the answer through a watcher. The answer becomes
 * Delivered with the server's id, or Failed. Stopping the thread deletes the worker.
 */
#include "desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// A service that takes longer has not noticed us; the notification is dropped.
constexpr int kCallTimeoutMs = 10'000;

// The "image-data" hint: (iiibiiay) width, height, row stride, alpha, bits per sample,
// channels, RGBA bytes.
QDBusArgument ImageData(const QImage& image) {
    // Bytes in RGBA8888 come in R, G, B, A order, matching the 8 bits and 4 channels declared
    // below. The stride is passed separately because rows can be padded.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument arg;
    arg.beginStructure();
    // The order of these values must follow the (iiibiiay) signature.
    arg << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
        << QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                      static_cast<int>(rgba.sizeInBytes()));
    arg.endStructure();
    return arg;
}

class NotifyWorker : public QObject {
    Q_OBJECT

public:
    NotifyWorker(QString appName, QString iconName, QImage icon)
        : appName_(std::move(appName)), iconName_(std::move(iconName)), icon_(std::move(icon)) {}

public slots:
    void Send(const QString& summary, const QString& body) {
        // Connected on first use, here on the bus thread.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            emit Failed(bus.lastError().isValid() ? bus.lastError().message()
                                                  : QStringLiteral("no session bus"));
            return;
        }
        QVariantMap hints;
        if (!icon_.isNull())
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(icon_)));
        hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.vorelin.speedtest"));
        hints.insert(QStringLiteral("category"), QStringLiteral("network"));
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                           QLatin1String(kInterface), QStringLiteral("Notify"));
        // The arguments follow Notify's signature: replaces id 0 asks for a new notification, the
        // empty list means no actions, and -1 leaves the expiry to the server.
        call << appName_ << uint(0) << iconName_ << summary << body << QStringList{} << hints
             << int(-1);
        // The watcher is parented to the worker, so its finished signal is handled on the bus
        // thread.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    // The uint is the id the server gave the notification.
                    QDBusPendingReply<uint> reply = *w;
                    if (reply.isError()) {
                        emit Failed(reply.error().name() + QLatin1String(": ") +
                                    reply.error().message());
                    } else {
                        emit Delivered(reply.value());
                    }
                    w->deleteLater();
                });
    }

signals:
    void Delivered(uint id);
    void Failed(const QString& why);

private:
    QString appName_, iconName_;
    QImage icon_;
};

}  // namespace

DesktopNotifier::DesktopNotifier(QString appName, QString iconName, QImage icon, QObject* parent)
    : QObject(parent) {
    auto* worker = new NotifyWorker(std::move(appName), std::move(iconName), std::move(icon));
    worker->moveToThread(&thread_);
    // The worker is deleted on its own thread once that thread's event loop ends.
    connect(&thread_, &QThread::finished, worker, &QObject::deleteLater);
    connect(worker, &NotifyWorker::Delivered, this, &DesktopNotifier::Delivered);
    connect(worker, &NotifyWorker::Failed, this, &DesktopNotifier::Failed);
    worker_ = worker;
    thread_.setObjectName(QStringLiteral("notifications"));
    thread_.start();
}

// A bus that hangs can keep the thread in its connection attempt; the process does not wait
// for it beyond a moment when the window goes.
DesktopNotifier::~DesktopNotifier() {
    thread_.quit();
    // If the loop has not ended within 2 s, the thread is terminated. It is then waited for, so
    // the QThread is never destroyed while it still runs.
    if (!thread_.wait(2000)) thread_.terminate(), thread_.wait();
}

void DesktopNotifier::Notify(const QString& summary, const QString& body) {
    // Send is found by name through the meta-object. The queued call copies both strings and runs
    // them on thread_.
    QMetaObject::invokeMethod(worker_, "Send", Qt::QueuedConnection, Q_ARG(QString, summary),
                              Q_ARG(QString, body));
}

#include "desktop_notifier.moc"
