// Skinned label: word wrapping, block placement by alignment code, state
// colours, and what accessibility sees.
#include "ui/controls/t_static_gdiplus.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ui/controls/skin_look.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

// The 15-pixel skin font that the breaking and placement tests share. Widths measured here with
// QFontMetrics therefore match what BreakStaticText and PlaceStaticBlock measure with the same
// font.
QFont TestFont() {
    return SkinFont(QString(), 15, 0);
}

// Each case gives a text, a line width in pixels and the lines expected. Most widths are measured
// from a prefix of the text, so a case holds whatever the installed font's metrics. For example,
// width("aaaa bbbb c") has room for "aaaa bbbb" and part of a word, so "cccc" cannot fit on the
// first line and must go to the second whole.
TEST(StaticTextBreakTest, BreaksAtTheLastBlankThatFitsAndSplitsOnlyWordsWiderThanTheLine) {
    const QFont font = TestFont();
    const QFontMetrics metrics(font);
    // Measures with the font that is passed to BreakStaticText, so a width of "ab c" is exactly
    // enough for that text and no more.
    const auto width = [&](const char* text) { return metrics.horizontalAdvance(text); };
    struct Case {
        QString text;
        int width;
        QStringList lines;
    } const cases[] = {
        {"abc\ndef", 1000, {"abc", "def"}},
        {"abc\r\ndef", 1000, {"abc", "def"}},
        {"aaaa bbbb cccc", width("aaaa bbbb c"), {"aaaa bbbb", "cccc"}},
        // The word that would not fit moves down whole.
        {"Are you sure you want to modify configuration?",
         width("Are you sure you want to modify configurat"),
         {"Are you sure you want to modify", "configuration?"}},
        // The blanks at a break are dropped; blanks where no break falls stay.
        {"ab   cd", width("ab c"), {"ab", "cd"}},
        {"  ab", 1000, {"  ab"}},
        {"Scanning   ", 1000, {"Scanning   "}},
        // Only a word wider than the line is split, and the text goes on after it.
        {"x aaaaaaaa y", width("aaaa"), {"x", "aaaa", "aaaa", "y"}},
        {"WW", 1, {"W", "W"}},
        {"", 100, {""}},
        {"a\n\nb", 100, {"a", "", "b"}},
        // Chinese has no blanks: any two characters may part, but a closing mark
        // stays with the character before it.
        {"锁定码不能为空", width("锁定码"), {"锁定码", "不能为", "空"}},
        {"请选择文件。", width("请选择文件"), {"请选择文", "件。"}},
        {"选择xml文件", width("选择xml"), {"选择xml", "文件"}},
    };
    // Streaming the text names the failing case, because the loop alone would not show which one
    // broke.
    for (const Case& c : cases) {
        EXPECT_EQ(BreakStaticText(c.text, font, c.width), c.lines) << c.text.toStdString();
    }
}

// Widths are given relative to the natural width of the longer line at 17 pixels, and a height of
// 0 sets no height limit. A height of one line's height with two lines of text must force a
// shrink. A width of 1 can never fit, so the font stops at kSmallestFittedPixels.
TEST(FitFontTest, ShrinksUntilEveryLineFitsButNotBelowTheSmallestSize) {
    const QFont font = SkinFont(QString(), 17, 0);
    const QString text = QStringLiteral("Configuration successful:\nDevices");
    // The wider of the two lines. The second line, "Devices", never decides the fit.
    const int natural = QFontMetrics(font).horizontalAdvance("Configuration successful:");
    struct fit_case {
        int width;
        int height;
        bool shrinks;
    } const cases[] = {
        {natural + 10, 0, false},
        {natural * 3 / 4, 0, true},
        {natural + 10, QFontMetrics(font).height(), true},  // two lines, room for one
        {1, 0, true},
    };
    for (const fit_case& c : cases) {
        const QFont fitted = FitFontToBox(font, text, c.width, c.height);
        // A shrink shows as a pixel size below the 17 the font started at.
        EXPECT_EQ(fitted.pixelSize() < 17, c.shrinks) << c.width << "x" << c.height;
        EXPECT_GE(fitted.pixelSize(), kSmallestFittedPixels);
        // At the floor the text may still overflow, as in the width-1 case, so the fit checks only
        // apply above it.
        if (fitted.pixelSize() > kSmallestFittedPixels) {
            const QFontMetrics metrics(fitted);
            EXPECT_LE(metrics.horizontalAdvance("Configuration successful:"), c.width);
            if (c.height > 0) {
                // Both lines must stack inside the box's height.
                EXPECT_LE(2 * metrics.height(), c.height);
            }
        }
    }
}

