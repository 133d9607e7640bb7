// Window and menu translation with the shipped Chinese texts and with a language
// file of edge cases.
#include "ui/translate_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <filesystem>
#include <fstream>

#include "records/language.h"
#include "support/temp_folder.h"
#include "ui/controls/custom_combo_box.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

using test::kChineseLcid;

// Wraps a UTF-8 literal so that the expected Chinese texts compare as a QString rather than as raw
// bytes.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Each test starts with the shipped Chinese texts loaded from the staged folder. TearDown switches
// back to English so that later suites do not inherit Chinese captions.
class TranslateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLanguage(test::StageFolder(), kChineseLcid);
        // Stops the test at once if the Chinese language was not picked up, so a missing language
        // file is not reported as a string of translation failures.
        ASSERT_EQ(GetLanguageChoice().name, "Chinese");
    }
    void TearDown() override { InitLanguage("/nonexistent/", kEnglishLcid); }
};

// Captions are translated: window title, labels, buttons, group titles, check boxes and combo
// items. Descendants inside a group box are reached too. What the operator types or reads as data
// is left alone: edits, list items, spin suffixes, dates, progress formats and tooltips.
TEST_F(TranslateWindowTest, CaptionsAndComboItemsAreTranslatedValuesAreNot) {
    QDialog window;
    window.setWindowTitle("Note");
    auto* label = new QLabel("Cancel", &window);
    auto* skinned_label = new CTStaticGdiplus("Close", &window);
    auto* picture_button = new CTButtonPicture(&window);
    picture_button->setText("Ok");
    picture_button->setToolTip("Close");
    auto* push = new QPushButton("Apply", &window);
    auto* group = new QGroupBox("Status", &window);
    auto* nested = new QLabel("Exit", group);  // a descendant, not a direct child
    auto* check = new QCheckBox("Enable", group);
    // "..." has no entry in the language file, so it must stay as it is.
    auto* dots = new QPushButton("...", &window);
    auto* unknown = new QLabel("Not a text of the program", &window);
    // The lower-case "cancel" sits in an edit. It is a value, so it must not be changed even
    // though the labels below match their keys.
    auto* line = new QLineEdit("cancel", &window);
    auto* skinned_edit = new CTEditGdiplus(&window);
    skinned_edit->setText("Ok");
    auto* text = new QTextEdit("Cancel", &window);
    auto* list = new QListWidget(&window);
    list->addItem("Ok");
    auto* spin = new QSpinBox(&window);
    spin->setSuffix("Ok");
    auto* date = new QDateEdit(&window);
    auto* progress = new QProgressBar(&window);
    progress->setFormat("Ok");
    auto* combo = new CCustomComboBox(&window);
    combo->AddItem("Ok");
    combo->AddItem("Cancel", QIcon(QPixmap(4, 4)));
    combo->AddItem("eth0");
    combo->Select(1);
    auto* owned = new QDialog(&window);  // a window of its own, translated by itself
    auto* owned_label = new QLabel("Cancel", owned);
    // The date's text depends on the locale, so it is captured before translation and compared
    // after, not written out.
    const QString date_text = date->text();

    TranslateDialog(&window);

    EXPECT_EQ(window.windowTitle(), U("提示"));
    EXPECT_EQ(label->text(), U("取消"));
    EXPECT_EQ(skinned_label->text(), U("关闭"));
    EXPECT_EQ(picture_button->text(), U("确定"));
    EXPECT_EQ(picture_button->toolTip(), "Close");
    EXPECT_EQ(push->text(), U("应用"));
    EXPECT_EQ(group->title(), U("状态"));
    EXPECT_EQ(nested->text(), U("退出"));
    EXPECT_EQ(check->text(), U("启用"));
    EXPECT_EQ(dots->text(), "...");
    EXPECT_EQ(unknown->text(), "Not a text of the program");
    EXPECT_EQ(line->text(), "cancel");
    EXPECT_EQ(skinned_edit->text(), "Ok");
    EXPECT_EQ(text->toPlainText(), "Cancel");
    EXPECT_EQ(list->item(0)->text(), "Ok");
    EXPECT_EQ(spin->suffix(), "Ok");
    EXPECT_EQ(date->text(), date_text);
    EXPECT_EQ(progress->format(), "Ok");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), U("确定"));
    EXPECT_EQ(combo->itemText(1), U("取消"));
    EXPECT_EQ(combo->itemText(2), "eth0");
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_FALSE(combo->itemIcon(1).isNull());
    EXPECT_EQ(owned_label->text(), "Cancel");
    // The owned dialog stayed English under its parent's call and is translated only by its own
    // call.
    TranslateDialog(owned);
    EXPECT_EQ(owned_label->text(), U("取消"));
}

