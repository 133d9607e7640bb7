// The cropping view: painting, and mouse and wheel events handed to the geometry.
#include "ui/crop/image_preview_ctrl.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>

#include "ui/controls/focus_ring.h"
#include "ui/controls/skin_look.h"
#include "ui/crop/crop_texts.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

const QColor kBackground(40, 40, 40);
// The arrow keys' directions; Shift makes each step this many pixels.
struct arrow_step_stu {
    int key;
    int dx;
    int dy;
};
constexpr arrow_step_stu kArrowSteps[] = {
    {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
constexpr int kArrowStepLarge = 10;
// Outside the box the view is dimmed by black at this opacity (of 255).
const QColor kDimming(0, 0, 0, 140);
const QColor kBoxOutline(255, 255, 255);
constexpr int kBoxOutlineWidth = 2;
const QColor kSmallFrame(180, 180, 180);
const QColor kSmallSizeColour(255, 220, 100);
const QColor kSmallSavedColour(200, 200, 200);
// 9 points at the 96 dots per inch the layout is drawn for.
constexpr int kSmallNotePixels = 12;
// The note starts this far below the image; its second line this far below the first.
constexpr int kSmallNoteGap = 2;
constexpr int kSmallNoteLineStep = 14;

// Every empty rectangle reads as the one null rectangle, whatever its position.
QRect Shown(const QRect& r) {
    return r.isEmpty() ? QRect() : r;
}

// The wait cursor for as long as a load takes, however the load ends.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CImagePreviewCtrl::CImagePreviewCtrl(QWidget* parent) : QWidget(parent) {
    // The arrows move the box, so the view takes the keyboard's focus.
    setFocusPolicy(Qt::StrongFocus);
    // The cursor follows the pointer over the box and the image without a button held.
    setMouseTracking(true);
    // Every pixel is painted, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CImagePreviewCtrl::LoadImage(const QString& path) {
    WaitCursor wait;
    drag_ = DragMode::kNone;
    wheel_remainder_ = 0;
    scaler_.Clear();
    const bool loaded = image_.LoadImage(path.toStdString());
    view_ = LoadCropView(loaded ? image_.Size() : QSize(0, 0), rect());
    if (loaded && !image_.IsSmall()) {
        scaler_.SetImage(image_.Image());
    }
    update();
    return loaded;
}

QRect CImagePreviewCtrl::ImageRect() const {
    return Shown(view_.image_rect);
}

QRect CImagePreviewCtrl::CropBox() const {
    return Shown(view_.crop_box);
}

logo_result_stu CImagePreviewCtrl::WriteOutput(const std::string& program_folder) const {
    // A small image is written whole whatever the source rectangle says.
    return WriteLogoOutput(program_folder, image_, CropSource());
}

void CImagePreviewCtrl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintView(painter);
    if (hasFocus() && focus_ring_) {
        DrawFocusRing(&painter, rect());
    }
}

void CImagePreviewCtrl::focusInEvent(QFocusEvent* event) {
    FollowFocus(&focus_ring_, event->reason());
    update();
    QWidget::focusInEvent(event);
}

void CImagePreviewCtrl::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void CImagePreviewCtrl::keyPressEvent(QKeyEvent* event) {
    const auto step = std::find_if(std::begin(kArrowSteps), std::end(kArrowSteps),
                                   [&](const arrow_step_stu& s) { return s.key == event->key(); });
    if (step == std::end(kArrowSteps) || !IsLoaded() || view_.small_image ||
        view_.crop_box.isEmpty() || drag_ != DragMode::kNone) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int pixels = event->modifiers() & Qt::ShiftModifier ? kArrowStepLarge : 1;
    view_ = DragCropBox(view_, view_.crop_box, {step->dx * pixels, step->dy * pixels});
    view_ = RememberCropCentre(view_);
    update();
    event->accept();
}

