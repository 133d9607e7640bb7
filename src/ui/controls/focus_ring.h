// The ring a skinned control draws while it has the keyboard's focus, so the
// operator sees where Space and the arrows act. The device table draws its current
// row in the same colour.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace plindar {

constexpr QColor kFocusRingColour(0, 120, 215);
constexpr int kFocusRingWidth = 2;

// Along the inside of `rect`, with rounded corners of `radius` (0: square).
inline void DrawFocusRing(QPainter* painter, const QRect& rect, qreal radius = 0) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, radius > 0);
    QPen pen(kFocusRingColour);
    pen.setWidth(kFocusRingWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const qreal inset = kFocusRingWidth / 2.0;
    const QRectF ring = QRectF(rect).adjusted(inset, inset, -inset, -inset);
    if (radius > 0) {
        painter->drawRoundedRect(ring, radius, radius);
    } else {
        painter->drawRect(ring);
    }
    painter->restore();
}

// Keeps `ring` (whether a control draws its focus ring while it has the focus) up
// to date as the focus comes to it for `reason`. The keyboard's focus (Tab, a page
// handing it over, a shortcut) shows the ring, a click's does not: the pointer
// shows that. A popup closing or the window coming back changes nothing.
inline void FollowFocus(bool* ring, Qt::FocusReason reason) {
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        return;
    }
    *ring = reason != Qt::MouseFocusReason;
}

}  // namespace plindar
