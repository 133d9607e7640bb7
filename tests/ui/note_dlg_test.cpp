// Message dialog: results for each way of ending it, keys that leave it open, the
// buttons shown, translated captions, placement and what accessibility sees.
#include "ui/note_dlg.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "records/language.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

using test::EndIfStillOpen;
using test::kChineseLcid;
using test::kLeftOpen;

// Runs `dialog` modally and does `act` on it once the nested loop runs.
int RunModal(CNoteDlg* dialog, const std::function<void(CNoteDlg*)>& act) {
    // The zero-delay timer fires only once exec below is running its own event loop, so `act` runs
    // while the dialog is modal and the result exec returns is the one `act` caused.
    QTimer::singleShot(0, dialog, [dialog, act] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        act(dialog);
    });
    // Called before exec, since once exec starts this function does not get control back until the
    // dialog ends.
    EndIfStillOpen(dialog);
    return dialog->exec();
}

class NoteDlgTest : public ::testing::Test {
protected:
    // Puts the language back to English after every test, so the Chinese captions loaded by the
    // translation test do not reach later tests, such as the accessibility names checked in
    // English.
    void TearDown() override { InitLanguage("/nonexistent/", kEnglishLcid); }
};

// Only Ok gives kNoteOk; Cancel, the close mark and a close request all give kNoteCancel, with or
// without the Cancel button.
TEST_F(NoteDlgTest, EachWayOfEndingItGivesItsResult) {
    struct Case {
        const char* name;
        bool show_cancel;
        std::function<void(CNoteDlg*)> act;
        int result;
    } const cases[] = {
        {"Ok", true, [](CNoteDlg* d) { test::ClickButton(d->OkButton()); }, kNoteOk},
        {"Cancel", true, [](CNoteDlg* d) { test::ClickButton(d->CancelButton()); }, kNoteCancel},
        {"close button", true, [](CNoteDlg* d) { test::ClickButton(d->CloseButton()); },
         kNoteCancel},
        {"window manager close", true, [](CNoteDlg* d) { d->close(); }, kNoteCancel},
        {"Ok without Cancel", false, [](CNoteDlg* d) { test::ClickButton(d->OkButton()); },
         kNoteOk},
        {"close button without Cancel", false,
         [](CNoteDlg* d) { test::ClickButton(d->CloseButton()); }, kNoteCancel},
        {"Alt+F4 without Cancel", false, [](CNoteDlg* d) { d->close(); }, kNoteCancel},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, since each exec ends with the dialog closed.
        CNoteDlg dialog("Note", "Please select the devices!", c.show_cancel);
        EXPECT_EQ(RunModal(&dialog, c.act), c.result) << c.name;
    }
}

TEST_F(NoteDlgTest, EnterAndEscapeLeaveItOpen) {
    for (bool show_cancel : {true, false}) {
        CNoteDlg dialog("Note", "Are you sure close program?", show_cancel);
        bool open_after_keys = false;
        const int result = RunModal(&dialog, [&](CNoteDlg* d) {
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(d, key);
                // Each key is sent to the dialog and to each button shown, so neither the dialog
                // nor a focused button may end on Escape, Return or Enter.
                QTest::keyClick(d->OkButton(), key);
                if (show_cancel) {
                    QTest::keyClick(d->CancelButton(), key);
                }
            }
            // Lets any close these keys may have queued take effect before visibility is checked.
            QCoreApplication::processEvents();
            open_after_keys = d->isVisible();
            // Ending with Ok makes exec return; a result of kNoteOk shows that none of the keys
            // ended the dialog first with some other result.
            test::ClickButton(d->OkButton());
        });
        EXPECT_TRUE(open_after_keys) << show_cancel;
        EXPECT_EQ(result, kNoteOk) << show_cancel;
    }
}