void CImagePreviewCtrl::PaintView(QPainter& painter) {
    painter.fillRect(rect(), kBackground);
    const QRect shown = ImageRect();
    if (!IsLoaded() || shown.isEmpty()) {
        return;
    }

    if (IsSmall()) {
        // Enlarged pixel by pixel: a logo that small is judged by its pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(shown, image_.Image());
        painter.setPen(QPen(kSmallFrame, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen covers the right and bottom edges of its rectangle too, so
        // this frame lies one pixel outside the image on every side.
        painter.drawRect(shown.adjusted(-1, -1, 0, 0));
        PaintSmallNote(&painter);
        return;
    }

    const QImage& part = scaler_.Render(shown, rect());
    if (!part.isNull()) {
        painter.drawImage(shown.intersected(rect()).topLeft(), part);
    }
    const QRect box = CropBox();
    if (box.isEmpty()) {
        return;
    }
    // Above and below the box across the whole view, then beside it between them.
    const QRect all = rect();
    painter.fillRect(QRect(all.left(), all.top(), all.width(), box.top() - all.top()), kDimming);
    painter.fillRect(QRect(all.left(), box.bottom() + 1, all.width(), all.bottom() - box.bottom()),
                     kDimming);
    painter.fillRect(QRect(all.left(), box.top(), box.left() - all.left(), box.height()), kDimming);
    painter.fillRect(QRect(box.right() + 1, box.top(), all.right() - box.right(), box.height()),
                     kDimming);
    // Centred on the box's edge: one pixel over the dimmed side, one over the box.
    painter.setPen(
        QPen(kBoxOutline, kBoxOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box.left(), box.top(), box.width(), box.height()));
}

QStringList CImagePreviewCtrl::SmallNoteLines() const {
    const QSize size = image_.Size();
    return {FillPlaceholders(TrText(kCropSmallSizeFormat), QStringLiteral("%u"),
                             {QString::number(size.width()), QString::number(size.height())}),
            TrText(kCropSmallSavedWhole)};
}

void CImagePreviewCtrl::PaintSmallNote(QPainter* painter) const {
    const QStringList note = SmallNoteLines();
    const QString& first = note[0];
    const QString& second = note[1];
    const QFont base = SkinFont(SkinFace(), kSmallNotePixels, kWeightNormal);
    const int top = ImageRect().bottom() + 1 + kSmallNoteGap;
    const struct {
        const QString& text;
        const QColor& colour;
        int top;
    } lines[] = {
        {first, kSmallSizeColour, top},
        {second, kSmallSavedColour, top + kSmallNoteLineStep},
    };
    for (const auto& line : lines) {
        painter->setFont(FitFontToBox(base, line.text, width()));
        painter->setPen(line.colour);
        painter->drawText(QRect(0, line.top, width(), height() - line.top),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, line.text);
    }
}

void CImagePreviewCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (IsLoaded()) {
        view_ = ResizeView(view_, rect());
    } else {
        view_.client = rect();
    }
    update();
}

void CImagePreviewCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !IsLoaded()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    if (!view_.small_image && view_.crop_box.contains(at)) {
        drag_ = DragMode::kBox;
        drag_start_box_ = view_.crop_box;
    } else if (view_.image_rect.contains(at)) {
        drag_ = DragMode::kPan;
        drag_start_pan_ = view_.pan;
    } else {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt keeps sending the moves to this view until the button is released, even
    // outside it: that is the capture.
    drag_start_ = event->position().toPoint();
    UpdateCursor(drag_start_);
    event->accept();
}

void CImagePreviewCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - drag_start_;
    switch (drag_) {
        case DragMode::kBox:
            view_ = DragCropBox(view_, drag_start_box_, moved);
            update();
            break;
        case DragMode::kPan:
            view_ = PanImage(view_, drag_start_pan_, moved);
            update();
            break;
        case DragMode::kNone:
            break;
    }
    UpdateCursor(at);
    QWidget::mouseMoveEvent(event);
}

void CImagePreviewCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && drag_ != DragMode::kNone) {
        drag_ = DragMode::kNone;
        view_ = RememberCropCentre(view_);
        UpdateCursor(event->position().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CImagePreviewCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !IsLoaded() || !view_.image_rect.contains(at) ||
        view_.crop_box.contains(at)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The press that came with the double click may have started a pan; the reset
    // replaces whatever it did.
    drag_ = DragMode::kNone;
    view_ = ResetView(view_);
    UpdateCursor(event->position().toPoint());
    update();
    event->accept();
}

void CImagePreviewCtrl::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (!IsLoaded() || delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    if ((wheel_remainder_ > 0) != (delta > 0)) {
        wheel_remainder_ = 0;  // a turn the other way starts afresh
    }
    wheel_remainder_ += delta;
    const QPoint pointer = event->position().toPoint();
    bool changed = false;
    while (wheel_remainder_ >= QWheelEvent::DefaultDeltasPerStep ||
           wheel_remainder_ <= -QWheelEvent::DefaultDeltasPerStep) {
        const int step = wheel_remainder_ > 0 ? QWheelEvent::DefaultDeltasPerStep
                                              : -QWheelEvent::DefaultDeltasPerStep;
        wheel_remainder_ -= step;
        const crop_view_stu before = view_;
        view_ = ZoomAt(view_, pointer, step);
        changed = changed || view_.zoom != before.zoom;
    }
    if (!changed) {
        return;
    }
    if (drag_ != DragMode::kNone) {
        // A drag goes on from the zoomed layout: its start box and pan were in the
        // old scale and would pull the view back.
        drag_start_ = event->position().toPoint();
        drag_start_box_ = view_.crop_box;
        drag_start_pan_ = view_.pan;
    }
    UpdateCursor(event->position().toPoint());
    update();
}

void CImagePreviewCtrl::UpdateCursor(const QPoint& pointer) {
    if (IsLoaded() &&
        (drag_ != DragMode::kNone || (!view_.small_image && view_.crop_box.contains(pointer)))) {
        setCursor(Qt::SizeAllCursor);
    } else if (IsLoaded() && view_.image_rect.contains(pointer)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

}  // namespace plindar
