// Skinned dialog base: background image and fill, keys that must not close it,
// rounded corners; and the separator line.
#include "ui/controls/t_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "support/temp_folder.h"
#include "ui/controls/color_line.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/crop/image_preview_ctrl.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

const QColor kImageColour(30, 90, 150);
const QColor kFillColour(248, 248, 248);

QColor PaintedAt(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

TEST(SkinnedDialogTest, EmptyBackgroundPathKeepsTheCurrentBackground) {
    test::TempFolder folder;
    CTDialog dialog;
    dialog.resize(200, 100);
    dialog.SetFillColour(kFillColour);
    dialog.SetFill(true);
    EXPECT_TRUE(test::Near(PaintedAt(&dialog, {50, 50}), kFillColour, 0));

    dialog.SetBackgroundImage(test::WriteSolidPng(folder.Path(), "bk.png", {20, 10}, kImageColour));
    ASSERT_TRUE(dialog.HasBackgroundImage());
    // Stretched over the whole dialog.
    EXPECT_TRUE(test::Near(PaintedAt(&dialog, {190, 90}), kImageColour));

    dialog.SetBackgroundImage(QString());
    EXPECT_TRUE(dialog.HasBackgroundImage());
    EXPECT_TRUE(test::Near(PaintedAt(&dialog, {50, 50}), kImageColour));

    // A file that does not load drops the image: the fill shows again.
    dialog.SetBackgroundImage(QString::fromStdString(folder.Path()) + "missing.png");
    EXPECT_FALSE(dialog.HasBackgroundImage());
    EXPECT_TRUE(test::Near(PaintedAt(&dialog, {50, 50}), kFillColour, 0));
}

TEST(SkinnedDialogTest, EnterAndEscapeNeverCloseIt) {
    CTDialog dialog;
    dialog.resize(200, 100);
    auto* button = new QPushButton("Default", &dialog);
    button->setDefault(true);
    QSignalSpy pressed(button, &QPushButton::clicked);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dialog, key);
        QTest::keyClick(button, key);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(pressed.count(), 0);
    // Other keys still reach the dialog's normal handling: Space presses the button.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(pressed.count(), 1);
}

TEST(SkinnedDialogTest, RoundCornersFollowTheWindowSize) {
    CTDialog dialog;
    dialog.resize(200, 100);
    ApplyRoundCorners(&dialog);
    // Resized before it shows (a page laid out later) and after.
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.mask().contains(QPoint(299, 199)));
    dialog.resize(200, 100);
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(dialog.mask().contains(QPoint(199, 99)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(100, 50)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(100, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(0, 50)));
    dialog.resize(400, 300);
    EXPECT_FALSE(dialog.mask().contains(QPoint(399, 299)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(300, 200)));
    // A second call re-cuts; it does not stack a second keeper.
    ApplyRoundCorners(&dialog);
    EXPECT_EQ(dialog.children().size(), 1);
}

TEST(SkinnedDialogTest, ChildPageIsNoWindowOfItsOwn) {
    QWidget host;
    CTDialog page(&host, DialogKind::kChildPage);
    EXPECT_FALSE(page.isWindow());
    CTDialog window(&host, DialogKind::kWindow);
    EXPECT_TRUE(window.isWindow());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
}

// A draggable window that counts the moves it would hand to the window manager.
class MoveCountingDialog : public CTDialog {
public:
    int moves = 0;

protected:
    bool StartWindowMove() override {
        ++moves;
        return true;
    }
};

