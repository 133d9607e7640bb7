// The skinned selection box and its open list.
#include "ui/controls/custom_combo_box.h"

#include <QAbstractItemView>
#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QToolTip>
#include <algorithm>

#include "ui/controls/focus_ring.h"
#include "ui/controls/skin_look.h"

namespace plindar {

namespace {

// sizeHint and minimumSizeHint both force this height, so layouts give the box exactly 24 px.
constexpr int kFieldHeight = 24;
// The rightmost 24 px hold the arrow image or the drawn triangle, and the text never runs into
// them.
constexpr int kArrowAreaWidth = 24;
constexpr qreal kCornerRadius = 5.0;
constexpr int kTextLeftMargin = 8;
constexpr int kIconSize = 18;
constexpr int kIconTextGap = 6;
// A pixel height passed to SkinFont, not a point size.
constexpr int kComboTextHeight = 14;
// The drawn arrow: a triangle of this size, beside a separator inset vertically.
constexpr int kTriangleWidth = 8;
constexpr int kTriangleHeight = 5;
constexpr int kSeparatorInset = 5;

const QColor kSelectionText(50, 50, 50);
const QColor kPlaceholderText(190, 190, 190);
const QColor kFrame(200, 200, 200);
const QColor kFrameActive(255, 128, 31);
const QColor kTriangle(100, 100, 100);
const QColor kTriangleActive(60, 120, 210);
const QColor kSeparator(215, 215, 215);
const QColor kSeparatorActive(160, 200, 240);

// The open list.
constexpr int kItemHeight = 30;
// The highlight of a pointed or current row is drawn 4 px in from the sides and 2 px in from the
// top and bottom, so the highlights of neighbouring rows never touch.
constexpr int kHighlightInsetX = 4;
constexpr int kHighlightInsetY = 2;
constexpr int kItemIconLeft = 8;
constexpr int kTickSize = 12;
constexpr int kTickRightMargin = 10;
constexpr int kTickTextGap = 6;
constexpr qreal kTickStroke = 2.0;
constexpr int kItemSeparatorInset = 12;
// How long a tooltip for a cut-off item stays up.
constexpr int kToolTipShowMs = 8000;
const QColor kListFrame(80, 140, 220);
const QColor kItemHighlight(235, 244, 255);
const QColor kItemTextActive(20, 80, 200);
const QColor kItemText(50, 50, 50);
const QColor kItemTextDisabled(180, 180, 180);
const QColor kItemSeparator(235, 235, 235);

// These values index arrows_ in the same order that SetArrowImages fills it.
enum ArrowImage { ARROW_NORMAL, ARROW_HOVER, ARROW_OPEN, ARROW_DISABLED };

// The tick box is right-aligned and vertically centred in the row. Example: for a row at x 0 that
// is 200 wide and 30 high, x = 199 - 10 - 12 + 1 = 178 and y = (30 - 12) / 2 = 9, so the tick
// spans 178..189 and leaves 10 px before the right edge.
QRect TickRect(const QRect& row) {
    return QRect(row.right() - kTickRightMargin - kTickSize + 1,
                 row.top() + (row.height() - kTickSize) / 2, kTickSize, kTickSize);
}

// Two strokes form the check mark: from 55% down the left edge, to 40% across and 85% down, then
// up to the right edge at 20% down. For a 12 px box at (178, 9) the points are (178, 15.6),
// (182.8, 19.2) and (189, 11.4).
void DrawTick(QPainter* painter, const QRect& box, const QColor& colour) {
    painter->setPen(QPen(colour, kTickStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF a(box.left(), box.top() + box.height() * 0.55);
    const QPointF b(box.left() + box.width() * 0.4, box.top() + box.height() * 0.85);
    const QPointF c(box.right(), box.top() + box.height() * 0.2);
    painter->drawLine(a, b);
    painter->drawLine(b, c);
}

}  // namespace

CDropListItemDelegate::CDropListItemDelegate(CCustomComboBox* combo)
    : QStyledItemDelegate(combo), combo_(combo) {}

// The text starts 8 px into the row, or 8 + 18 + 6 = 32 px when the item has an icon, and ends 6
// px before the tick. Example: for a 200 px row with no icon, left is 8 and right is 178 - 6 =
// 172, so the width is 164.
QRect CDropListItemDelegate::TextRect(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    int left = option.rect.left() + kItemIconLeft;
    if (!icon.isNull()) {
        left += kIconSize + kIconTextGap;
    }
    // The tick's room is kept on every row, so a text fits or not whatever is selected.
    const int right = TickRect(option.rect).left() - kTickTextGap;
    // The width is clamped at 0 so that a row too narrow for the margins gives an empty rect
    // rather than a negative one.
    return QRect(left, option.rect.top(), std::max(0, right - left), option.rect.height());
}

// Compares the full, unelided text width with the room TextRect gives; helpEvent uses the result
// to decide whether a tooltip is needed.
bool CDropListItemDelegate::TextFits(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    return metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) <=
           TextRect(option, index).width();
}

void CDropListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    painter->fillRect(row, Qt::white);
    const bool enabled = (index.flags() & Qt::ItemIsEnabled) != 0;
    // current follows the combo's own selection, not the view's, so the chosen item keeps its
    // highlight and tick while the pointer is elsewhere.
    const bool current = index.row() == combo_->currentIndex();
    // Hover covers the pointer; State_Selected covers the row that the view's keyboard cursor is
    // on.
    const bool pointed = (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) != 0;
    QColor text_colour = kItemText;
    // A disabled item gets the grey text and is never highlighted, even when pointed at.
    if (!enabled) {
        text_colour = kItemTextDisabled;
    } else if (pointed || current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kItemHighlight);
        painter->drawRoundedRect(QRectF(row.adjusted(kHighlightInsetX, kHighlightInsetY,
                                                     -kHighlightInsetX, -kHighlightInsetY)),
                                 kCornerRadius, kCornerRadius);
        text_colour = kItemTextActive;
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull()) {
        const QRect icon_rect(row.left() + kItemIconLeft,
                              row.top() + (row.height() - kIconSize) / 2, kIconSize, kIconSize);
        icon.paint(painter, icon_rect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    const QRect text_rect = TextRect(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(option.font);
    painter->setPen(text_colour);
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, text_rect.width()));
    if (current) {
        // TickIcon returns a null pixmap when no tick image was set or the image failed to load,
        // and the code then draws the tick instead.
        const QPixmap tick = combo_->TickIcon();
        if (!tick.isNull()) {
            painter->drawPixmap(TickRect(row), tick);
        } else {
            DrawTick(painter, TickRect(row), kItemTextActive);
        }
    }
    // Each row except the last gets a separator along its bottom edge, inset 12 px from both
    // sides.
    if (index.row() < index.model()->rowCount(index.parent()) - 1) {
        // Antialiasing is turned off so the one-pixel line lands crisply on whole pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(kItemSeparator);
        painter->drawLine(row.left() + kItemSeparatorInset, row.bottom(),
                          row.right() - kItemSeparatorInset, row.bottom());
    }
    // Undoes the pen, brush, font and hint changes so they do not carry over into the next item
    // painted with the same painter.
    painter->restore();
}

QSize CDropListItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // Only the width comes from the base class, so every row is 30 px high whatever the font.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
}

