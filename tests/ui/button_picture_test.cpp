// Picture button: state images across pointer and button events, the stop-at-first-
// failure image rule, caption placement, a button without images, accessibility,
// the keyboard's focus ring and Space.
#include "ui/controls/t_button_picture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

#include "support/temp_folder.h"
#include "ui/controls/focus_ring.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

using test::CountNear;
using test::Near;
using test::Render;
using test::TempFolder;

// One distinct solid colour per state image, so the colour of a single painted pixel tells which
// image was drawn.
const QColor kNormalColour(10, 200, 10);
const QColor kHoverColour(200, 10, 10);
const QColor kPressedColour(10, 10, 200);
const QColor kDisabledColour(120, 120, 120);
// Images are written at exactly the button's size; kOutside lies outside the button's 20..100 by
// 20..50 area in the 200x200 window.
constexpr QSize kButtonSize(80, 30);
const QPoint kOutside(150, 150);

// Each test gets a button at (20,20) in a shown, active window, four solid state images in a temp
// folder, and a line edit that holds the keyboard focus.
class ButtonPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(200, 200);
        button_ = new CTButtonPicture(&window_);
        button_->setGeometry(QRect(QPoint(20, 20), kButtonSize));
        normal_ = test::WriteSolidPng(folder_.Path(), "normal.png", kButtonSize, kNormalColour);
        hover_ = test::WriteSolidPng(folder_.Path(), "hover.png", kButtonSize, kHoverColour);
        pressed_ = test::WriteSolidPng(folder_.Path(), "pressed.png", kButtonSize, kPressedColour);
        disabled_ =
            test::WriteSolidPng(folder_.Path(), "disabled.png", kButtonSize, kDisabledColour);
        // The keyboard's focus rests elsewhere, as on a page of many controls; the
        // button draws no focus ring until it gets it.
        focus_sink_ = new QLineEdit(&window_);
        focus_sink_->setGeometry(20, 150, 80, 24);
        // The window must be shown and active for hover tracking and keyboard focus; if it is not,
        // SetUp stops the test.
        ASSERT_TRUE(test::ShowActive(&window_));
        focus_sink_->setFocus();
    }

    // The colour the button paints in its middle, away from any caption.
    QColor PaintedColour() { return Render(button_).pixelColor(3, 3); }

    TempFolder folder_;
    QWidget window_;
    CTButtonPicture* button_ = nullptr;
    QLineEdit* focus_sink_ = nullptr;
    QString normal_, hover_, pressed_, disabled_;
};

// Walks the whole cycle: a move gives hover, a press gives pressed, a release returns to hover and
// clicks once, leaving returns to normal, and disabling gives the disabled image until enabled
// again.
TEST_F(ButtonPictureTest, StateImagesFollowPointerPressReleaseLeaveAndDisable) {
    button_->SetImages(normal_, hover_, pressed_, disabled_);
    QSignalSpy clicks(button_, &QAbstractButton::clicked);
    const QPoint inside = button_->rect().center();

    EXPECT_EQ(button_->DrawState(), ButtonState::kNormal);
    EXPECT_TRUE(Near(PaintedColour(), kNormalColour));

    // Moves are sent to the window in window coordinates, since only the window sees the pointer
    // leave the button; presses use button coordinates.
    QTest::mouseMove(&window_, button_->geometry().center());
    EXPECT_EQ(button_->DrawState(), ButtonState::kHover);
    EXPECT_TRUE(Near(PaintedColour(), kHoverColour));

    QTest::mousePress(button_, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button_->DrawState(), ButtonState::kPressed);
    EXPECT_TRUE(Near(PaintedColour(), kPressedColour));

    QTest::mouseRelease(button_, Qt::LeftButton, {}, inside);
    EXPECT_EQ(button_->DrawState(), ButtonState::kHover);
    EXPECT_EQ(clicks.count(), 1);

    QTest::mouseMove(&window_, kOutside);
    EXPECT_EQ(button_->DrawState(), ButtonState::kNormal);
    EXPECT_TRUE(Near(PaintedColour(), kNormalColour));

    button_->setEnabled(false);
    EXPECT_EQ(button_->DrawState(), ButtonState::kDisabled);
    EXPECT_TRUE(Near(PaintedColour(), kDisabledColour));
    button_->setEnabled(true);
    EXPECT_EQ(button_->DrawState(), ButtonState::kNormal);
}

