// The skinned edit box: rounded border, hint, password mask, eye icon, clear mark.
#include "ui/controls/t_edit_gdiplus.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <algorithm>

#include "ui/controls/skin_look.h"

namespace plindar {

namespace {

// Unlike the button's pixel heights, the box's text is sized in points.
constexpr qreal kDefaultPoints = 10.0;
// paintEvent caps the radius at half the box height, so a 16-pixel-high box gets radius 8.
constexpr qreal kCornerRadius = 10.0;
constexpr qreal kBorderWidth = 1.0;
// Text starts this far in from the left and right edges.
constexpr int kTextInset = 6;
// QLineEdit itself keeps this far from its contents' edges; the text margins make
// up the rest of the inset.
constexpr int kLineEditInnerMargin = 2;
// The eye and the clear mark each take a 16 x 16 square, with 4 pixels between them.
constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
// Half the size of the clear mark's "x", and its stroke width.
constexpr qreal kClearHalf = 4.0;
constexpr qreal kClearStroke = 2.0;
const QColor kClearMarkColour(150, 150, 150);

// The values ApplyEditStyle uses. The red serves for both hover and focus.
constexpr qreal kEditStylePoints = 9.6;
const QColor kEditStyleBorder(213, 213, 220);
const QColor kEditStyleActive(216, 34, 40);

// Qt's password character depends on the style (usually a bullet); the skinned
// boxes mask with '*'.
class AsteriskMaskStyle : public QProxyStyle {
public:
    // The proxy wraps a fresh style with the application style's name. Being parented to the edit,
    // it is deleted with the edit.
    explicit AsteriskMaskStyle(QWidget* owner) : QProxyStyle(QApplication::style()->name()) {
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        // A delay of 0 masks each character as soon as it is typed.
        if (hint == SH_LineEdit_PasswordMaskDelay) {
            return 0;  // never show the last typed character in clear
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

CTEditGdiplus::CTEditGdiplus(QWidget* parent) : QLineEdit(parent) {
    // Qt keeps whether the pointer is over it (underMouse) and repaints as that changes.
    setAttribute(Qt::WA_Hover);
    // Qt's own frame is off; paintEvent draws the rounded border and background instead.
    setFrame(false);
    setStyle(new AsteriskMaskStyle(this));
    // Move events arrive without a button held, so mouseMoveEvent can switch the cursor over the
    // icons.
    setMouseTracking(true);
    QFont font(SkinFace());
    font.setPointSizeF(kDefaultPoints);
    setFont(font);
    // Also makes the line edit's own panel transparent, before anything else is painted.
    SetTextColour(text_colour_);
    // With no icons yet, the text sits 4 pixels in on each side; together with QLineEdit's own 2
    // this makes kTextInset.
    UpdateMargins();
    connect(this, &QLineEdit::textChanged, this, &CTEditGdiplus::OnTextChanged);
}

// Qt draws the hint as placeholder text in the palette's placeholder colour. UpdateHint then
// decides whether it shows for the current focus.
void CTEditGdiplus::SetHintText(const QString& text, const QColor& colour) {
    hint_ = text;
    hint_colour_ = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::PlaceholderText, hint_colour_);
    setPalette(palette);
    UpdateHint();
}

// Matches UpdateHint's rule: a hint, an empty text and no focus.
bool CTEditGdiplus::IsHintShowing() const {
    return !hint_.isEmpty() && text().isEmpty() && !hasFocus();
}

void CTEditGdiplus::SetPasswordMode(bool password) {
    password_ = password;
    // Reset so a box switched into password mode always starts masked.
    revealed_ = false;
    UpdateEchoMode();
}

// An empty password box counts as not masked.
bool CTEditGdiplus::IsMasked() const {
    return echoMode() == Password && !text().isEmpty();
}

// A missing masked image means no eye at all (HasEye). A missing plain image only means the masked
// picture is also shown while revealed.
void CTEditGdiplus::SetEyeImages(const QString& masked, const QString& plain) {
    eye_masked_ = LoadSkinImage(masked);
    eye_plain_ = LoadSkinImage(plain);
    UpdateMargins();
    update();
}

// The margin is reserved whenever the mark is enabled, even for empty text, so the text does not
// shift when the mark appears.
void CTEditGdiplus::SetClearMark(bool enabled) {
    clear_mark_ = enabled;
    UpdateMargins();
    update();
}

// From now on each text change, typed or set in code, emits EditChanged carrying `value`.
void CTEditGdiplus::SetChangeNotification(int value) {
    notify_ = true;
    notify_value_ = value;
}

void CTEditGdiplus::SetBorderColours(const QColor& normal, const QColor& hover,
                                     const QColor& focused, const QColor& disabled) {
    border_normal_ = normal;
    border_hover_ = hover;
    border_focused_ = focused;
    border_disabled_ = disabled;
    update();
}

void CTEditGdiplus::SetTextColour(const QColor& colour) {
    text_colour_ = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, text_colour_);
    // The rounded background is painted here; the line edit's own panel stays clear.
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void CTEditGdiplus::SetBackgroundColour(const QColor& colour) {
    background_ = colour;
    update();
}

void CTEditGdiplus::SetTextFont(const QString& face, qreal points, int weight) {
    // Height 0 here, and the point size set next decides the size.
    QFont font = SkinFont(face, 0, weight);
    font.setPointSizeF(points);
    setFont(font);
}

// Disabled wins over focus, and focus wins over hover.
QColor CTEditGdiplus::BorderColour() const {
    if (!isEnabled()) {
        return border_disabled_;
    }
    if (hasFocus()) {
        return border_focused_;
    }
    return underMouse() ? border_hover_ : border_normal_;
}

bool CTEditGdiplus::HasEye() const {
    return password_ && !eye_masked_.isNull();
}

bool CTEditGdiplus::ShowsClearMark() const {
    return clear_mark_ && !text().isEmpty();
}

// Example: a 200 x 30 box puts the eye at x = 200 - 6 - 16 = 178, y = 7. Without an eye the rect
// is empty and contains no point, so clicks fall through to the text.
QRect CTEditGdiplus::EyeRect() const {
    if (!HasEye()) {
        return QRect();
    }
    return QRect(width() - kTextInset - kIconSize, (height() - kIconSize) / 2, kIconSize,
                 kIconSize);
}

QRect CTEditGdiplus::ClearRect() const {
    if (!ShowsClearMark()) {
        return QRect();
    }
    // With an eye, the mark ends 4 pixels before it: 178 - 4 = 174, giving x = 158. Without an eye
    // it ends at 200 - 6, giving x = 178.
    const int right = HasEye() ? EyeRect().left() - kIconGap : width() - kTextInset;
    return QRect(right - kIconSize, (height() - kIconSize) / 2, kIconSize, kIconSize);
}

void CTEditGdiplus::UpdateEchoMode() {
    setEchoMode(password_ && !revealed_ ? Password : Normal);
    update();
}

void CTEditGdiplus::UpdateHint() {
    // Qt shows a placeholder even in a focused empty box; the hint is for the
    // unfocused box only.
    setPlaceholderText(hasFocus() ? QString() : hint_);
}

void CTEditGdiplus::UpdateMargins() {
    // With both icons, right = 4 + 20 + 20 = 44, so in a 200-wide box the text stops at 200 - 46 =
    // 154, 4 pixels before the clear mark at 158.
    int right = kTextInset - kLineEditInnerMargin;
    if (HasEye()) {
        right += kIconSize + kIconGap;
    }
    if (clear_mark_) {
        right += kIconSize + kIconGap;
    }
    setTextMargins(kTextInset - kLineEditInnerMargin, 0, right, 0);
}

void CTEditGdiplus::OnTextChanged() {
    update();
    if (notify_) {
        emit EditChanged(notify_value_);
    }
}

// The border painter is closed in its own block before QLineEdit paints the text over it. The
// half-pixel inset keeps the one-pixel stroke inside the widget.
void CTEditGdiplus::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kBorderWidth / 2, kBorderWidth / 2,
                                                   -kBorderWidth / 2, -kBorderWidth / 2);
        const qreal radius = std::min(kCornerRadius, box.height() / 2);
        painter.setPen(QPen(BorderColour(), kBorderWidth));
        painter.setBrush(background_);
        painter.drawRoundedRect(box, radius, radius);
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (HasEye()) {
        // The masked picture is shown while masked, and also when no plain picture was loaded.
        const QPixmap& eye =
            echoMode() == Password || eye_plain_.isNull() ? eye_masked_ : eye_plain_;
        painter.drawPixmap(EyeRect(), eye);
    }
    if (ShowsClearMark()) {
        // Two 2-pixel round-capped strokes from -4 to +4 around the square's centre form the "x".
        const QPointF centre = QRectF(ClearRect()).center();
        painter.setPen(QPen(kClearMarkColour, kClearStroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-kClearHalf, -kClearHalf),
                         centre + QPointF(kClearHalf, kClearHalf));
        painter.drawLine(centre + QPointF(-kClearHalf, kClearHalf),
                         centre + QPointF(kClearHalf, -kClearHalf));
    }
}

void CTEditGdiplus::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Called after QLineEdit's handler, so hasFocus already reports the new state when the hint is
    // set or removed.
    UpdateHint();
    update();
}

void CTEditGdiplus::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    UpdateHint();
    update();
}

