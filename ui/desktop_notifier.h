#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
//
// Everything D-Bus happens on a thread of its own: connecting to the bus and the call itself
// never hold up the window or measuring, even where the bus hangs. Where no bus or no service
// runs, the call fails there and Failed says why; nothing else happens.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // `icon` goes with every notification as its image; `iconName` names the installed icon.
    DesktopNotifier(QString appName, QString iconName, QImage icon, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    // Hands the notification to the bus thread and returns at once.
    void Notify(const QString& summary, const QString& body);

signals:
    // On the thread that made the notifier: the service took it and gave it this number.
    void Delivered(uint id);
    // No bus, no service, or the service answered with an error.
    void Failed(const QString& why);

private:
    QThread thread_;
    QObject* worker_;  // lives on thread_
};