// The block is as wide as its widest line and as tall as its line count times the line height.
// Each alignment code only moves it within the area. With the 200 by 100 area, a right-aligned
// block starts at x = 200 - bw. A centred block starts at (200 - bw) / 2, rounded down by integer
// division.
TEST(StaticTextPlaceTest, AlignmentCodesPlaceTheBlock) {
    const QFont font = TestFont();
    const QRect area(0, 0, 200, 100);
    const QStringList lines = {"one", "three"};
    // Measured once at top-left; every other code is expected to give this same size.
    const QRect block = PlaceStaticBlock(lines, font, area, kStaticTopLeft);
    const int bw = block.width();
    const int bh = block.height();
    ASSERT_EQ(bh, 2 * QFontMetrics(font).height());
    ASSERT_EQ(bw, QFontMetrics(font).horizontalAdvance("three"));
    const int mid_x = (area.width() - bw) / 2;
    const int mid_y = (area.height() - bh) / 2;
    struct Case {
        int code;
        QPoint top_left;
    } const cases[] = {
        {kStaticTopLeft, {0, 0}},
        {kStaticTopRight, {200 - bw, 0}},
        {kStaticTopLeftToo, {0, 0}},
        {kStaticBottomLeft, {0, 100 - bh}},
        {kStaticCentre, {mid_x, mid_y}},
        {kStaticLeftMiddle, {0, mid_y}},
        {kStaticRightMiddle, {200 - bw, mid_y}},
        {kStaticTopCentre, {mid_x, 0}},
        {kStaticBottomCentre, {mid_x, 100 - bh}},
    };
    for (const Case& c : cases) {
        const QRect placed = PlaceStaticBlock(lines, font, area, c.code);
        EXPECT_EQ(placed.topLeft(), c.top_left) << "code " << c.code;
        EXPECT_EQ(placed.size(), block.size()) << "code " << c.code;
    }
}

// A 300 by 200 window holds the label at (20, 20), 150 by 30. The window is shown active so that
// mouse moves and presses reach the label. An ASSERT failing in SetUp stops the test before its
// body runs.
class StaticTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(300, 200);
        label_ = new CTStaticGdiplus("Lock code", &window_);
        label_->setGeometry(20, 20, 150, 30);
        ASSERT_TRUE(test::ShowActive(&window_));
    }

    QWidget window_;
    CTStaticGdiplus* label_ = nullptr;
};

// Each state gets its own distinct colour, so every check names the state whose colour was picked.
TEST_F(StaticTextTest, DefaultsAndStateColours) {
    EXPECT_EQ(label_->StateColour(), QColor(112, 112, 112));
    EXPECT_EQ(label_->TextAlignment(), kStaticLeftMiddle);
    EXPECT_EQ(label_->TextFont().pixelSize(), 15);

    const QColor normal(1, 1, 1), hover(2, 2, 2), pressed(3, 3, 3), disabled(4, 4, 4);
    label_->SetColours(normal, hover, pressed, disabled);
    QSignalSpy clicks(label_, &CTStaticGdiplus::clicked);
    EXPECT_EQ(label_->StateColour(), normal);
    // The move is given in window coordinates, at the label's centre, which puts the label in its
    // hover state.
    QTest::mouseMove(&window_, label_->geometry().center());
    EXPECT_EQ(label_->State(), StaticState::kHover);
    EXPECT_EQ(label_->StateColour(), hover);
    // Press and release both happen inside the label, so the release returns it to hover and emits
    // exactly one click.
    QTest::mousePress(label_, Qt::LeftButton, {}, label_->rect().center());
    EXPECT_EQ(label_->StateColour(), pressed);
    QTest::mouseRelease(label_, Qt::LeftButton, {}, label_->rect().center());
    EXPECT_EQ(label_->StateColour(), hover);
    EXPECT_EQ(clicks.count(), 1);
    // (250, 150) lies outside the label's rectangle, which spans 20 to 170 across and 20 to 50
    // down, so leaving the label brings back the normal colour.
    QTest::mouseMove(&window_, QPoint(250, 150));
    EXPECT_EQ(label_->StateColour(), normal);
    // Disabled wins over every other state.
    label_->setEnabled(false);
    EXPECT_EQ(label_->StateColour(), disabled);
}

// Right-middle alignment moves the text block away from the label's left edge. Every text-coloured
// pixel in the whole image must then fall inside TextBlockRect; pixels within a distance of 60 of
// the colour are counted.
TEST_F(StaticTextTest, PaintsTextInTheBlockAndTheFillBehindIt) {
    const QColor text(200, 0, 0);
    const QColor fill(0, 200, 0);
    label_->SetColour(text);
    label_->SetTextAlignment(kStaticRightMiddle);
    QImage painted = test::Render(label_);
    // Transparent without a fill; text only inside the placed block.
    EXPECT_EQ(painted.pixelColor(0, 0).alpha(), 0);
    const int all = test::CountNear(painted, painted.rect(), text, 60);
    EXPECT_GT(all, 0);
    EXPECT_EQ(test::CountNear(painted, label_->TextBlockRect(), text, 60), all);
    // "Lock code" is narrower than the 150-pixel label, so right alignment leaves room on the
    // left.
    EXPECT_GT(label_->TextBlockRect().left(), 0);

    // The fill covers the whole label, including the corner pixel that was transparent before.
    label_->SetFillColour(fill);
    painted = test::Render(label_);
    EXPECT_TRUE(test::Near(painted.pixelColor(0, 0), fill));
}

// The same interface is queried again after SetText, so the accessible name follows the label's
// text without a new lookup.
TEST_F(StaticTextTest, AccessibilitySeesStaticTextWithItsText) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label_);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->text(QAccessible::Name), "Lock code");
    label_->SetText("AC Name");
    EXPECT_EQ(iface->text(QAccessible::Name), "AC Name");
}

}  // namespace
}  // namespace plindar
