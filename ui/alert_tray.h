#pragma once
#include <QIcon>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

// The tray icon: its colour says how the server nodes' lines are, its tooltip names the bad
// ones, a click asks for the window. Made only where the desktop has a tray.
class AlertTray : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Good, Bad };  // not measuring; measuring, all well; some bad

    // The program's icon with a disc in the state's colour (grey, green, red).
    static QIcon StateIcon(State state);

    explicit AlertTray(QObject* parent);
    ~AlertTray() override;

    void Show(State state, const QString& toolTip);
    State CurrentState() const { return state_; }
    QString ToolTip() const;
    QSystemTrayIcon* Icon() const { return icon_; }

signals:
    // Clicked (or activated from the keyboard): bring the window forward.
    void Activated();

private:
    QSystemTrayIcon* icon_;
    State state_ = State::Idle;
    bool shown_ = false;
};