// Images load in the order normal, hover, pressed, disabled and stop at the first failure: a
// missing pressed image leaves 2 loaded, so the disabled image is skipped even though its file
// exists; an empty hover path fails like a missing file.
TEST_F(ButtonPictureTest, ImagesLoadInOrderUntilTheFirstThatFails) {
    const QString missing = QString::fromStdString(folder_.Path()) + "missing.png";
    struct Case {
        QString hover;
        QString pressed;
        QString disabled;
        int loaded;
    } const cases[] = {
        {hover_, pressed_, disabled_, 4},    {hover_, pressed_, missing, 3},
        {hover_, missing, disabled_, 2},     {missing, pressed_, disabled_, 1},
        {QString(), pressed_, disabled_, 1},
    };
    const ButtonState states[] = {ButtonState::kNormal, ButtonState::kHover, ButtonState::kPressed,
                                  ButtonState::kDisabled};
    for (const Case& c : cases) {
        button_->SetImages(normal_, c.hover, c.pressed, c.disabled);
        // State i has an image exactly when i is below the loaded count, following the state order
        // above.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(button_->HasImage(states[i]), i < c.loaded)
                << "loaded " << c.loaded << ", state " << i;
        }
    }
    // A new set replaces the old one entirely, also when its first image fails.
    button_->SetImages(missing, hover_, pressed_, disabled_);
    for (ButtonState state : states) {
        EXPECT_FALSE(button_->HasImage(state));
    }
}

// The only image path is missing, so the button has no images at all, yet it still paints its
// caption and still clicks.
TEST_F(ButtonPictureTest, WithoutImagesTheCaptionShowsAndTheButtonClicks) {
    const QColor caption(250, 0, 250);
    button_->SetImages(QString::fromStdString(folder_.Path()) + "none.png");
    button_->setText("Apply");
    button_->SetCaptionColours(caption, caption, caption);
    QSignalSpy clicks(button_, &QAbstractButton::clicked);

    const QImage painted = Render(button_);
    // Counts pixels within a tolerance of 60 of the caption colour inside CaptionRect, since
    // antialiased text rarely hits the exact colour.
    EXPECT_GT(CountNear(painted, button_->CaptionRect(), caption, 60), 0);
    // Nothing is painted outside the caption: the parent shows through.
    EXPECT_EQ(painted.pixelColor(0, 0).alpha(), 0);

    QTest::mouseClick(button_, Qt::LeftButton, {}, button_->rect().center());
    EXPECT_EQ(clicks.count(), 1);
}

// Hover and pressed both use the active colour; disabling switches to the disabled colour even
// with the pointer still over the button.
TEST_F(ButtonPictureTest, CaptionColourFollowsTheState) {
    const QColor normal(68, 68, 79), active(216, 34, 40), disabled(1, 2, 3);
    button_->SetCaptionColours(normal, active, disabled);
    EXPECT_EQ(button_->CaptionColour(), normal);
    QTest::mouseMove(&window_, button_->geometry().center());
    EXPECT_EQ(button_->CaptionColour(), active);
    QTest::mousePress(button_, Qt::LeftButton, {}, button_->rect().center());
    EXPECT_EQ(button_->CaptionColour(), active);
    QTest::mouseRelease(button_, Qt::LeftButton, {}, button_->rect().center());
    button_->setEnabled(false);
    EXPECT_EQ(button_->CaptionColour(), disabled);
}

