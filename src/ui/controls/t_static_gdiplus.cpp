// The skinned label: state colours and backgrounds, word wrapping, placement.
#include "ui/controls/t_static_gdiplus.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/controls/skin_look.h"

namespace plindar {

namespace {

constexpr int kDefaultTextHeight = 15;
const QColor kDefaultTextColour(112, 112, 112);

// The cast ties the enum order (normal, hover, pressed, disabled) to the slots of colours_ and
// backgrounds_, which SetColours and SetBackgroundImages fill in that same order.
size_t StateIndex(StaticState state) {
    return static_cast<size_t>(state);
}

// Length of the character starting at `i`: surrogate pairs stay together.
qsizetype CharLength(const QString& text, qsizetype i) {
    // An unpaired surrogate, or a high surrogate in the last position, counts as one character, so
    // callers always advance and never read past the end.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
               ? 2
               : 1;
}

// For a pair such as U+D83D U+DE00 this gives one code point above 0xFFFF. A single unit gives its
// own value, so a lone surrogate comes back unchanged.
char32_t CodePointAt(const QString& text, qsizetype i) {
    return CharLength(text, i) == 2 ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                    : text.at(i).unicode();
}

// The ideographic space U+3000 also lies in the first unspaced range. The blank test in
// UnbreakablePieces runs first, so it is treated as a blank there.
bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

// Scripts written without blanks between words, so a line may end after any of
// their characters.
constexpr QChar::Script kUnspacedScripts[] = {QChar::Script_Han, QChar::Script_Hiragana,
                                              QChar::Script_Katakana, QChar::Script_Hangul,
                                              QChar::Script_Bopomofo};
// Ideographic punctuation and full-width forms, written in the same way.
struct code_range_stu {
    char32_t first;
    char32_t last;
};
// These are the CJK Symbols and Punctuation and the Halfwidth and Fullwidth Forms blocks.
// IsUnspaced checks them before asking for the script.
constexpr code_range_stu kUnspacedRanges[] = {{0x3000, 0x303F}, {0xFF00, 0xFFEF}};
// Closing marks that would look stray at the start of a line: a line never begins
// with one, it stays on the line of the character before it.
constexpr char16_t kNeverStartsLine[] = {u'、', u'。', u'，', u'．', u'：', u'；', u'！', u'？',
                                         u'）', u'】', u'」', u'』', u'》', u'〉', u'”',  u'’'};

bool IsUnspaced(char32_t code) {
    for (const code_range_stu& range : kUnspacedRanges) {
        if (code >= range.first && code <= range.last) {
            return true;
        }
    }
    const QChar::Script script = QChar::script(code);
    return std::find(std::begin(kUnspacedScripts), std::end(kUnspacedScripts), script) !=
           std::end(kUnspacedScripts);
}

// Every listed mark is in the BMP, so comparing the char32_t code with char16_t entries finds
// them.
bool NeverStartsLine(char32_t code) {
    return std::find(std::begin(kNeverStartsLine), std::end(kNeverStartsLine), code) !=
           std::end(kNeverStartsLine);
}

// The paragraph cut where a line may end: after a run of blanks, which stays with
// the piece before it, and between two characters when one of them is from a
// script written without blanks. Joined again the pieces give the paragraph.
QStringList UnbreakablePieces(const QString& paragraph) {
    // For example "ab  cd" gives "ab  " and "cd". "中文。" gives "中" and "文。", because the full stop
    // may not start a piece. Leading blanks "  a" become a piece of their own, "  ".
    QStringList pieces;
    QString piece;
    // previous only matters once piece is non-empty, so its starting value never decides a break.
    char32_t previous = 0;
    for (qsizetype i = 0; i < paragraph.size();) {
        const qsizetype length = CharLength(paragraph, i);
        const char32_t code = CodePointAt(paragraph, i);
        const bool blank = IsBlank(paragraph.at(i));
        const bool after_blanks = !piece.isEmpty() && IsBlank(piece.back());
        const bool unspaced_pair = !piece.isEmpty() && !blank && !after_blanks &&
                                   !NeverStartsLine(code) &&
                                   (IsUnspaced(previous) || IsUnspaced(code));
        if ((after_blanks && !blank) || unspaced_pair) {
            pieces << piece;
            piece.clear();
        }
        piece += paragraph.mid(i, length);
        previous = code;
        i += length;
    }
    // An empty paragraph still yields one empty piece, so a blank line between paragraphs keeps
    // its place.
    if (!piece.isEmpty() || pieces.isEmpty()) {
        pieces << piece;
    }
    return pieces;
}

// Takes a copy, so callers keep the piece with its blanks for appending.
QString WithoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && IsBlank(text.back())) {
        text.chop(1);
    }
    return text;
}

enum class Horizontal { kLeft, kCentre, kRight };
enum class Vertical { kTop, kMiddle, kBottom };

struct placement_stu {
    Horizontal horizontal;
    Vertical vertical;
};

