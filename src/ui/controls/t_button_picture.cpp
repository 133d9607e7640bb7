// The picture button: state images, caption font, colours and placement.
#include "ui/controls/t_button_picture.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/controls/focus_ring.h"
#include "ui/controls/skin_look.h"

namespace plindar {

namespace {

// Caption height in pixels, used until SetCaptionFont or SetCaptionHeight replaces it. SkinFont
// reads it as pixels, not points.
constexpr int kDefaultCaptionHeight = 16;
// Keeps the caption off the edge it is aligned to, beyond the margin.
constexpr int kCaptionEdgeGap = 2;

// The enum runs 0..3 in declaration order (normal, hover, pressed, disabled). This is the same
// order SetImages fills images_, so the cast indexes the right picture.
size_t StateIndex(ButtonState state) {
    return static_cast<size_t>(state);
}

}  // namespace

// The face is taken from SkinFace once, here. The weight starts at 0, which the skin fonts treat
// as normal.
CTButtonPicture::CTButtonPicture(QWidget* parent)
    : QAbstractButton(parent), face_(SkinFace()), caption_height_(kDefaultCaptionHeight) {
    setCursor(Qt::PointingHandCursor);
    // Qt keeps whether the pointer is over it (underMouse) and repaints as that changes.
    setAttribute(Qt::WA_Hover);
    // The parent shows through wherever the images are transparent.
    setAttribute(Qt::WA_NoSystemBackground);
}

void CTButtonPicture::SetImages(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled) {
    const std::array<const QString*, kButtonStateCount> paths = {&normal, &hover, &pressed,
                                                                 &disabled};
    // Every slot is cleared first, so a state after a failed path keeps no picture from an earlier
    // call.
    images_ = {};
    for (size_t i = 0; i < kButtonStateCount; ++i) {
        images_[i] = LoadSkinImage(*paths[i]);
        // For example, SetImages(n, "", p, d) loads only normal: pressed and disabled stay null
        // even if their files exist, and paintEvent then draws no image in those states.
        if (images_[i].isNull()) {
            break;
        }
    }
    // sizeHint takes the normal image's size, so the layout must ask again.
    updateGeometry();
    update();
}

bool CTButtonPicture::HasImage(ButtonState state) const {
    return !images_[StateIndex(state)].isNull();
}

void CTButtonPicture::SetCaptionFont(const QString& face, int height, int weight) {
    face_ = face;
    caption_height_ = height;
    caption_weight_ = weight;
    update();
}

void CTButtonPicture::SetCaptionFace(const QString& face) {
    face_ = face;
    update();
}

void CTButtonPicture::SetCaptionHeight(int height) {
    caption_height_ = height;
    update();
}

void CTButtonPicture::SetCaptionWeight(int weight) {
    caption_weight_ = weight;
    update();
}

void CTButtonPicture::SetCaptionColours(const QColor& normal, const QColor& active,
                                        const QColor& disabled) {
    colour_normal_ = normal;
    colour_active_ = active;
    colour_disabled_ = disabled;
    update();
}

void CTButtonPicture::SetCaptionAlignment(int code) {
    alignment_ = code;
    update();
}

void CTButtonPicture::SetCaptionMargin(int margin) {
    margin_ = margin;
    update();
}

void CTButtonPicture::SetUnderlineOnHover(bool underline) {
    underline_on_hover_ = underline;
    update();
}

void CTButtonPicture::SetFrameOnHover(bool frame) {
    frame_on_hover_ = frame;
    update();
}

// Disabled wins over pressed, and pressed wins over hover. A button held down while the pointer
// leaves it still draws as pressed.
ButtonState CTButtonPicture::DrawState() const {
    if (!isEnabled()) {
        return ButtonState::kDisabled;
    }
    if (isDown()) {
        return ButtonState::kPressed;
    }
    return underMouse() ? ButtonState::kHover : ButtonState::kNormal;
}

QColor CTButtonPicture::CaptionColour() const {
    switch (DrawState()) {
        case ButtonState::kNormal:
            return colour_normal_;
        case ButtonState::kHover:
        case ButtonState::kPressed:
            return colour_active_;
        case ButtonState::kDisabled:
            break;
    }
    return colour_disabled_;
}

// Only hover underlines, not pressed. The font is rebuilt and refitted on every call, so it
// follows the current width and caption.
QFont CTButtonPicture::CaptionFont() const {
    const bool underline = underline_on_hover_ && DrawState() == ButtonState::kHover;
    const QFont font = SkinFont(face_, caption_height_, caption_weight_, false, underline);
    // A caption wider than the button is drawn smaller rather than cut off.
    return FitFontToBox(font, text(), CaptionRoom());
}

// Fits without the hover underline, against the current width. A page can try a caption before
// setting it.
int CTButtonPicture::FittingCaptionHeight(const QString& caption) const {
    const QFont font = SkinFont(face_, caption_height_, caption_weight_);
    return FitFontToBox(font, caption, CaptionRoom()).pixelSize();
}

// Horizontal room between the gaps on both sides. For example, width 100 with margin 5 gives 100 -
// 2 * (5 + 2) = 86.
int CTButtonPicture::CaptionRoom() const {
    return width() - 2 * (margin_ + kCaptionEdgeGap);
}

// Example: a 100 x 30 button with a 40 x 16 caption and margin 5 gives x = 30, y = 7 when centred.
// Right alignment gives x = 100 - 5 - 40 - 2 = 53. Bottom-left ignores the margin: x = 0, y = 14.
QRect CTButtonPicture::CaptionRect() const {
    const QFontMetrics metrics(CaptionFont());
    const int text_width = metrics.horizontalAdvance(text());
    const int text_height = metrics.height();
    const int centred_x = (width() - text_width) / 2;
    const int centred_y = (height() - text_height) / 2;
    const int bottom_y = height() - text_height;
    int x = 0;
    int y = 0;
    switch (alignment_) {
        case kCaptionCentre:
            x = centred_x;
            y = centred_y;
            break;
        case kCaptionLeft:
            x = margin_ + kCaptionEdgeGap;
            y = centred_y;
            break;
        case kCaptionRight:
            x = width() - margin_ - text_width - kCaptionEdgeGap;
            y = centred_y;
            break;
        case kCaptionTopCentre:
            x = centred_x;
            break;
        case kCaptionBottomLeft:
            y = bottom_y;
            break;
        case kCaptionBottomCentre:
            x = centred_x;
            y = bottom_y;
            break;
        default:
            break;
    }
    // A caption wider or taller than the button would get a negative position; it is pinned at 0
    // and overflows to the right or bottom instead.
    return QRect(std::max(x, 0), std::max(y, 0), text_width, text_height);
}

// With a normal image the hint is exactly its size, whatever the caption. Otherwise the caption
// font used is the one already fitted to the current width.
QSize CTButtonPicture::sizeHint() const {
    const QPixmap& normal = images_[StateIndex(ButtonState::kNormal)];
    if (!normal.isNull()) {
        return normal.size();
    }
    const QFontMetrics metrics(CaptionFont());
    return QSize(metrics.horizontalAdvance(text()) + 2 * (margin_ + kCaptionEdgeGap),
                 metrics.height() + 2 * kCaptionEdgeGap);
}

void CTButtonPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ButtonState state = DrawState();
    const QPixmap& image = images_[StateIndex(state)];
    if (!image.isNull()) {
        // An image larger than the button in either direction is stretched over the whole button,
        // without keeping its aspect. A smaller one is drawn at its own size at the top-left, not
        // centred.
        if (image.width() > width() || image.height() > height()) {
            painter.drawPixmap(rect(), image);
        } else {
            painter.drawPixmap(0, 0, image);
        }
    }
    if (state == ButtonState::kHover && frame_on_hover_) {
        // Without antialiasing the one-pixel frame lands on whole pixels. The -1 adjustment keeps
        // its right and bottom edges inside the widget.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(colour_active_);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!text().isEmpty()) {
        painter.setFont(CaptionFont());
        painter.setPen(CaptionColour());
        // CaptionRect has already placed the text, so it is drawn from that rect's top-left as a
        // single line.
        painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    }
    // Drawn last, so the ring lies over the image, frame and caption.
    if (ShowsFocusRing()) {
        DrawFocusRing(&painter, rect());
    }
}

void CTButtonPicture::focusInEvent(QFocusEvent* event) {
    // Hands focus_ring_ and the focus reason to FollowFocus before repainting, so the paint that
    // follows sees the result.
    FollowFocus(&focus_ring_, event->reason());
    update();
    QAbstractButton::focusInEvent(event);
}

void CTButtonPicture::focusOutEvent(QFocusEvent* event) {
    // Repaints so the focus ring disappears.
    update();
    QAbstractButton::focusOutEvent(event);
}

void CTButtonPicture::changeEvent(QEvent* event) {
    // Enabling or disabling changes DrawState, and with it the image and caption colour.
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

bool CTButtonPicture::event(QEvent* event) {
    // Acts only for a button without a caption, and only if no name was given or the current name
    // came from a tooltip. A name a page set itself is never overwritten, while a tooltip-given
    // name keeps following later tooltips.
    if (event->type() == QEvent::ToolTipChange && text().isEmpty() &&
        (accessibleName().isEmpty() || name_from_tooltip_)) {
        // An image-only button has no caption for a screen reader to announce.
        setAccessibleName(toolTip());
        name_from_tooltip_ = true;
    }
    return QAbstractButton::event(event);
}

}  // namespace plindar