// Worked for 120x40 with margin 5: a left caption starts at x = 5 + 2 = 7, a right caption ends at
// 120 - 5 - 2 = 113, and a centred one has its middle within 1 pixel of 60.
TEST_F(ButtonPictureTest, CaptionIsPlacedByItsAlignmentCode) {
    constexpr int kMargin = 5;
    button_->resize(120, 40);
    button_->setText("Scan");
    button_->SetCaptionMargin(kMargin);
    const int w = button_->width();
    const int h = button_->height();
    struct Case {
        int code;
        enum { kLeftAtMargin, kRightAtMargin, kCentreX, kZeroX } x;
        enum { kCentreY, kTop, kBottom } y;
    } const cases[] = {
        {kCaptionCentre, Case::kCentreX, Case::kCentreY},
        {kCaptionLeft, Case::kLeftAtMargin, Case::kCentreY},
        {kCaptionRight, Case::kRightAtMargin, Case::kCentreY},
        {kCaptionTopCentre, Case::kCentreX, Case::kTop},
        {kCaptionBottomLeft, Case::kZeroX, Case::kBottom},
        {kCaptionBottomCentre, Case::kCentreX, Case::kBottom},
        {0, Case::kZeroX, Case::kTop},
        {0x400, Case::kZeroX, Case::kTop},
        {0xC00, Case::kZeroX, Case::kTop},
    };
    // Codes 0, 0x400 and 0xC00 are all expected to put the caption at the top-left corner, (0,0).
    for (const Case& c : cases) {
        button_->SetCaptionAlignment(c.code);
        const QRect r = button_->CaptionRect();
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
        // A zero-width rect would make the placement checks below meaningless, so the case stops
        // there.
        ASSERT_GT(r.width(), 0);
        switch (c.x) {
            case Case::kLeftAtMargin:
                EXPECT_EQ(r.left(), kMargin + 2);
                break;
            case Case::kRightAtMargin:
                EXPECT_EQ(r.left() + r.width(), w - kMargin - 2);
                break;
            case Case::kCentreX:
                // Integer halving allows one pixel of slack: a caption 25 wide starting at 48 has
                // its middle at 48 + 12 = 60.
                EXPECT_LE(std::abs(r.left() + r.width() / 2 - w / 2), 1);
                break;
            case Case::kZeroX:
                EXPECT_EQ(r.left(), 0);
                break;
        }
        switch (c.y) {
            case Case::kCentreY:
                EXPECT_LE(std::abs(r.top() + r.height() / 2 - h / 2), 1);
                break;
            case Case::kTop:
                EXPECT_EQ(r.top(), 0);
                break;
            case Case::kBottom:
                EXPECT_EQ(r.top() + r.height(), h);
                break;
        }
    }
}

// An unparented button: the same caption that fits in 400 pixels shrinks when the button is 140
// wide and stays inside 0..139.
TEST_F(ButtonPictureTest, ACaptionWiderThanTheButtonIsDrawnSmallerInsideIt) {
    CTButtonPicture button;
    button.setText(QStringLiteral("Device Customization"));
    button.SetCaptionFont(QString(), 17, 400);
    button.resize(400, 24);
    const QRect roomy = button.CaptionRect();
    button.resize(140, 24);
    const QRect tight = button.CaptionRect();
    EXPECT_LT(tight.width(), roomy.width());
    EXPECT_GE(tight.left(), 0);
    EXPECT_LE(tight.right(), 139);
}

// A caption much larger than 20x8 would centre or right-align to negative coordinates; its rect is
// kept at zero or above for every alignment tried.
TEST_F(ButtonPictureTest, CaptionNeverStartsAtNegativeCoordinates) {
    button_->resize(20, 8);
    button_->setText("A caption far wider than the button");
    for (int code : {kCaptionCentre, kCaptionRight, kCaptionBottomCentre, kCaptionBottomLeft}) {
        button_->SetCaptionAlignment(code);
        EXPECT_GE(button_->CaptionRect().left(), 0) << code;
        EXPECT_GE(button_->CaptionRect().top(), 0) << code;
    }
}

// Every caption-coloured pixel of the whole render must lie inside CaptionRect, so the reported
// rect and the painting agree.
TEST_F(ButtonPictureTest, CaptionIsPaintedWhereItsAlignmentPutsIt) {
    const QColor caption(250, 0, 250);
    button_->resize(120, 40);
    button_->setText("Scan");
    button_->SetCaptionColours(caption, caption, caption);
    for (int code : {kCaptionLeft, kCaptionRight, kCaptionBottomCentre}) {
        button_->SetCaptionAlignment(code);
        const QImage painted = Render(button_);
        const QRect r = button_->CaptionRect();
        const int all = CountNear(painted, painted.rect(), caption, 60);
        EXPECT_GT(all, 0) << code;
        EXPECT_EQ(CountNear(painted, r, caption, 60), all) << code;
    }
}

