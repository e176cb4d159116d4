#pragma once
// A private session bus for a test: its own dbus-daemon (no service started on demand), and
// optionally the tests' notification service (notification_recorder.py) recording every call.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

class PrivateBus {
public:
    ~PrivateBus() {
        StopRecorder();
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }

    // Starts the bus and makes it the process's session bus (before Qt first connects).
    bool Start(QString* why) {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=" ALERT_TESTS_DIR "/private_bus.conf"),
                              QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        daemon_.start();
        if (!daemon_.waitForStarted(10'000)) return Fail(why, "dbus-daemon did not start");
        QByteArray line;
        QDeadlineTimer deadline(20'000);
        while (!line.contains('\n') && !deadline.hasExpired()) {
            daemon_.waitForReadyRead(200);
            line += daemon_.readAllStandardOutput();
        }
        address_ = QString::fromUtf8(line).trimmed();
        if (address_.isEmpty()) return Fail(why, "dbus-daemon gave no address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        return true;
    }

    // Starts the recording notification service and waits until it owns its name.
    // With `tray` it is also the desktop's tray host.
    bool StartRecorder(QString* why, bool tray = false) {
        if (!dir_.isValid()) return Fail(why, "no temporary folder");
        recorder_.setProgram(QStringLiteral("/usr/bin/python3"));  // Debian's, with python3-dbus
        QStringList args{QStringLiteral(ALERT_TESTS_DIR "/notification_recorder.py"), CallsFile()};
        if (tray) args << QStringLiteral("--tray");
        recorder_.setArguments(args);
        recorder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        recorder_.start();
        QByteArray out;
        QDeadlineTimer deadline(30'000);
        while (!out.contains("ready") && !deadline.hasExpired() &&
               recorder_.state() != QProcess::NotRunning) {
            recorder_.waitForReadyRead(200);
            out += recorder_.readAllStandardOutput();
        }
        return out.contains("ready") || Fail(why, "the notification service did not start");
    }

    void StopRecorder() {
        if (recorder_.state() == QProcess::NotRunning) return;
        recorder_.terminate();
        if (!recorder_.waitForFinished(5000)) {
            recorder_.kill();
            recorder_.waitForFinished(5000);
        }
    }

    QString CallsFile() const { return dir_.filePath(QStringLiteral("calls.jsonl")); }

    // Every Notify call the service got, in order, and every tray item that registered.
    QList<QJsonObject> Calls() const {
        QList<QJsonObject> calls;
        QFile file(CallsFile());
        if (!file.open(QIODevice::ReadOnly)) return calls;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty()) calls << QJsonDocument::fromJson(line).object();
        }
        return calls;
    }

    QString Address() const { return address_; }

private:
    static bool Fail(QString* why, const char* text) {
        if (why) *why = QString::fromUtf8(text);
        return false;
    }

    QProcess daemon_, recorder_;
    QTemporaryDir dir_;
    QString address_;
};