// A second call on the same window changes nothing, even after its texts were reset and a child
// was added. Three rounds of allocate-and-free make it likely that a new dialog lands on a freed
// address, which must still count as a new window.
TEST_F(TranslateWindowTest, AWindowIsTranslatedOnlyOnce) {
    QDialog window;
    window.setWindowTitle("Note");
    auto* label = new QLabel("Cancel", &window);
    TranslateDialog(&window);
    ASSERT_EQ(label->text(), U("取消"));

    label->setText("Cancel");
    window.setWindowTitle("Note");
    auto* later = new QLabel("Ok", &window);
    TranslateDialog(&window);
    EXPECT_EQ(label->text(), "Cancel");
    EXPECT_EQ(window.windowTitle(), "Note");
    EXPECT_EQ(later->text(), "Ok");

    // A new window is translated, also one that takes a freed window's place.
    for (int i = 0; i < 3; ++i) {
        auto* fresh = new QDialog;
        auto* fresh_label = new QLabel("Cancel", fresh);
        TranslateDialog(fresh);
        EXPECT_EQ(fresh_label->text(), U("取消"));
        delete fresh;
    }
}

TEST_F(TranslateWindowTest, ComboItemsKeepTheSelectionWhateverItIs) {
    // -1 means no selection, 0 is the first item and 2 is the last. Each must survive the
    // translation of every item.
    for (int selection : {-1, 0, 2}) {
        QComboBox combo;
        combo.addItems({"Ok", "Cancel", "Note"});
        combo.setCurrentIndex(selection);
        TranslateComboItems(&combo);
        EXPECT_EQ(combo.currentIndex(), selection);
        EXPECT_EQ(combo.itemText(2), U("提示"));
    }
}

TEST_F(TranslateWindowTest, MenusAreTranslatedDownIntoSubmenus) {
    QMenu menu;
    QAction* show = menu.addAction("Show Utility");
    QAction* separator = menu.addSeparator();
    QMenu* sub = menu.addMenu("Close");
    QAction* sub_ok = sub->addAction("Ok");
    QMenu* deeper = sub->addMenu("Note");
    QAction* deep = deeper->addAction("Cancel");
    QAction* untranslated = menu.addAction("eth0");
    menu.addMenu(sub);  // the same submenu twice must not be translated twice

    TranslateMenu(&menu);

    EXPECT_EQ(show->text(), U("显示主界面"));
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty());
    // The submenu's own action must keep pointing at the submenu. Its text is changed in place
    // rather than replaced by a new action.
    EXPECT_EQ(sub->menuAction()->text(), U("关闭"));
    EXPECT_EQ(sub->menuAction()->menu(), sub);
    EXPECT_EQ(sub_ok->text(), U("确定"));
    EXPECT_EQ(deeper->menuAction()->text(), U("提示"));
    EXPECT_EQ(deeper->menuAction()->menu(), deeper);
    EXPECT_EQ(deep->text(), U("取消"));
    // "eth0" has no entry and stays unchanged.
    EXPECT_EQ(untranslated->text(), "eth0");
}

// A language whose values are empty or a blank: an empty translation is never
// applied, a single blank is.
TEST(TranslateWindowEdgeTest, EmptyTranslationsAreNotAppliedBlanksAre) {
    // Language.ini maps LCID 9999 to the name Edge, and Edge.lng holds three entries in its
    // ProgramOutStr section. The keys are lower case while the captions are capitalised, and the
    // expectations below rely on the lookup matching them.
    test::TempFolder folder;
    std::filesystem::create_directories(folder.Path() + "Languages");
    std::ofstream(folder.Path() + "Languages/Language.ini") << "[LCID]\n9999=Edge\n";
    std::ofstream(folder.Path() + "Languages/Edge.lng")
        << "[ProgramOutStr]\nnothing=[~NullInfoZivev~]\nblank=[~Null~]\ntwo lines=one\\ntwo\n";
    InitLanguage(folder.Path(), 9999);

    QDialog window;
    window.setWindowTitle("Nothing");
    auto* nothing = new QLabel("Nothing", &window);
    auto* blank = new QLabel("Blank", &window);
    auto* lines = new QLabel("Two lines", &window);
    auto* combo = new QComboBox(&window);
    combo->addItems({"Nothing", "Blank"});
    QMenu menu;
    QAction* item = menu.addAction("Nothing");

    TranslateDialog(&window);
    TranslateMenu(&menu);

    // The "nothing" entry yields an empty translation, so the title, label, combo item and menu
    // item all keep "Nothing". The "blank" entry yields a single space, which is applied.
    EXPECT_EQ(window.windowTitle(), "Nothing");
    EXPECT_EQ(nothing->text(), "Nothing");
    EXPECT_EQ(blank->text(), " ");
    EXPECT_EQ(lines->text(), "one\ntwo");
    EXPECT_EQ(combo->itemText(0), "Nothing");
    EXPECT_EQ(combo->itemText(1), " ");
    EXPECT_EQ(item->text(), "Nothing");
    // This test has no fixture, so it restores English itself and later tests do not run in the
    // Edge language.
    InitLanguage("/nonexistent/", kEnglishLcid);
}

}  // namespace
}  // namespace plindar
