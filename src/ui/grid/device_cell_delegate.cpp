// Painting of one device table cell.
#include "ui/grid/device_cell_delegate.h"

#include <QPainter>
#include <algorithm>

#include "ui/grid/device_table_view.h"

namespace plindar {

namespace {

// Space between a cell's edge, its image and its text.
constexpr int kCellMargin = 4;
// A cell's progress bar: thin, and no wider than a status column needs.
constexpr int kProgressBarHeight = 6;
constexpr int kProgressBarMaxWidth = 96;
constexpr QColor kProgressTrackColour(222, 222, 222);
constexpr QColor kProgressFillColour(0, 120, 215);

}  // namespace

// The view is both the delegate's Qt parent and where it reads the table's look, the hovered row
// and the images by index.
CDeviceCellDelegate::CDeviceCellDelegate(CDeviceTableView* view)
    : QStyledItemDelegate(view), view_(view) {}

// The cell is painted in layers: background, then either a progress bar or an icon on the left,
// then the text in the room left over, then a bottom rule; save and restore keep these pen and
// font changes from reaching the next cell.
void CDeviceCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const table_look_stu& look = view_->Look();
    const QRect rect = option.rect;
    painter->save();
    painter->fillRect(rect,
                      index.row() == view_->HoverRow() ? kTableHoverBkColour : kTableRowBkColour);
    QRect content = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);

    const QVariant progress = index.data(kTableProgressRole);
    const QVariant icon = index.data(kTableIconRole);
    // A progress value takes the icon's place; only kTableNoProgress, or no value at all, lets the
    // icon show.
    if (progress.isValid() && progress.toInt() != kTableNoProgress && content.width() > 0) {
        const int percent = std::clamp(progress.toInt(), 0, kTableFullProgress);
        // Out-of-range values are clamped first, and the fill width truncates: on a 200-wide
        // column the track is 96 wide, so half of kTableFullProgress fills 48 pixels.
        const int width = std::min(content.width(), kProgressBarMaxWidth);
        // The bar is centred vertically: a 24-high row puts its 6-high track 9 below the cell's
        // top.
        const QRect track(content.left(), rect.top() + (rect.height() - kProgressBarHeight) / 2,
                          width, kProgressBarHeight);
        painter->fillRect(track, kProgressTrackColour);
        painter->fillRect(
            QRect(track.topLeft(), QSize(width * percent / kTableFullProgress, track.height())),
            kProgressFillColour);
        // QRect::right() is left plus width minus one, so adding one starts the text a clean
        // margin past the track.
        content.setLeft(track.right() + 1 + kCellMargin);
    } else if (const QPixmap* image = icon.isValid() ? view_->Image(icon.toInt()) : nullptr) {
        const QSize size = image->deviceIndependentSize().toSize();
        painter->drawPixmap(content.left(), rect.top() + (rect.height() - size.height()) / 2,
                            *image);
        content.setLeft(content.left() + size.width() + kCellMargin);
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    // A narrow column can leave no width after the bar or icon, and then no text is drawn.
    if (!text.isEmpty() && content.width() > 0) {
        painter->setFont(look.body_font);
        painter->setPen(look.text);
        // One line; what does not fit ends in an ellipsis and is whole in the tooltip.
        const QString shown =
            QFontMetrics(look.body_font).elidedText(text, Qt::ElideRight, content.width());
        painter->drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    painter->setPen(look.line);
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}

QSize CDeviceCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    (void)index;
    return QSize(option.rect.width(), view_->Look().row_height);
}

bool CDeviceCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    (void)event;
    (void)model;
    (void)option;
    (void)index;
    // Returning false lets every click and key pass on to the view.
    return false;
}

}  // namespace plindar
