// Draws the program icon, a speed gauge on a tile, at 32x32 and 16x16 in the 16 standard
// colours plus transparency, and saves them as icon32.png and icon16.png in the folder given.
// Built on demand (target make_icon); the PNGs it writes are committed.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>
#include <QVector>
#include <cmath>
#include <numbers>

namespace {

const QVector<QRgb> kPalette = {
    qRgba(0, 0, 0, 0),  // transparent
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};

QImage Draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double s = size / 32.0;

    // Tile.
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(0, 0, 255));
    p.drawRoundedRect(QRectF(0, 0, size - 1, size - 1), 5 * s, 5 * s);

    // Dial bands: green, yellow, red, over the upper half circle.
    const QPointF centre(16 * s, 19 * s);
    const double r = 11 * s;
    const QRectF dial(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const double band = size >= 32 ? 4 : 2;
    auto arc = [&](QColor colour, int fromDeg, int spanDeg) {
        p.setPen(QPen(colour, band, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(dial, fromDeg * 16, spanDeg * 16);
    };
    arc(QColor(0, 255, 0), 120, 60);
    arc(QColor(255, 255, 0), 60, 60);
    arc(QColor(255, 0, 0), 0, 60);

    // Needle pointing into the yellow band, and its hub.
    const double angle = 55 * std::numbers::pi / 180;
    const QPointF tip(centre.x() + 0.8 * r * std::cos(angle),
                      centre.y() - 0.8 * r * std::sin(angle));
    p.setPen(QPen(Qt::white, size >= 32 ? 2 : 1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    const double hub = size >= 32 ? 2.5 : 1.5;
    p.drawEllipse(centre, hub, hub);

    // Scale bar below the dial.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8 * s, 25 * s, 16 * s, size >= 32 ? 2 : 1));
    p.end();

    return image.convertToFormat(QImage::Format_Indexed8, kPalette, Qt::ThresholdDither);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (int size : {32, 16}) {
        const QString path = QStringLiteral("%1/icon%2.png").arg(folder).arg(size);
        if (!Draw(size).save(path)) {
            QTextStream(stderr) << "make_icon: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