bool CDropListItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Help events other than tooltips, and calls without an event or a view, get the default
    // handling.
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // A tooltip left over from another row is hidden, and returning false tells the view that no
    // tooltip was shown for this item.
    if (!index.isValid() || TextFits(option, index)) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // Passing the item's visual rect lets Qt hide the tooltip once the pointer leaves that row.
    QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view,
                       view->visualRect(index), kToolTipShowMs);
    return true;
}

CDropListBoxWnd::CDropListBoxWnd(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    // Mouse tracking delivers hover moves with no button held, so State_MouseOver reaches the
    // delegate.
    setMouseTracking(true);
    // The view may take every row's size from one row, which holds because sizeHint fixes the
    // height at 30.
    setUniformItemSizes(true);
    // Long texts are elided by the delegate, so the list never scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
}

CDropListWnd::CDropListWnd(QObject* parent) : QObject(parent) {}

void CDropListWnd::Attach(QWidget* frame) {
    // Re-attaching the same frame, or attaching a null one, changes nothing.
    if (frame == frame_ || frame == nullptr) {
        return;
    }
    // The filter is removed from the previous frame, so only one frame is watched at a time.
    if (frame_ != nullptr) {
        frame_->removeEventFilter(this);
    }
    frame_ = frame;
    frame_->installEventFilter(this);
    ApplyFrameStyle();
}

void CDropListWnd::ApplyFrameStyle() {
    // A one-pixel box keeps the list one pixel in from the edges, where the frame
    // is painted.
    if (auto* frame = qobject_cast<QFrame*>(frame_)) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
    }
}

