// Painting of the device table's header row.
#include "ui/grid/device_header_view.h"

#include <QPainter>
#include <QPolygon>

#include "ui/grid/device_table_view.h"

namespace plindar {

namespace {

// Horizontal padding inside each header section. The content rectangle shrinks by it on both
// sides, and it is also the gap between the icon and the title, and between the title and the sort
// marker.
constexpr int kCellMargin = 4;
// The sort direction triangle: its width at the base, its height, and its gap to
// the right edge of the header cell.
constexpr int kSortMarkerWidth = 9;
constexpr int kSortMarkerHeight = 5;
constexpr int kSortMarkerGap = 8;

}  // namespace

// The header is horizontal and parented to the table. It keeps the view so that painting can read
// the current look and image list each time, rather than copies of them.
CDeviceHeaderView::CDeviceHeaderView(CDeviceTableView* view)
    : QHeaderView(Qt::Horizontal, view), view_(view) {}

// The height comes from the look's header_height, the same value SetLook passes to setFixedHeight,
// so hint and actual height agree. The width stays whatever QHeaderView computes.
QSize CDeviceHeaderView::sizeHint() const {
    return QSize(QHeaderView::sizeHint().width(), view_->Look().header_height);
}

// Parts are placed from the outside in: background, then the sort marker on the right, then the
// icon on the left. Each one trims the content rectangle, so the title gets only the width that is
// left. The bottom line is drawn last, over everything.
void CDeviceHeaderView::paintSection(QPainter* painter, const QRect& rect,
                                     int logical_index) const {
    const table_look_stu& look = view_->Look();
    painter->save();
    painter->fillRect(rect, look.header_background);
    QRect content = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    const QAbstractItemModel* data = model();

    // kTableSortRole carries a Qt::SortOrder. An invalid variant means the column is not sorted
    // and gets no triangle.
    const QVariant sort = data != nullptr
                              ? data->headerData(logical_index, Qt::Horizontal, kTableSortRole)
                              : QVariant();
    if (sort.isValid()) {
        const int right = rect.right() - kSortMarkerGap;
        const int mid = rect.center().y();
        const int half = kSortMarkerHeight / 2;
        QPolygon triangle;
        // With width 9 and height 5, half is 2. Ascending gives an apex at (right-4, mid-2) over a
        // base from right-8 to right at mid+2, pointing up. Descending mirrors this, with the base
        // on top and the apex below.
        if (sort.toInt() == Qt::AscendingOrder) {
            triangle << QPoint(right - kSortMarkerWidth / 2, mid - half)
                     << QPoint(right, mid + half)
                     << QPoint(right - kSortMarkerWidth + 1, mid + half);
        } else {
            triangle << QPoint(right - kSortMarkerWidth + 1, mid - half)
                     << QPoint(right, mid - half)
                     << QPoint(right - kSortMarkerWidth / 2, mid + half);
        }
        painter->setPen(look.header_text);
        painter->setBrush(look.header_text);
        painter->drawPolygon(triangle);
        painter->setBrush(Qt::NoBrush);
        // The title must end a margin short of the triangle's left corner, so a long title never
        // runs under the marker.
        content.setRight(right - kSortMarkerWidth - kCellMargin);
    }

    const QVariant icon = data != nullptr
                              ? data->headerData(logical_index, Qt::Horizontal, kTableIconRole)
                              : QVariant();
    // Image returns null for a negative, too large or null-pixmap index, so a bad icon role value
    // draws nothing and leaves the content width alone.
    if (const QPixmap* image = icon.isValid() ? view_->Image(icon.toInt()) : nullptr) {
        // The device-independent size is used so a high-DPI pixmap is centred and skipped by its
        // logical size, not its pixel count.
        const QSize size = image->deviceIndependentSize().toSize();
        painter->drawPixmap(content.left(), rect.top() + (rect.height() - size.height()) / 2,
                            *image);
        content.setLeft(content.left() + size.width() + kCellMargin);
    }

    const QString title =
        data != nullptr ? data->headerData(logical_index, Qt::Horizontal).toString() : QString();
    // When the marker and the icon leave no width, the title is skipped rather than drawn into an
    // empty or inverted rectangle.
    if (!title.isEmpty() && content.width() > 0) {
        painter->setFont(look.header_font);
        painter->setPen(look.header_text);
        painter->drawText(content, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    }
    painter->setPen(look.line);
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    // Restoring undoes the pen, brush and font changes made here, so the next section starts from
    // the header's own painter state.
    painter->restore();
}

}  // namespace plindar