// A 20x10 image is drawn unscaled at the top-left, leaving pixel (78,28) transparent; a 160x20
// image is scaled to 80x30, so that same pixel takes its colour.
TEST_F(ButtonPictureTest, LargerImagesAreStretchedAndSmallerOnesDrawnAtTheTopLeft) {
    const QString small = test::WriteSolidPng(folder_.Path(), "small.png", {20, 10}, kHoverColour);
    button_->SetImages(small);
    QImage painted = Render(button_);
    EXPECT_TRUE(Near(painted.pixelColor(5, 5), kHoverColour));
    EXPECT_EQ(painted.pixelColor(kButtonSize.width() - 2, kButtonSize.height() - 2).alpha(), 0);

    const QString large = test::WriteSolidPng(folder_.Path(), "large.png", {160, 20}, kHoverColour);
    button_->SetImages(large);
    painted = Render(button_);
    EXPECT_TRUE(
        Near(painted.pixelColor(kButtonSize.width() - 2, kButtonSize.height() - 2), kHoverColour));
}

// The frame uses the active caption colour and appears only on hover: pixel (0,10) on the left
// edge is transparent before the move and black after it.
TEST_F(ButtonPictureTest, FrameOnHoverAndHandCursor) {
    const QColor active(0, 0, 0);
    button_->SetFrameOnHover(true);
    button_->SetCaptionColours(Qt::white, active, Qt::white);
    EXPECT_EQ(Render(button_).pixelColor(0, 10).alpha(), 0);
    QTest::mouseMove(&window_, button_->geometry().center());
    EXPECT_TRUE(Near(Render(button_).pixelColor(0, 10), active));
    EXPECT_EQ(button_->cursor().shape(), Qt::PointingHandCursor);
}

// The accessible name comes from the caption, or from the tooltip on a button with no caption, and
// follows later tooltip changes through the same interface.
TEST_F(ButtonPictureTest, AccessibilitySeesAPushButtonWithItsCaptionOrTooltip) {
    button_->setText("Apply");
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(button_);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->role(), QAccessible::Button);
    EXPECT_EQ(named->text(QAccessible::Name), "Apply");

    auto* image_only = new CTButtonPicture(&window_);
    image_only->setToolTip("Close");
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(image_only);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->role(), QAccessible::Button);
    EXPECT_EQ(close->text(QAccessible::Name), "Close");
    image_only->setToolTip("Minimise");
    EXPECT_EQ(close->text(QAccessible::Name), "Minimise");
}

// ring_pixels counts exactly ring-coloured pixels in the top and left strips of kFocusRingWidth;
// with the ring shown there must be at least width plus height of them, 110 for 80x30.
TEST_F(ButtonPictureTest, KeyboardFocusShowsARingAndSpaceClicksKeepingIt) {
    button_->SetImages(normal_, hover_, pressed_, disabled_);
    QSignalSpy clicks(button_, &QAbstractButton::clicked);
    // Edges of the button: the ring lies there, the image everywhere else.
    const auto ring_pixels = [&] {
        const QImage image = Render(button_);
        return test::CountNear(image, QRect(0, 0, kButtonSize.width(), kFocusRingWidth),
                               kFocusRingColour, 0) +
               test::CountNear(image, QRect(0, 0, kFocusRingWidth, kButtonSize.height()),
                               kFocusRingColour, 0);
    };
    EXPECT_EQ(ring_pixels(), 0);

    // Tab focus counts as keyboard focus, which shows the ring; focus gained by a click later does
    // not.
    button_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button_->hasFocus());
    EXPECT_TRUE(button_->ShowsFocusRing());
    EXPECT_GE(ring_pixels(), kButtonSize.width() + kButtonSize.height());
    EXPECT_TRUE(Near(PaintedColour(), kNormalColour)) << "the middle stays the image's";
    for (int press = 1; press <= 2; ++press) {
        // Each Space press clicks once while the button keeps both its focus and its ring.
        QTest::keyClick(button_, Qt::Key_Space);
        EXPECT_EQ(clicks.count(), press);
        EXPECT_TRUE(button_->hasFocus());
        EXPECT_TRUE(button_->ShowsFocusRing());
    }
    // Enter is no click: it never presses a page's button behind the operator's back.
    QTest::keyClick(button_, Qt::Key_Return);
    EXPECT_EQ(clicks.count(), 2);

    // Away and back by a click: the pointer shows where it is, no ring.
    focus_sink_->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring_pixels(), 0);
    // The click moves focus to the button by the mouse, so it is focused but draws no ring.
    QTest::mouseClick(button_, Qt::LeftButton);
    ASSERT_TRUE(button_->hasFocus());
    EXPECT_FALSE(button_->ShowsFocusRing());
    EXPECT_EQ(ring_pixels(), 0);
}

}  // namespace
}  // namespace plindar