bool CDropListWnd::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object pass through untouched.
    if (watched != frame_) {
        return false;
    }
    switch (event->type()) {
        // The box style is applied again on each show and after each style change, so it is in
        // place whenever the list opens.
        case QEvent::Show:
        case QEvent::StyleChange:
            ApplyFrameStyle();
            break;
        // The combo box listens for Hidden to clear open_ and repaint its closed look.
        case QEvent::Hide:
            emit Hidden();
            break;
        // This replaces the frame's own painting with a white fill and a frame line, and returning
        // true keeps Qt from painting over it.
        case QEvent::Paint: {
            QPainter painter(frame_);
            painter.fillRect(frame_->rect(), Qt::white);
            painter.setPen(kListFrame);
            // A one-pixel pen draws a rect one pixel wider and taller than the rect given, so the
            // rect is shrunk by one. For a 200×100 frame, the line runs from (0, 0) to (199, 99).
            painter.drawRect(frame_->rect().adjusted(0, 0, -1, -1));
            return true;
        }
        default:
            break;
    }
    return false;
}

CCustomComboBox::CCustomComboBox(QWidget* parent) : QComboBox(parent) {
    // Qt keeps whether the pointer is over it (underMouse) and repaints as that changes.
    setAttribute(Qt::WA_Hover);
    setFont(SkinFont(SkinFace(), kComboTextHeight, kWeightDontCare));
    // The delegate is set after the view, so it applies to the new view.
    setView(new CDropListBoxWnd(this));
    setItemDelegate(new CDropListItemDelegate(this));
    setIconSize(QSize(kIconSize, kIconSize));
    frame_ = new CDropListWnd(this);
    // The view's parent is the container Qt wraps around the list while it is open; that container
    // is the frame taken over here.
    frame_->Attach(view()->parentWidget());
    // However the list closes, open_ is cleared and the arrow and frame go back to their closed
    // look.
    connect(frame_, &CDropListWnd::Hidden, this, [this] {
        open_ = false;
        update();
    });
    // The box starts with nothing selected and shows its placeholder.
    setCurrentIndex(-1);
}

// Example: in an empty box the selection is -1, addItem moves it to 0, and it is set back to -1.
// The result is always the new item's index.
int CCustomComboBox::AddItem(const QString& text, const QIcon& icon) {
    const int selection = currentIndex();
    addItem(icon, text);
    // QComboBox selects the first item added to an empty box; the skinned box starts
    // with nothing selected and shows its placeholder.
    if (currentIndex() != selection) {
        setCurrentIndex(selection);
    }
    return count() - 1;
}

// Only a QStandardItemModel, which is QComboBox's default model, can be changed here; with any
// other model, or an index that has no item, the call does nothing.
void CCustomComboBox::SetItemEnabled(int index, bool enabled) {
    auto* items = qobject_cast<QStandardItemModel*>(model());
    if (items == nullptr || items->item(index) == nullptr) {
        return;
    }
    items->item(index)->setEnabled(enabled);
}

// An out-of-range index gives an invalid model index and therefore false.
bool CCustomComboBox::IsItemEnabled(int index) const {
    const QModelIndex item = model()->index(index, modelColumn(), rootModelIndex());
    return item.isValid() && (item.flags() & Qt::ItemIsEnabled) != 0;
}

