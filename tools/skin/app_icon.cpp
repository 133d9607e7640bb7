// Draws the application icon from the shape the window's own icon uses.
#include "skin/app_icon.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include "engine/program_icon_shape.h"

namespace plindar {

namespace {

// The SVG's user units: the largest PNG, so coordinates read as pixels there.
constexpr int kSvgCanvas = 256;

// Built from the same colour constants as the window's icon, so the tile colour stays in step with
// it.
QColor Accent() {
    return QColor(kIconAccentRed, kIconAccentGreen, kIconAccentBlue);
}

// Fixed two-decimal text, so 12.5 becomes "12.50" in the SVG attributes.
QString Number(double value) {
    return QString::number(value, 'f', 2);
}

bool WriteFile(const QString& path, const QByteArray& bytes, std::string* error) {
    // Creates the parent folders first so that opening succeeds in a fresh tree; any folder that
    // cannot be made shows up as a failed open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        *error = "cannot write " + path.toStdString();
        return false;
    }
    return true;
}

}  // namespace

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every shape constant is a fraction of the side, so scaling by s keeps the same proportions
    // at each size.
    const double s = size;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, s, s), s * kIconCornerRadius, s * kIconCornerRadius);
    painter.fillPath(tile, Accent());
    const double bar = s * kIconBarHeight;
    for (const icon_bar_stu& shape : kIconBars) {
        QPainterPath path;
        // A radius of half the bar height gives each bar round ends.
        path.addRoundedRect(QRectF(s * kIconBarLeft, s * shape.top, s * shape.length, bar), bar / 2,
                            bar / 2);
        painter.fillPath(path, Qt::white);
    }
    // Ends painting before the image is returned.
    painter.end();
    return image;
}

QByteArray AppIconSvg() {
    // Uses the same fractions at 256 units, so the SVG matches the largest PNG coordinate for
    // coordinate.
    const double s = kSvgCanvas;
    const double bar = s * kIconBarHeight;
    QString svg = QString(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                      "viewBox=\"0 0 %1 %1\">\n"
                      "  <rect width=\"%1\" height=\"%1\" rx=\"%2\" ry=\"%2\" fill=\"%3\"/>\n")
                      .arg(kSvgCanvas)
                      .arg(Number(s * kIconCornerRadius))
                      .arg(Accent().name());
    for (const icon_bar_stu& shape : kIconBars) {
        svg += QString(
                   "  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" ry=\"%5\" "
                   "fill=\"#ffffff\"/>\n")
                   .arg(Number(s * kIconBarLeft), Number(s * shape.top), Number(s * shape.length),
                        Number(bar), Number(bar / 2));
    }
    svg += "</svg>\n";
    return svg.toUtf8();
}

bool WriteAppIcons(const std::string& folder, const std::string& id, std::string* error) {
    // With folder "out" and id "x", the 48 PNG goes to out/hicolor/48x48/apps/x.png.
    const QString root = QString::fromStdString(folder) + "/hicolor/";
    const QString name = QString::fromStdString(id);
    // The SVG is written first, so a failure there stops the run before any PNG is written.
    if (!WriteFile(root + "scalable/apps/" + name + ".svg", AppIconSvg(), error)) {
        return false;
    }
    for (int size : kAppIconPngSizes) {
        const QString path = root + QString("%1x%1/apps/").arg(size) + name + ".png";
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Stops at the first PNG that cannot be saved; files already written stay in place.
        if (!DrawAppIcon(size).save(path, "PNG")) {
            *error = "cannot write " + path.toStdString();
            return false;
        }
    }
    return true;
}

}  // namespace plindar