// Unknown codes fall back to top-left, the same result as kStaticTopLeft and kStaticTopLeftToo.
placement_stu PlacementOf(int code) {
    switch (code) {
        case kStaticTopRight:
            return {Horizontal::kRight, Vertical::kTop};
        case kStaticBottomLeft:
            return {Horizontal::kLeft, Vertical::kBottom};
        case kStaticCentre:
            return {Horizontal::kCentre, Vertical::kMiddle};
        case kStaticLeftMiddle:
            return {Horizontal::kLeft, Vertical::kMiddle};
        case kStaticRightMiddle:
            return {Horizontal::kRight, Vertical::kMiddle};
        case kStaticTopCentre:
            return {Horizontal::kCentre, Vertical::kTop};
        case kStaticBottomCentre:
            return {Horizontal::kCentre, Vertical::kBottom};
        case kStaticTopLeft:
        case kStaticTopLeftToo:
        default:
            return {Horizontal::kLeft, Vertical::kTop};
    }
}

// Centring truncates: with room 100 and width 41 the result is left + 29. A width larger than room
// gives an x left of `left`, so a wide line overhangs both sides or the left side.
int AlignedX(Horizontal horizontal, int left, int room, int width) {
    switch (horizontal) {
        case Horizontal::kLeft:
            return left;
        case Horizontal::kCentre:
            return left + (room - width) / 2;
        case Horizontal::kRight:
            break;
    }
    return left + room - width;
}

}  // namespace

// If every character were 10 px wide and width were 50, "ab cd ef" becomes pieces "ab ", "cd ",
// "ef". "ab cd" measures 50 and fits, "ab cd ef" measures 80 and does not, so the lines are "ab
// cd" and "ef".
QStringList BreakStaticText(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines;
    QString source = text;
    // Stripping '\r' makes "\r\n" one break instead of a break plus a stray character.
    source.remove(QLatin1Char('\r'));
    for (const QString& paragraph : source.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& piece : UnbreakablePieces(paragraph)) {
            const QString ink = WithoutTrailingBlanks(piece);
            // Only the ink is measured, so blanks trailing a piece may run past the width without
            // forcing a break.
            if (metrics.horizontalAdvance(line + ink) <= width) {
                line += piece;
                continue;
            }
            // The blanks at the break go with it; so does an indent that leaves no
            // room for the word after it.
            if (!WithoutTrailingBlanks(line).isEmpty()) {
                lines << WithoutTrailingBlanks(line);
            }
            line.clear();
            if (metrics.horizontalAdvance(ink) <= width) {
                line = piece;
                continue;
            }
            // A word wider than the whole line: split where the width runs out.
            for (qsizetype i = 0; i < piece.size();) {
                const qsizetype length = CharLength(piece, i);
                const QString next = line + piece.mid(i, length);
                // Since line was just cleared, the first character always goes in even if it alone
                // is wider than width. A blank never starts a new line and is appended even past
                // the width. With width 0 each non-blank character gets its own line.
                if (!line.isEmpty() && !IsBlank(piece.at(i)) &&
                    metrics.horizontalAdvance(next) > width) {
                    lines << line;
                    line = piece.mid(i, length);
                } else {
                    line = next;
                }
                i += length;
            }
        }
        // Every paragraph adds at least one line. This last one keeps any trailing blanks, and
        // they count in the widths PlaceStaticBlock and paintEvent measure.
        lines << line;
    }
    return lines;
}

QRect PlaceStaticBlock(const QStringList& lines, const QFont& font, const QRect& area, int code) {
    const QFontMetrics metrics(font);
    int block_width = 0;
    for (const QString& line : lines) {
        block_width = std::max(block_width, metrics.horizontalAdvance(line));
    }
    // Lines are stacked at exactly metrics.height() with no extra spacing, matching the step
    // paintEvent uses.
    const int block_height = static_cast<int>(lines.size()) * metrics.height();
    const placement_stu placement = PlacementOf(code);
    const int x = AlignedX(placement.horizontal, area.left(), area.width(), block_width);
    int y = area.top();
    if (placement.vertical == Vertical::kMiddle) {
        // For two lines of height 16 in an area 37 high starting at 0, y = (37 - 32) / 2 = 2. A
        // block taller than the area gets a y above its top.
        y = area.top() + (area.height() - block_height) / 2;
    } else if (placement.vertical == Vertical::kBottom) {
        y = area.top() + area.height() - block_height;
    }
    return QRect(x, y, block_width, block_height);
}

CTStaticGdiplus::CTStaticGdiplus(QWidget* parent) : CTStaticGdiplus(QString(), parent) {}

// The font starts from the skin face at kDefaultTextHeight. SetFace and SetFont later change only
// parts of it.
CTStaticGdiplus::CTStaticGdiplus(const QString& text, QWidget* parent)
    : QLabel(text, parent), text_font_(SkinFont(SkinFace(), kDefaultTextHeight, kWeightDontCare)) {
    // Qt keeps whether the pointer is over it (underMouse) and repaints as that changes.
    setAttribute(Qt::WA_Hover);
    colours_.fill(kDefaultTextColour);
    // Keeps the widget font equal to text_font_, so QLabel's own size hints and fontMetrics() use
    // the font actually drawn.
    QWidget::setFont(text_font_);
}

