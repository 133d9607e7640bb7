// The device table's behaviour: look, hover row and cursor, clicks, the current
// row and the tick keys, and the focus ring.
#include "ui/grid/device_table_view.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "ui/grid/device_cell_delegate.h"
#include "ui/grid/device_header_view.h"

namespace plindar {

namespace {

constexpr QRgb kTransparentKey = 0x00FFFFFF;
constexpr QRgb kRgbMask = 0x00FFFFFF;

// The image with every pure white pixel transparent. Done on the image rather than
// with a colour mask so that exactly 255,255,255 goes, and nothing near it.
QPixmap MaskWhite(const QPixmap& pixmap) {
    if (pixmap.isNull()) {
        return pixmap;
    }
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & kRgbMask) == kTransparentKey) {
                line[x] = 0;
            }
        }
    }
    return QPixmap::fromImage(image);
}

}  // namespace

CDeviceTableView::CDeviceTableView(QWidget* parent) : QTableView(parent) {
    auto* header = new CDeviceHeaderView(this);
    setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setCursor(Qt::PointingHandCursor);
    connect(header, &QHeaderView::sectionClicked, this, &CDeviceTableView::OnHeaderClicked);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setItemDelegate(new CDeviceCellDelegate(this));
    setShowGrid(false);
    // Ticks are the selection that matters; the current row is the keyboard's.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetLook(look_);
}

void CDeviceTableView::SetLook(const table_look_stu& look) {
    look_ = look;
    setFont(look_.body_font);
    horizontalHeader()->setFont(look_.header_font);
    horizontalHeader()->setFixedHeight(look_.header_height);
    verticalHeader()->setDefaultSectionSize(look_.row_height);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, look_.background);
    colours.setColor(QPalette::Window, look_.background);
    setPalette(colours);
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void CDeviceTableView::SetImageList(std::vector<QPixmap> images) {
    for (QPixmap& image : images) {
        image = MaskWhite(image);
    }
    images_ = std::move(images);
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

const QPixmap* CDeviceTableView::Image(int index) const {
    if (index < 0 || index >= static_cast<int>(images_.size()) ||
        images_[static_cast<size_t>(index)].isNull()) {
        return nullptr;
    }
    return &images_[static_cast<size_t>(index)];
}

int CDeviceTableView::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

QRect CDeviceTableView::CellRect(int row, int column) const {
    if (row < 0) {
        const QHeaderView* header = horizontalHeader();
        return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                     header->height());
    }
    return model() != nullptr ? visualRect(model()->index(row, column)) : QRect();
}

void CDeviceTableView::OnHeaderClicked(int section) {
    if (!ticks_locked_) {
        emit CellClicked(0, section);
    }
}

void CDeviceTableView::UpdateRow(int row) {
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return;
    }
    const QRect first = visualRect(model()->index(row, 0));
    viewport()->update(QRect(0, first.top(), viewport()->width(), first.height()));
}

void CDeviceTableView::UpdateHover(const QPoint& viewport_point) {
    const QModelIndex index = indexAt(viewport_point);
    if (!index.isValid()) {
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    if (index.row() != hover_row_) {
        UpdateRow(hover_row_);
        hover_row_ = index.row();
        UpdateRow(hover_row_);
    }
    viewport()->setCursor(hand_columns_.count(index.column()) != 0 ? Qt::PointingHandCursor
                                                                   : Qt::ArrowCursor);
}

void CDeviceTableView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    UpdateHover(event->position().toPoint());
}

void CDeviceTableView::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && !ticks_locked_) {
        emit CellClicked(index.row() + 1, index.column());
    }
}

void CDeviceTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two clicks, no more: no editor, no activation.
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CDeviceTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        if (!ticks_locked_) {
            emit TickAllKeyPressed();
        }
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Space:
            if (event->modifiers() == Qt::NoModifier) {
                if (CurrentRow() < 0) {
                    setCurrentIndex(moveCursor(MoveHome, Qt::NoModifier));
                } else if (!ticks_locked_) {
                    emit TickKeyPressed(CurrentRow() + 1);
                }
                event->accept();
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Neither activates a row; the page decides (and closes nothing).
            event->ignore();
            return;
        default:
            break;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex CDeviceTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (model() == nullptr || model()->rowCount() == 0) {
        return QModelIndex();
    }
    // The current cell always sits in the tick column: it stands for its row.
    if (!currentIndex().isValid()) {
        return model()->index(0, tick_column_);
    }
    switch (action) {
        case MoveLeft:
        case MoveRight:
        case MoveNext:
        case MovePrevious:
            return currentIndex();
        default:
            break;
    }
    // Home and End go to the first and last row, not to a row's ends.
    if (action == MoveHome || action == MoveEnd) {
        modifiers |= Qt::ControlModifier;
    }
    const QModelIndex moved = QTableView::moveCursor(action, modifiers);
    return moved.isValid() ? moved.sibling(moved.row(), tick_column_) : currentIndex();
}

void CDeviceTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    UpdateRow(previous.row());
    UpdateRow(current.row());
}

void CDeviceTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // Connected after the selection model, which forgets the current row on a reset.
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::modelReset, this, &CDeviceTableView::OnModelReset);
    }
}

void CDeviceTableView::OnModelReset() {
    // A refill forgets the current row; a list that has the focus keeps showing one.
    if (hasFocus() && model() != nullptr && model()->rowCount() > 0) {
        setCurrentIndex(model()->index(0, tick_column_));
    }
}

void CDeviceTableView::focusInEvent(QFocusEvent* event) {
    // Come to by the keyboard (or handed the focus by its page), the view makes the
    // first row current (moveCursor), so the ring shows where Space would tick.
    QTableView::focusInEvent(event);
    viewport()->update();
}

void CDeviceTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void CDeviceTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int row = CurrentRow();
    if (!hasFocus() || row < 0 || model() == nullptr) {
        return;
    }
    const QRect first = visualRect(model()->index(row, 0));
    const QRect last = visualRect(model()->index(row, model()->columnCount() - 1));
    const QRect ring = first.united(last);
    if (!ring.intersects(viewport()->rect())) {
        return;
    }
    QPainter painter(viewport());
    QPen pen(kTableFocusColour);
    pen.setWidth(kTableFocusWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int inset = kTableFocusWidth / 2;
    painter.drawRect(ring.adjusted(inset, inset, -inset, -inset));
}

}  // namespace plindar
