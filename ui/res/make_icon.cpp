// Draws the program icon, a speed gauge on a tile, from one drawing in every form the program
// and its package need:
//   RES/icon32.png, RES/icon16.png       the window icon, in the 16 standard colours plus
//                                         transparency (the resource the window loads)
//   THEME/<n>x<n>/apps/NAME.png            the desktop icon at 16 to 256 px, in full colour
//   THEME/scalable/apps/NAME.svg           the same drawing as a vector picture
// usage: make_icon RES THEME NAME
// Built on demand (target icons, which needs Qt's SVG module); the files it writes are committed.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QSvgGenerator>
#include <QTextStream>
#include <QVector>
#include <algorithm>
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

// The drawing, on a square of `size` pixels. Laid out on a 32-unit grid; strokes scale with
// the size, but never below one pixel, so the 16 px picture stays crisp.
void Paint(QPainter& p, int size) {
    const double s = size / 32.0;
    auto stroke = [s](double units, double least) { return std::max(units * s, least); };

    // Tile.
    p.setPen(QPen(QColor(0, 0, 128), stroke(1, 1)));
    p.setBrush(QColor(0, 0, 255));
    const double edge = stroke(1, 1);
    p.drawRoundedRect(QRectF(edge / 2, edge / 2, size - edge, size - edge), 5 * s, 5 * s);

    // Dial bands: green, yellow, red, over the upper half circle.
    const QPointF centre(16 * s, 19 * s);
    const double r = 11 * s;
    const QRectF dial(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const double band = stroke(4, 2);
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
    p.setPen(QPen(Qt::white, stroke(2, 1), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    const double hub = stroke(2.5, 1.5);
    p.drawEllipse(centre, hub, hub);

    // Scale bar below the dial.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8 * s, 25 * s, 16 * s, stroke(2, 1)));
}

QImage Render(int size, bool smooth) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    Paint(p, size);
    p.end();
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path)) return true;
    QTextStream(stderr) << "make_icon: cannot write " << path << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        QTextStream(stderr) << "usage: make_icon RES THEME NAME\n";
        return 2;
    }
    const QString res = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    for (int size : {32, 16}) {
        const QImage indexed =
            Render(size, false)
                .convertToFormat(QImage::Format_Indexed8, kPalette, Qt::ThresholdDither);
        if (!Save(indexed, QStringLiteral("%1/icon%2.png").arg(res).arg(size))) return 1;
    }
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(theme).arg(size).arg(name);
        // Smoothing blurs the small pictures; they are drawn on whole pixels, as the window icon.
        if (!Save(Render(size, size > 32), path)) return 1;
    }

    const QString svg = QStringLiteral("%1/scalable/apps/%2.svg").arg(theme, name);
    QDir().mkpath(QFileInfo(svg).absolutePath());
    QSvgGenerator generator;
    generator.setFileName(svg);
    generator.setSize(QSize(256, 256));
    generator.setViewBox(QRect(0, 0, 256, 256));
    generator.setTitle(name);
    QPainter p;
    if (!p.begin(&generator)) {
        QTextStream(stderr) << "make_icon: cannot write " << svg << "\n";
        return 1;
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    Paint(p, 256);
    p.end();
    return 0;
}
