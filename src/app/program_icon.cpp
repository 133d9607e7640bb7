// The program's icon at the sizes desktops ask for, drawn from the shape the
// desktop icon files are made from too.
#include "app/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "engine/program_icon_shape.h"

namespace plindar {

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QColor kAccent(kIconAccentRed, kIconAccentGreen, kIconAccentBlue);

QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, s, s), s * kIconCornerRadius, s * kIconCornerRadius);
    painter.fillPath(tile, kAccent);
    const qreal bar = s * kIconBarHeight;
    for (const icon_bar_stu& shape : kIconBars) {
        QPainterPath path;
        path.addRoundedRect(QRectF(s * kIconBarLeft, s * shape.top, s * shape.length, bar), bar / 2,
                            bar / 2);
        painter.fillPath(path, Qt::white);
    }
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : kIconSizes) {
        icon.addPixmap(DrawIcon(size));
    }
    return icon;
}

}  // namespace plindar
