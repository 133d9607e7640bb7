// Skinned combo box: no selection at first, placeholder, selecting and reading,
// items with icons, the open list and how its items are painted.
#include "ui/controls/custom_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "ui/controls/focus_ring.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

// A green that stands out from the grey frame and text, so the icon's pixels can be found by
// colour in a render.
const QColor kIconColour(0, 160, 0);

// Fills an 18 × 18 pixmap with one colour, so any pixel inside the icon's square in a render can
// be matched against that colour.
QIcon SolidIcon(const QColor& colour) {
    QPixmap pixmap(18, 18);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

class ComboBoxTest : public ::testing::Test {
protected:
    // The window is shown and active so the combo has real geometry, receives hover moves and can
    // take focus; its 24-pixel height is what the size-hint check below expects.
    void SetUp() override {
        window_.resize(400, 300);
        combo_ = new CCustomComboBox(&window_);
        combo_->setGeometry(20, 20, 220, 24);
        ASSERT_TRUE(test::ShowActive(&window_));
    }

    QWidget window_;
    CCustomComboBox* combo_ = nullptr;
};

TEST_F(ComboBoxTest, StartsWithNothingSelectedAndAddingItemsKeepsIt) {
    combo_->SetPlaceholder("Select network adapter");
    EXPECT_EQ(combo_->GetSelection(), -1);
    EXPECT_EQ(combo_->AddItem("eth0"), 0);
    EXPECT_EQ(combo_->AddItem("eth1", SolidIcon(kIconColour)), 1);
    EXPECT_EQ(combo_->GetSelection(), -1);
    EXPECT_EQ(combo_->sizeHint().height(), 24);

    // The placeholder is painted in its light grey while nothing is selected; the
    // dark grey of a selection's text appears only once something is.
    const QColor placeholder(190, 190, 190), selection_text(50, 50, 50);
    // The left part of the box, from 8 pixels in and 150 wide over the full height, where the
    // placeholder or the selection's text is painted.
    const QRect text_area(8, 0, 150, 24);
    QImage painted = test::Render(combo_);
    // The placeholder is matched within 20 and the selection's text within 40, so the two greys
    // cannot be taken for each other.
    EXPECT_GT(test::CountNear(painted, text_area, placeholder, 20), 0);
    EXPECT_EQ(test::CountNear(painted, text_area, selection_text, 40), 0);

    combo_->Select(1);
    EXPECT_EQ(combo_->GetSelection(), 1);
    EXPECT_EQ(combo_->currentText(), "eth1");
    EXPECT_FALSE(combo_->itemIcon(1).isNull());
    EXPECT_TRUE(combo_->itemIcon(0).isNull());
    // The selected item's icon sits at the left, its text after it.
    painted = test::Render(combo_);
    // The 18-pixel icon starting at x 8 has its middle column at 8 + 9 = 17, and y 12 is the
    // middle of the 24-pixel height.
    EXPECT_TRUE(test::Near(painted.pixelColor(8 + 9, 12), kIconColour));
    EXPECT_GT(test::CountNear(painted, text_area, selection_text, 40), 0);

    // Adding an item after a selection has been made keeps that selection.
    combo_->AddItem("wlan0");
    EXPECT_EQ(combo_->GetSelection(), 1);

    // Without a placeholder too, the first item added is not selected by itself.
    CCustomComboBox bare(&window_);
    bare.AddItem("eth0");
    EXPECT_EQ(bare.GetSelection(), -1);

    // Select(1) comes first each time, so the check fails if an out-of-range Select is ignored;
    // -1, 3 (one past the last of three items) and -7 must all clear the selection.
    for (int index : {-1, 3, -7}) {
        combo_->Select(1);
        combo_->Select(index);
        EXPECT_EQ(combo_->GetSelection(), -1) << index;
    }
}

TEST_F(ComboBoxTest, FrameTurnsOrangeWhileHoveredOrOpen) {
    combo_->AddItem("eth0");
    EXPECT_EQ(combo_->FrameColour(), QColor(200, 200, 200));
    QTest::mouseMove(&window_, combo_->geometry().center());
    EXPECT_EQ(combo_->FrameColour(), QColor(255, 128, 31));
    // (380, 280) lies inside the 400 × 300 window but well away from the combo, so the pointer has
    // left it.
    QTest::mouseMove(&window_, QPoint(380, 280));
    EXPECT_EQ(combo_->FrameColour(), QColor(200, 200, 200));
    // Opened with no pointer over it, the frame is still orange.
    combo_->showPopup();
    EXPECT_TRUE(combo_->IsOpen());
    EXPECT_EQ(combo_->FrameColour(), QColor(255, 128, 31));
    combo_->hidePopup();
    EXPECT_FALSE(combo_->IsOpen());
}

TEST_F(ComboBoxTest, TheKeyboardsFocusShowsARingAndAClicksDoesNot) {
    combo_->AddItem("eth0");
    combo_->AddItem("eth1");
    // The line edit takes focus first, so the combo's focus later arrives with a chosen reason.
    auto* other = new QLineEdit(&window_);
    other->setGeometry(20, 200, 80, 24);
    other->show();
    other->setFocus();
    // Counts pixels of exactly kFocusRingColour, tolerance 0, in a 100-pixel strip of the top
    // edge.
    const auto ring_pixels = [&] {
        const QImage image = test::Render(combo_);
        // The straight part of the top edge, clear of the rounded corners.
        return test::CountNear(image, QRect(10, 0, 100, kFocusRingWidth), kFocusRingColour, 0);
    };
    EXPECT_EQ(ring_pixels(), 0);
    // Focus that comes from the keyboard shows the ring; more than 100 matching pixels means more
    // than one row of the strip is ring.
    combo_->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(combo_->ShowsFocusRing());
    EXPECT_GT(ring_pixels(), 100);
    // The arrows choose an adapter without opening the list.
    QTest::keyClick(combo_, Qt::Key_Down);
    EXPECT_EQ(combo_->GetSelection(), 0);
    EXPECT_TRUE(combo_->ShowsFocusRing());
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ring_pixels(), 0);
    // Focus gained by a click, with the list it opens closed again, shows no ring.
    QTest::mouseClick(combo_, Qt::LeftButton);
    combo_->hidePopup();
    EXPECT_FALSE(combo_->ShowsFocusRing());
}