// Any index outside 0..count()-1 becomes -1. Example: with 3 items, Select(5) clears the
// selection.
void CCustomComboBox::Select(int index) {
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void CCustomComboBox::SetPlaceholder(const QString& text) {
    setPlaceholderText(text);
    update();
}

void CCustomComboBox::SetArrowImages(const QString& normal, const QString& hover,
                                     const QString& open, const QString& disabled) {
    // A missing or empty path leaves a null pixmap, and paintEvent then falls back to the normal
    // image or the drawn triangle.
    arrows_ = {LoadSkinImage(normal), LoadSkinImage(hover), LoadSkinImage(open),
               LoadSkinImage(disabled)};
    update();
}

void CCustomComboBox::SetTickIcon(const QString& path) {
    tick_ = LoadSkinImage(path);
}

QColor CCustomComboBox::FrameColour() const {
    // The frame turns orange while the pointer is over the box or its list is open.
    return underMouse() || open_ ? kFrameActive : kFrame;
}

QSize CCustomComboBox::sizeHint() const {
    return QSize(QComboBox::sizeHint().width(), kFieldHeight);
}

QSize CCustomComboBox::minimumSizeHint() const {
    return QSize(QComboBox::minimumSizeHint().width(), kFieldHeight);
}

void CCustomComboBox::showPopup() {
    // open_ is set before the base class opens the list, so the repaint already shows the open
    // arrow and the active frame.
    open_ = true;
    update();
    QComboBox::showPopup();
}

void CCustomComboBox::hidePopup() {
    QComboBox::hidePopup();
    open_ = false;
    update();
}

void CCustomComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = underMouse() || open_;
    // Insetting by half a pixel puts the one-pixel antialiased frame line on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(FrameColour());
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);

    const QRect arrow_area(width() - kArrowAreaWidth, 0, kArrowAreaWidth, height());
    ArrowImage which = ARROW_NORMAL;
    if (!isEnabled()) {
        which = ARROW_DISABLED;
    } else if (open_) {
        which = ARROW_OPEN;
    } else if (underMouse()) {
        which = ARROW_HOVER;
    }
    // A missing image for the current state falls back to the normal image; if that is null too,
    // the triangle below is drawn.
    const QPixmap& arrow = arrows_[which].isNull() ? arrows_[ARROW_NORMAL] : arrows_[which];
    if (!arrow.isNull()) {
        // The image is scaled to fit the arrow area with its aspect kept, but never enlarged.
        // Example: a 32×16 image in a 24×24 area becomes 24×12, while a 10×6 image stays 10×6.
        const QSize fitted =
            arrow.size().scaled(arrow_area.size(), Qt::KeepAspectRatio).boundedTo(arrow.size());
        QRect target(QPoint(0, 0), fitted);
        target.moveCenter(arrow_area.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, arrow);
    } else {
        // The separator is a vertical line at the left edge of the arrow area, 5 px short of the
        // top and bottom, drawn without antialiasing so it stays one pixel wide.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(active ? kSeparatorActive : kSeparator);
        painter.drawLine(arrow_area.left(), kSeparatorInset, arrow_area.left(),
                         height() - 1 - kSeparatorInset);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(arrow_area).center();
        QPainterPath triangle;
        // A downward triangle, 8 wide and 5 high, centred in the arrow area.
        triangle.moveTo(centre.x() - kTriangleWidth / 2.0, centre.y() - kTriangleHeight / 2.0);
        triangle.lineTo(centre.x() + kTriangleWidth / 2.0, centre.y() - kTriangleHeight / 2.0);
        triangle.lineTo(centre.x(), centre.y() + kTriangleHeight / 2.0);
        triangle.closeSubpath();
        painter.fillPath(triangle, active ? kTriangleActive : kTriangle);
    }

    // Without a selection the placeholder is drawn in grey; with a selection the item's text is
    // drawn, and it moves right to 8 + 18 + 6 = 32 when the item has an icon.
    int text_left = kTextLeftMargin;
    const int selection = currentIndex();
    QString text = placeholderText();
    QColor colour = kPlaceholderText;
    if (selection >= 0) {
        text = itemText(selection);
        colour = kSelectionText;
        const QIcon icon = itemIcon(selection);
        if (!icon.isNull()) {
            icon.paint(&painter,
                       QRect(kTextLeftMargin, (height() - kIconSize) / 2, kIconSize, kIconSize));
            text_left += kIconSize + kIconTextGap;
        }
    }
    // The text stops 6 px before the arrow area. Example: in a 200 px box the arrow area starts at
    // 176, so text without an icon gets 176 - 8 - 6 = 162 px.
    const QRect text_rect(text_left, 0, std::max(0, arrow_area.left() - text_left - kIconTextGap),
                          height());
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text, Qt::ElideRight, text_rect.width()));
    // The ring appears only while the box has the focus and that focus came from the keyboard
    // rather than a click.
    if (ShowsFocusRing()) {
        DrawFocusRing(&painter, rect(), kCornerRadius);
    }
}

void CCustomComboBox::focusInEvent(QFocusEvent* event) {
    // FollowFocus sets focus_ring_ from the reason the focus arrived, and the repaint shows or
    // hides the ring to match.
    FollowFocus(&focus_ring_, event->reason());
    update();
    QComboBox::focusInEvent(event);
}

void CCustomComboBox::focusOutEvent(QFocusEvent* event) {
    // The repaint removes the ring, because ShowsFocusRing is false once the focus has left.
    update();
    QComboBox::focusOutEvent(event);
}

}  // namespace plindar
