// Qt's own dialogs in the language of the language files: the save dialog the
// device list opens for a receipt, in Chinese and back in English.
#include "ui/qt_translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>

#include "support/temp_folder.h"

namespace plindar {
namespace {

struct save_dialog_texts {
    QString look_in;
    QString save;
    QString cancel;
};

// The texts of a save dialog made now, as the device list makes it.
save_dialog_texts SaveDialogTexts() {
    QFileDialog dialog(nullptr, QStringLiteral("Save receipt"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    save_dialog_texts texts;
    if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
        texts.look_in = label->text();
    }
    if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        if (QPushButton* save = box->button(QDialogButtonBox::Save)) {
            texts.save = save->text();
        }
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) {
            texts.cancel = cancel->text();
        }
    }
    return texts;
}

TEST(QtTranslationsTest, QtsDialogsFollowTheLanguageTheLanguageFilesChose) {
    EXPECT_EQ(QtLocaleOfLanguage("Chinese"), "zh_CN");
    EXPECT_EQ(QtLocaleOfLanguage("chinese"), "zh_CN");
    EXPECT_TRUE(QtLocaleOfLanguage("English").isEmpty());
    EXPECT_TRUE(QtLocaleOfLanguage("").isEmpty());

    const save_dialog_texts english = SaveDialogTexts();
    ASSERT_EQ(english.look_in, "Look in:");
    ASSERT_EQ(english.save, "&Save");
    ASSERT_EQ(english.cancel, "Cancel");

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(folder + QStringLiteral("/qtbase_zh_CN.qm"))) {
        GTEST_SKIP() << "Qt's translations are not installed (Debian: qt6-translations-l10n)";
    }
    ASSERT_TRUE(UseQtTranslations("Chinese"));
    const save_dialog_texts chinese = SaveDialogTexts();
    EXPECT_EQ(chinese.look_in, QString::fromUtf8("查找范围："));
    EXPECT_EQ(chinese.save, QString::fromUtf8("保存(&S)"));
    EXPECT_EQ(chinese.cancel, QString::fromUtf8("取消"));

    // English replaces the Chinese translations: Qt's texts as they are written.
    EXPECT_FALSE(UseQtTranslations("English"));
    const save_dialog_texts again = SaveDialogTexts();
    EXPECT_EQ(again.look_in, english.look_in);
    EXPECT_EQ(again.save, english.save);

    // A folder without Qt's files leaves the dialogs in English, and says so.
    test::TempFolder empty;
    EXPECT_FALSE(UseQtTranslations("Chinese", QString::fromStdString(empty.Path())));
    EXPECT_EQ(SaveDialogTexts().cancel, english.cancel);
}

}  // namespace
}  // namespace plindar