void CTStaticGdiplus::SetText(const QString& text) {
    setText(text);
}

void CTStaticGdiplus::SetFace(const QString& face) {
    // An empty face falls back to the skin face rather than leaving the family blank.
    text_font_.setFamily(face.isEmpty() ? SkinFace() : face);
    QWidget::setFont(text_font_);
    update();
}

void CTStaticGdiplus::SetFont(int height, int weight, bool italic, bool underline) {
    // Keeps the current family and replaces only height, weight, italic and underline.
    text_font_ = SkinFont(text_font_.family(), height, weight, italic, underline);
    QWidget::setFont(text_font_);
    update();
}

void CTStaticGdiplus::SetColours(const QColor& normal, const QColor& hover, const QColor& pressed,
                                 const QColor& disabled) {
    // The order must match StaticState, since StateColour indexes this array by the state's value.
    colours_ = {normal, hover, pressed, disabled};
    update();
}

void CTStaticGdiplus::SetColour(const QColor& colour) {
    colours_.fill(colour);
    update();
}

QColor CTStaticGdiplus::StateColour() const {
    return colours_[StateIndex(State())];
}

void CTStaticGdiplus::SetBackgroundImages(const QString& normal, const QString& hover,
                                          const QString& pressed, const QString& disabled) {
    backgrounds_ = {LoadSkinImage(normal), LoadSkinImage(hover), LoadSkinImage(pressed),
                    LoadSkinImage(disabled)};
    update();
}

void CTStaticGdiplus::SetFillColour(const QColor& colour) {
    fill_colour_ = colour;
    update();
}

void CTStaticGdiplus::SetTextAlignment(int code) {
    alignment_ = code;
    update();
}

// Disabled wins over pressed, and pressed over hover. pressed_ is only set for a link, so other
// labels never show the pressed colour or background.
StaticState CTStaticGdiplus::State() const {
    if (!isEnabled()) {
        return StaticState::kDisabled;
    }
    if (pressed_) {
        return StaticState::kPressed;
    }
    return underMouse() ? StaticState::kHover : StaticState::kNormal;
}

void CTStaticGdiplus::SetShrinkToFit(bool shrink) {
    shrink_to_fit_ = shrink;
    update();
}

QFont CTStaticGdiplus::DrawFont() const {
    // Recomputed on every call from the current text and size, so TextBlockRect and paintEvent
    // stay in agreement without a cached font.
    return shrink_to_fit_ ? FitFontToBox(text_font_, text(), width(), height()) : text_font_;
}

QRect CTStaticGdiplus::TextBlockRect() const {
    // The same break and placement as paintEvent, so the rectangle returned is where the text is
    // drawn.
    const QFont font = DrawFont();
    // Within the contents margins, so a filled label can keep its text off its edges.
    return PlaceStaticBlock(BreakStaticText(text(), font, contentsRect().width()), font,
                            contentsRect(), alignment_);
}

// QLabel's own painting is not called, so QLabel properties such as its alignment or pixmap have
// no effect here.
void CTStaticGdiplus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPixmap& background = backgrounds_[StateIndex(State())];
    // A state image takes precedence over the fill colour, and both cover the whole widget, not
    // just the contents rectangle.
    if (!background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), background);
    } else if (fill_colour_.isValid()) {
        painter.fillRect(rect(), fill_colour_);
    }
    if (text().isEmpty()) {
        return;
    }
    const QFont font = DrawFont();
    const QStringList lines = BreakStaticText(text(), font, contentsRect().width());
    const QRect block = PlaceStaticBlock(lines, font, contentsRect(), alignment_);
    const placement_stu placement = PlacementOf(alignment_);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(StateColour());
    int y = block.top();
    for (const QString& line : lines) {
        const int line_width = metrics.horizontalAdvance(line);
        const int x = AlignedX(placement.horizontal, block.left(), block.width(), line_width);
        painter.drawText(QRect(x, y, line_width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.height();
    }
}

bool CTStaticGdiplus::IsLink() const {
    // Any connection to clicked, from any receiver, makes the label a link.
    return isSignalConnected(QMetaMethod::fromSignal(&CTStaticGdiplus::clicked));
}

void CTStaticGdiplus::mousePressEvent(QMouseEvent* event) {
    // A plain label lets the press through, so the dialog under it can be dragged by
    // its title; only a label that acts as a link takes the press itself.
    if (event->button() == Qt::LeftButton && IsLink()) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CTStaticGdiplus::mouseReleaseEvent(QMouseEvent* event) {
    // Only a press that this label took is finished here. Releasing outside the label clears the
    // pressed state without emitting clicked, so dragging off cancels the click.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        update();
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CTStaticGdiplus::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Clearing pressed_ on any enable change stops a label disabled mid-press from showing the
        // pressed state when it is enabled again.
        pressed_ = false;
        update();
    }
    QLabel::changeEvent(event);
}

}  // namespace plindar