TEST_F(NoteDlgTest, TheKeyboardStartsOnOkAndSpaceAnswersWithIt) {
    for (bool show_cancel : {true, false}) {
        CNoteDlg dialog("Note", "Are you sure close program?", show_cancel);
        QWidget* first = nullptr;
        bool ring = false;
        const int result = RunModal(&dialog, [&](CNoteDlg* d) {
            // The focus is read as soon as the dialog is exposed, before any key, to show where
            // the keyboard starts.
            first = QApplication::focusWidget();
            ring = d->OkButton()->ShowsFocusRing();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        });
        EXPECT_EQ(first, dialog.OkButton()) << "not the close mark; " << show_cancel;
        EXPECT_TRUE(ring) << show_cancel;
        EXPECT_EQ(result, kNoteOk) << show_cancel;
    }
}

TEST_F(NoteDlgTest, CancelShowsOnlyWithTheFlag) {
    CNoteDlg with("Note", "text", true);
    CNoteDlg without("Note", "text", false);
    for (CNoteDlg* dialog : {&with, &without}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    EXPECT_TRUE(with.CancelButton()->isVisible());
    EXPECT_TRUE(with.OkButton()->isVisible());
    EXPECT_FALSE(without.CancelButton()->isVisible());
    EXPECT_TRUE(without.OkButton()->isVisible());
    // The close mark stays visible without Cancel, so the dialog can still be dismissed with a
    // Cancel result.
    EXPECT_TRUE(without.CloseButton()->isVisible());
}

TEST_F(NoteDlgTest, ShowNoteRunsTheMessageModallyAndReturnsTheResult) {
    for (NoteButtons buttons : {NoteButtons::kOkOnly, NoteButtons::kOkCancel}) {
        // Starts as true so the OkOnly pass fails if the timer never reached the dialog.
        bool cancel_visible = true;
        // ShowNote builds its dialog itself, so the timer finds it as the active modal widget once
        // ShowNote's loop is running; an ASSERT in the lambda only leaves the lambda.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CNoteDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EndIfStillOpen(dialog);
            cancel_visible = dialog->CancelButton()->isVisible();
            EXPECT_EQ(dialog->MessageLabel()->text(), "Are you sure close program?");
            test::ClickButton(dialog->OkButton());
        });
        EXPECT_EQ(ShowNote("Note", "Are you sure close program?", buttons), kNoteOk);
        EXPECT_EQ(cancel_visible, buttons == NoteButtons::kOkCancel);
    }
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CNoteDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EndIfStillOpen(dialog);
        dialog->close();
    });
    // Closing ShowNote's dialog must give kNoteCancel, just as closing a CNoteDlg directly does.
    EXPECT_EQ(ShowNote("Confirm Exit", "Exit?", NoteButtons::kOkCancel), kNoteCancel);
}