void CTEditGdiplus::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Clicks on an icon are not passed on, so the text cursor and selection stay where they
        // were.
        if (EyeRect().contains(at)) {
            revealed_ = !revealed_;
            UpdateEchoMode();
            event->accept();
            return;
        }
        if (ClearRect().contains(at)) {
            // clear() emits textChanged, so OnTextChanged repaints, the mark disappears and any
            // change notification goes out.
            clear();
            event->accept();
            return;
        }
    }
    QLineEdit::mousePressEvent(event);
}

void CTEditGdiplus::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool on_icon = EyeRect().contains(at) || ClearRect().contains(at);
    setCursor(on_icon ? Qt::ArrowCursor : Qt::IBeamCursor);
    QLineEdit::mouseMoveEvent(event);
}

void CTEditGdiplus::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    update();
}

void CTEditGdiplus::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QLineEdit::changeEvent(event);
}

void ApplyEditStyle(CTEditGdiplus* edit) {
    if (edit == nullptr) {
        return;
    }
    edit->SetTextColour(Qt::black);
    edit->SetBackgroundColour(Qt::white);
    edit->SetTextFont(SkinFace(), kEditStylePoints);
    // The disabled border is black. Hover and focus share one red, so the two look the same.
    edit->SetBorderColours(kEditStyleBorder, kEditStyleActive, kEditStyleActive, Qt::black);
}

void NameAfterLabel(QWidget* edit, QLabel* label) {
    if (edit == nullptr || label == nullptr) {
        return;
    }
    // The buddy makes the label's mnemonic move focus into the edit.
    label->setBuddy(edit);
    // Qt finds a buddy's label among its siblings only; elsewhere the name is fixed
    // now, so name after labels that are already translated.
    if (label->parentWidget() != edit->parentWidget()) {
        edit->setAccessibleName(label->text());
    }
}

}  // namespace plindar