TEST_F(ComboBoxTest, PickingAnItemInTheOpenListSelectsItAndClosesTheList) {
    for (const char* name : {"eth0", "eth1", "wlan0"}) {
        combo_->AddItem(name);
    }
    QSignalSpy changes(combo_, &QComboBox::currentIndexChanged);
    combo_->showPopup();
    QAbstractItemView* list = combo_->view();
    ASSERT_NE(qobject_cast<CDropListBoxWnd*>(list), nullptr);
    // The list is waited on until exposed, so the click below lands on a painted row.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(2, 0));
    // Clicks the middle of the third row's rectangle inside the list's viewport.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(combo_->GetSelection(), 2);
    EXPECT_EQ(changes.count(), 1);
    // Closing is waited for instead of checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !combo_->IsOpen(); }));
}

TEST_F(ComboBoxTest, OpenListHighlightsAndTicksTheSelectionOnly) {
    combo_->AddItem("eth0");
    combo_->AddItem("eth1");
    combo_->AddItem("disabled");
    combo_->SetItemEnabled(2, false);
    EXPECT_FALSE(combo_->IsItemEnabled(2));
    combo_->Select(1);
    auto* delegate = qobject_cast<CDropListItemDelegate*>(combo_->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);

    // Paints a single row straight into a transparent 200 × 30 image through the delegate, without
    // the popup; State_Enabled is always set, so only the item's own enabled flag can make it look
    // disabled.
    auto paint_row = [&](int row, QStyle::State state) {
        QStyleOptionViewItem option;
        option.initFrom(combo_->view());
        option.rect = QRect(0, 0, 200, 30);
        option.font = combo_->font();
        option.fontMetrics = QFontMetrics(option.font);
        option.state = state | QStyle::State_Enabled;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        delegate->paint(&painter, option, combo_->model()->index(row, 0));
        return image;
    };
    const QColor highlight(235, 244, 255), tick(20, 80, 200), separator(235, 235, 235);
    // Row 1 is the selection: highlighted without any hover state and ticked in the rightmost 30
    // pixels.
    const QImage selected = paint_row(1, QStyle::State_None);
    EXPECT_TRUE(test::Near(selected.pixelColor(10, 6), highlight, 2));
    EXPECT_GT(test::CountNear(selected, QRect(170, 0, 30, 30), tick, 40), 0);

    const QImage other = paint_row(0, QStyle::State_None);
    EXPECT_TRUE(test::Near(other.pixelColor(10, 6), Qt::white, 2));
    EXPECT_EQ(test::CountNear(other, QRect(170, 0, 30, 30), tick, 40), 0);
    // A separator under every item but the last, 12 pixels in from each side.
    EXPECT_TRUE(test::Near(other.pixelColor(100, 29), separator, 2));
    // x 5 falls inside the 12-pixel margin, so the separator row stays white there.
    EXPECT_TRUE(test::Near(other.pixelColor(5, 29), Qt::white, 2));

    const QImage pointed = paint_row(0, QStyle::State_MouseOver);
    EXPECT_TRUE(test::Near(pointed.pixelColor(10, 6), highlight, 2));

    // The disabled row is the last of three: hovering does not highlight it, its text is grey and
    // it has no separator.
    const QImage disabled = paint_row(2, QStyle::State_MouseOver);
    EXPECT_TRUE(test::Near(disabled.pixelColor(10, 6), Qt::white, 2));
    EXPECT_GT(test::CountNear(disabled, disabled.rect(), QColor(180, 180, 180), 30), 0);
    EXPECT_TRUE(test::Near(disabled.pixelColor(100, 29), Qt::white, 2));  // the last item
}

TEST_F(ComboBoxTest, ItemsThatDoNotFitAreTheOnesWithATooltip) {
    combo_->AddItem("eth0");
    combo_->AddItem("Intel(R) Ethernet Connection I219-V with a very long description text");
    auto* delegate = qobject_cast<CDropListItemDelegate*>(combo_->view()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    QStyleOptionViewItem option;
    // The same 220-pixel width as the combo; the short name fits and the long one does not.
    option.rect = QRect(0, 0, 220, 30);
    option.font = combo_->font();
    EXPECT_TRUE(delegate->TextFits(option, combo_->model()->index(0, 0)));
    EXPECT_FALSE(delegate->TextFits(option, combo_->model()->index(1, 0)));
}

TEST_F(ComboBoxTest, AccessibilitySeesAComboBoxWithItsSelection) {
    combo_->AddItem("eth0");
    combo_->AddItem("eth1");
    combo_->Select(1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo_);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    EXPECT_EQ(iface->text(QAccessible::Value), "eth1");
}

}  // namespace
}  // namespace plindar