TEST_F(NoteDlgTest, CaptionsAreTranslatedButTitleAndTextShowAsGiven) {
    InitLanguage(test::StageFolder(), kChineseLcid);
    // Fails early if the staged Chinese language did not load, which would make the caption checks
    // meaningless.
    ASSERT_EQ(TranslateText("Ok"), "确定");
    // The message is the word "Cancel", which has a translation, so showing it as given proves the
    // dialog does not translate its text.
    CNoteDlg dialog("Note", "Cancel", true);
    EXPECT_EQ(dialog.OkButton()->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(dialog.CancelButton()->text(), QString::fromUtf8("取消"));
    // Callers translate title and text; the dialog must not translate them again.
    EXPECT_EQ(dialog.TitleLabel()->text(), "Note");
    EXPECT_EQ(dialog.MessageLabel()->text(), "Cancel");
    EXPECT_EQ(dialog.CloseButton()->toolTip(), QString::fromUtf8("关闭"));
}

TEST_F(NoteDlgTest, AccessibilityNamesEveryControl) {
    CNoteDlg dialog("Note", "Please select the devices!", true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    struct Case {
        QObject* control;
        QAccessible::Role role;
        QString name;
    } const cases[] = {
        {&dialog, QAccessible::Dialog, "Note"},
        {dialog.TitleLabel(), QAccessible::StaticText, "Note"},
        {dialog.MessageLabel(), QAccessible::StaticText, "Please select the devices!"},
        {dialog.OkButton(), QAccessible::Button, "Ok"},
        {dialog.CancelButton(), QAccessible::Button, "Cancel"},
        {dialog.CloseButton(), QAccessible::Button, "Close"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(iface, nullptr) << c.name.toStdString();
        EXPECT_EQ(iface->role(), c.role) << c.name.toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    }
}

// The dialog is 415 by 162, centred on its owner's frame within 2 pixels, has a light background
// at (200, 80) and a shape mask that leaves out the corner (0, 0).
TEST_F(NoteDlgTest, LookAndPlacement) {
    QWidget owner;
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CNoteDlg dialog("Note", "text", true, &owner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(415, 162));
    EXPECT_LE((dialog.geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(test::Near(dialog.grab().toImage().pixelColor(200, 80), QColor(248, 248, 248), 0));
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    // Ok ends at x = 398, 16 pixels from the right edge, and Cancel ends at 322, 9 pixels before
    // Ok.
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(332, 128, 67, 27));
    EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(252, 128, 71, 27));

    CNoteDlg alone("Note", "text", false);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With no owner, the dialog is centred on the primary screen's available area.
    EXPECT_LE((alone.geometry().center() - screen.center()).manhattanLength(), 2);
}

TEST_F(NoteDlgTest, AMessageLongerThanTheBoxMakesItTallerInsteadOfCuttingLines) {
    const QString longer =
        "No permission to capture on this adapter.\nRun Plindar as root, or give it the capture "
        "capability once:\nsudo setcap cap_net_raw,cap_net_admin=eip /opt/plindar/plindar\nThen "
        "start it again.";
    CNoteDlg dialog("Note", longer, true);
    // The message is broken at 320 pixels; the number of lines times the line height is the height
    // the label needs.
    const QStringList lines = BreakStaticText(longer, dialog.MessageLabel()->TextFont(), 320);
    const int needed = lines.size() * QFontMetrics(dialog.MessageLabel()->TextFont()).height();
    ASSERT_GT(needed, 60) << "the text should not fit the short box";
    EXPECT_GE(dialog.MessageLabel()->height(), needed);
    // The dialog grows by exactly as much as the label grows past its default 60, and both buttons
    // move down by the same amount.
    const int extra = dialog.height() - 162;
    EXPECT_EQ(extra, dialog.MessageLabel()->height() - 60);
    EXPECT_EQ(dialog.OkButton()->geometry(), QRect(332, 128 + extra, 67, 27));
    EXPECT_EQ(dialog.CancelButton()->geometry(), QRect(252, 128 + extra, 71, 27));
    // At the default size the gap below Ok is 162 - 154 = 8 pixels; at least 7 must remain after
    // growing.
    EXPECT_GE(dialog.height() - dialog.OkButton()->geometry().bottom(), 7);
}

TEST_F(NoteDlgTest, TheMessageBreaksBetweenWordsAtTheWidthOfItsBox) {
    struct message_case {
        const char* text;
        // The English breaks take out the spaces between words, so joining with a space gives back
        // the text; the Chinese breaks take out nothing.
        const char* joint;  // what the breaks took out
    } const cases[] = {
        {"Are you sure you want to modify the device configuration? Every selected device "
         "restarts once the configuration has been written to it.",
         " "},
        {"确定要修改配置吗？所有选中的设备都将在写入配置后重新启动，请勿在此期间断开电源或网线。",
         ""},
    };
    for (const message_case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        CNoteDlg dialog("Note", text, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const CTStaticGdiplus* message = dialog.MessageLabel();
        const QStringList lines = BreakStaticText(text, message->DrawFont(), message->width());
        ASSERT_GT(lines.size(), 1) << c.text;
        EXPECT_EQ(lines.join(QString::fromUtf8(c.joint)), text);
        const QFontMetrics metrics(message->DrawFont());
        for (const QString& line : lines) {
            // No line may be wider than the label, and no line may start with the full-width comma
            // or the full stop.
            EXPECT_LE(metrics.horizontalAdvance(line), message->width()) << line;
            EXPECT_FALSE(line.startsWith(QString::fromUtf8("，")) ||
                         line.startsWith(QString::fromUtf8("。")))
                << line;
        }
        // The label must be tall enough for every line at the font's line height.
        EXPECT_GE(message->height(), lines.size() * metrics.height());
    }
}

}  // namespace
}  // namespace plindar