TEST(SkinnedDialogTest, OnlyThePlainBackgroundStartsAMoveNeverAControlEnabledOrNot) {
    MoveCountingDialog dialog;
    dialog.resize(400, 300);
    dialog.SetDrag(true);
    // A page embedded in the window, as the main window holds its pages.
    auto* page = new CTDialog(&dialog, DialogKind::kChildPage);
    page->setGeometry(100, 100, 280, 180);

    auto* button = new CTButtonPicture(&dialog);
    button->setGeometry(10, 10, 60, 24);
    auto* disabled_button = new CTButtonPicture(page);
    disabled_button->setGeometry(10, 10, 60, 24);
    disabled_button->setEnabled(false);
    auto* disabled_edit = new CTEditGdiplus(page);
    disabled_edit->setGeometry(10, 50, 100, 24);
    disabled_edit->setEnabled(false);
    auto* label = new CTStaticGdiplus(QStringLiteral("Title"), page);
    label->setGeometry(120, 10, 100, 24);
    auto* link = new CTStaticGdiplus(QStringLiteral("Load template"), page);
    link->setGeometry(120, 50, 100, 24);
    QObject::connect(link, &CTStaticGdiplus::clicked, link, [] {});
    auto* disabled_link = new CTStaticGdiplus(QStringLiteral("Load template"), page);
    disabled_link->setGeometry(120, 90, 100, 24);
    QObject::connect(disabled_link, &CTStaticGdiplus::clicked, disabled_link, [] {});
    disabled_link->setEnabled(false);
    auto* picture = new CTPicture(page);
    picture->setGeometry(10, 130, 60, 24);
    auto* icon = new QLabel(page);
    icon->setGeometry(80, 130, 30, 30);
    // A control that lets presses it has no use for through: the crop view
    // outside its image (here: with none loaded).
    auto* view = new CImagePreviewCtrl(&dialog);
    view->setGeometry(10, 200, 80, 60);
    auto* line = new CColorLine(page);
    line->setGeometry(120, 130, 100, 5);
    // A control that is not one of ours, under a disabled parent.
    auto* box = new QWidget(page);
    box->setGeometry(230, 10, 40, 100);
    box->setEnabled(false);
    auto* nested = new QPushButton(QStringLiteral("x"), box);
    nested->setGeometry(0, 0, 40, 40);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const struct {
        const char* what;
        QWidget* target;
        bool moves;
    } cases[] = {
        {"the window's own background", &dialog, true},
        {"a page's background", page, true},
        {"a static text", label, true},
        {"a picture", picture, true},
        {"a plain label", icon, true},
        {"a separator line", line, true},
        {"a button", button, false},
        {"the crop view outside its image", view, false},
        {"a disabled button", disabled_button, false},
        {"a disabled edit box", disabled_edit, false},
        {"a link", link, false},
        {"a disabled link", disabled_link, false},
        {"a button in a disabled box", nested, false},
        {"the disabled box around it", box, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The window and the page are pressed where no child of theirs lies.
        const QPoint at = c.target == &dialog ? QPoint(50, 150)
                          : c.target == page  ? QPoint(150, 160)
                                              : c.target->rect().center();
        const QPoint in_window = c.target->mapTo(&dialog, at);
        dialog.moves = 0;
        // Through the window, as the display server delivers a press: the widget
        // under the pointer gets it first and passes on what it does not take.
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, in_window);
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, in_window);
        EXPECT_EQ(dialog.moves, c.moves ? 1 : 0);
        EXPECT_EQ(dialog.IsBackgroundAt(in_window), c.moves);
    }
    // Without the flag nothing moves it.
    dialog.SetDrag(false);
    dialog.moves = 0;
    QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 150));
    QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 150));
    EXPECT_EQ(dialog.moves, 0);
}

TEST(ColorLineTest, OneLineOfItsColourAcrossTheMiddle) {
    CColorLine line;
    line.resize(100, 5);
    EXPECT_EQ(line.Colour(), QColor(128, 128, 128));
    line.SetColour(QColor(235, 238, 237));
    const QImage painted = test::Render(&line);
    EXPECT_EQ(test::CountNear(painted, QRect(0, 2, 100, 1), QColor(235, 238, 237), 0), 100);
    EXPECT_EQ(test::CountNear(painted, painted.rect(), QColor(235, 238, 237), 0), 100);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&line);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Separator);
}

}  // namespace
}  // namespace plindar
