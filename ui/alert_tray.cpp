/*
 * Draws the tray icon for each alert state and keeps one QSystemTrayIcon up to date. StateIcon
 * asks Draw for 16, 32 and 64 pixel pixmaps, each the program's icon with a white-ringed disc in
 * the state's colour. Show swaps the icon only when it is first shown or the state changes, sets
 * the tooltip only when it differs, and shows the tray icon once.
 */
#include "alert_tray.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// Idle, and any value not named in the switch, falls through to grey.
QColor ColourOf(AlertTray::State state) {
    switch (state) {
        case AlertTray::State::Good:
            return QColor(0x2e, 0xa0, 0x43);
        case AlertTray::State::Bad:
            return QColor(0xd9, 0x25, 0x25);
        case AlertTray::State::Idle:
            break;
    }
    return QColor(0x8a, 0x8a, 0x8a);
}

QPixmap Draw(AlertTray::State state, int size, const QString& file) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPixmap base(file);
    if (state == AlertTray::State::Idle) {
        // Not measuring: the program's icon faded, so the disc carries the state.
        p.setOpacity(0.55);
    }
    p.drawPixmap(QRect(0, 0, size, size), base);
    p.setOpacity(1.0);
    // A disc in the lower right quarter, ringed in white to stand out on any panel.
    const qreal d = size * 0.56;
    const QRectF disc(size - d - 0.5, size - d - 0.5, d, d);
    p.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
    p.setBrush(ColourOf(state));
    p.drawEllipse(disc);
    return pixmap;
}

}  // namespace

QIcon AlertTray::StateIcon(State state) {
    QIcon icon;
    icon.addPixmap(Draw(state, 16, QStringLiteral(":/res/icon16.png")));
    icon.addPixmap(Draw(state, 32, QStringLiteral(":/res/icon32.png")));
    // No 64-pixel file is used; the 32-pixel image is scaled up into it.
    icon.addPixmap(Draw(state, 64, QStringLiteral(":/res/icon32.png")));
    return icon;
}

AlertTray::AlertTray(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    icon_->setObjectName(QStringLiteral("alertTray"));
    // Only a click or double click emits Activated; a context or middle click does not.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit Activated();
    });
}

AlertTray::~AlertTray() = default;

void AlertTray::Show(State state, const QString& toolTip) {
    // Painting three pixmaps is skipped when the state is unchanged.
    if (!shown_ || state != state_) icon_->setIcon(StateIcon(state));
    if (icon_->toolTip() != toolTip) icon_->setToolTip(toolTip);
    state_ = state;
    if (!shown_) {
        icon_->show();
        shown_ = true;
    }
}

QString AlertTray::ToolTip() const { return icon_->toolTip(); }
