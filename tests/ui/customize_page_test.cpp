// The customization page on its own and on a simulated segment: choices and
// their name buttons, the layout that follows them, the batch sheet's road from
// Edit to Apply, and what a run sends.
#include "ui/customize/customize_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "content/batch_sheet.h"
#include "content/biff8_writer.h"
#include "content/config_xml.h"
#include "content/logo/logo_image.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "records/sql_management.h"
#include "ui/controls/color_line.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/customize_test_support.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;
using test::CountLines;
using test::NoteRecorder;
using test::ReadWholeFile;
using test::sheet_row_values;

using test::kWaitMs;
// The holder matches the window's page area, and the page is centred in it. For a 420x256 page the
// top-left corner is at ((817-420)/2, (540-256)/2) = (198, 142).
const QSize kHolderSize(817, 540);

// Returns every stored device's mac as text, sorted by mac. The three counters are filled by the
// query but not needed here.
std::vector<std::string> StoredMacs(CSqlManagement& store) {
    std::vector<ap_info_stu> devices;
    int total = 0, successes = 0, failures = 0;
    store.QueryDevices(&devices, &total, &successes, &failures, true, SORT_BY_MAC, "");
    std::vector<std::string> macs;
    for (const ap_info_stu& device : devices) {
        // ReadFixedText turns the fixed-size mac field of the record into a std::string.
        macs.push_back(ReadFixedText(device.mac));
    }
    return macs;
}

// Received files are kept under the mac without colons, so "AA:BB:CC:DD:EE:FF" becomes
// "AABBCCDDEEFF".
std::string WithoutColons(std::string mac) {
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    return mac;
}

// Places the page in a fixed-size holder and replaces its file chooser and crop runner with queues
// and answers that each test sets before clicking.
class CustomizePageTest : public ::testing::Test {
protected:
    // The language is set before MakePage, because the page reads its captions when it is built.
    void SetUp() override {
        InitLanguage(test::StageFolder(), kEnglishLcid);
        holder_.setFixedSize(kHolderSize);
        MakePage();
        holder_.show();
        // Layout and visibility checks need the holder actually on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder_));
    }
    void TearDown() override {
        // Clears any editor variable a test set and restores English after tests that switch
        // language.
        qunsetenv(CBatchSheetOpener::kEditorVariable);
        InitLanguage(test::StageFolder(), kEnglishLcid);
    }

    // Rebuilds the page from scratch, for example after a language change, and installs both hooks
    // again each time.
    void MakePage() {
        delete page_;
        page_ = new CDeviceCustomizationDlg(services_, nullptr, &holder_);
        // Records each filter requested and answers from files_ in order. An empty queue answers
        // nullopt, which acts like the operator cancelling the file dialog.
        page_->SetFileChooser([this](QWidget*, const QString& filter) -> std::optional<QString> {
            filters_.push_back(filter);
            if (files_.empty()) {
                return std::nullopt;
            }
            std::optional<QString> answer = files_.front();
            files_.pop_front();
            return answer;
        });
        // Records the source, notes whether the page was visible while cropping, and returns
        // crop_answer_; an unset answer acts as a cancelled crop.
        page_->SetCropRunner([this](const QString& source, QWidget*) {
            crop_sources_.push_back(source);
            visible_during_crop_ = page_->isVisible();
            return crop_answer_;
        });
        // The stand-in programs end at once; that is not a hand-over here.
        page_->SheetOpener()->SetHandOverWindow(std::chrono::milliseconds(0));
        page_->show();
    }

    std::string Folder() const { return program_.Path(); }
    QString WriteConfig(const std::string& name) {
        // The name is chosen by the caller, so a test can vary the extension's case while keeping
        // the same content.
        std::ofstream(Folder() + name, std::ios::binary) << test::kCustomizeConfigXml;
        return QString::fromStdString(Folder() + name);
    }
    // Fits the logo but is no JPEG: the page re-encodes it.
    QString SmallLogo() {
        return test::WriteSolidPng(Folder(), "small.png", QSize(100, 40), Qt::red);
    }
    // A baseline JPEG that fits: the page takes the file itself.
    QString SmallJpeg() {
        const QString path = QString::fromStdString(Folder() + "small.jpg");
        QImage image(100, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "JPEG", kLogoJpegQuality));
        return path;
    }
    // The logo chosen by the last choice, once it is known to be a prepared file.
    QString PreparedLogo(const std::string& base) {
        // A prepared logo is named base, a dash, three dash-separated two-digit groups and .jpg,
        // inside kLogoOutputFolder; for example small-10-11-12.jpg. The whole path must match.
        const QString path = page_->LogoPath();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                           QRegularExpression::escape(QString::fromStdString(
                                               Folder() + kLogoOutputFolder + "/" + base)) +
                                           "-\\d\\d-\\d\\d-\\d\\d\\.jpg"))
                        .match(path)
                        .hasMatch())
            << path.toStdString();
        return path;
    }
    QString LargeLogo() {
        // At 400x100 this image is too large to take as it is; choosing it sends it through the
        // crop runner, as the cancelled-crop test checks.
        return test::WriteSolidPng(Folder(), "large.png", QSize(400, 100), Qt::blue);
    }
    void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Choose(QWidget* select, const QString& file) {
        // The answer is queued before the click, so the chooser finds it when the button asks.
        files_.push_back(file);
        Click(select);
    }

    // The page's editor: a filler that copies `filled` over the sheet.
    void UseSheetFiller(const std::string& filled) {
        // The release file exists, empty, before the filler script is written with its path.
        std::ofstream(Folder() + "release");
        const std::string script =
            test::WriteSheetFiller(Folder(), filled, Counter(), Folder() + "release");
        // Replaces the variable a previous case may have set, so each call points at a new filler.
        qputenv(CBatchSheetOpener::kEditorVariable, QByteArray::fromStdString(script));
    }
    // The filler adds one line here per run; CountLines reads this file.
    std::string Counter() const { return Folder() + "editor-runs"; }
    bool WaitForEditorRuns(int runs) {
        // Waits for the exact run count and for the page to be enabled again; both must hold
        // before the next click.
        return QTest::qWaitFor([&] { return CountLines(Counter()) == runs && page_->isEnabled(); },
                               kWaitMs);
    }

    // program_ is declared before services_. Members are initialised in declaration order, so
    // services_ is built from an existing folder path.
    test::ProgramFolderScope program_;
    // The page works on no engine until a test starts one (StartEngine).
    page_services_stu services_ = test::StagedServices(program_.Path());
    QWidget holder_;
    // MakePage deletes the previous page before building the next one.
    CDeviceCustomizationDlg* page_ = nullptr;
    std::deque<QString> files_;
    // One entry per chooser call, so a test can check the first or the last filter asked for.
    std::vector<QString> filters_;
    std::vector<QString> crop_sources_;
    std::optional<QString> crop_answer_;
    // Starts true, so a false value shows the crop runner was called while the page was hidden.
    bool visible_during_crop_ = true;
};

TEST_F(CustomizePageTest, ThePageShrinksBy34ForEachHiddenNameButtonAndStaysCentred) {
    struct layout_case {
        bool logo;
        bool config;
        int height;
        int config_select_top;
        int config_name_top;  // -1: hidden
        int apply_top;
    };
    // Each visible name button adds 34 to the page height, starting from 256. With both shown: 256
    // + 34 + 34 = 324. Apply sits 36 above the bottom (324 - 36 = 288). A logo name pushes the
    // config select down by 34 (136 to 170). The config name sits 34 below the config select.
    const layout_case cases[] = {
        {false, false, 256, 136, -1, 220},
        {true, false, 290, 170, -1, 254},
        {false, true, 290, 136, 170, 254},
        {true, true, 324, 170, 204, 288},
    };
    const QString logo = SmallLogo();
    const QString config = WriteConfig("config.xml");
    for (const layout_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "logo " << c.logo << ", config " << c.config);
        // Both choices are cleared first, so each case starts with no name buttons.
        page_->DeleteLogo();
        page_->DeleteConfigFile();
        if (c.logo) {
            Choose(page_->LogoSelectButton(), logo);
        }
        if (c.config) {
            Choose(page_->ConfigSelectButton(), config);
        }
        EXPECT_EQ(page_->size(), QSize(420, c.height));
        // The page is recentred after each resize. At height 290: ((817-420)/2, (540-290)/2) =
        // (198, 125).
        EXPECT_EQ(page_->pos(), QPoint((817 - 420) / 2, (540 - c.height) / 2));
        EXPECT_EQ(page_->LogoNameButton()->isVisible(), c.logo);
        EXPECT_EQ(page_->ConfigNameButton()->isVisible(), c.config);
        // The logo name button's geometry is the same in every case, whether it is visible or not.
        EXPECT_EQ(page_->LogoNameButton()->geometry(), QRect(191, 92, 209, 28));
        EXPECT_EQ(page_->LogoSelectButton()->size(), QSize(99, 28));
        EXPECT_EQ(page_->ConfigSelectButton()->y(), c.config_select_top);
        if (c.config_name_top >= 0) {
            EXPECT_EQ(page_->ConfigNameButton()->geometry(),
                      QRect(191, c.config_name_top, 209, 28));
        }
        EXPECT_EQ(page_->ApplyButton()->y(), c.apply_top);
        // Apply's bottom edge stays inside the page at every height.
        EXPECT_LE(page_->ApplyButton()->geometry().bottom(), c.height - 1);
    }
}

TEST_F(CustomizePageTest, CaptionsKeepTheirBlanksAndTheMenusCarryTheirCommands) {
    struct language_case {
        unsigned lcid;
        const char* title;
        const char* select;
        const char* logo_label;
        const char* edit;
        const char* remove;
        const char* formats;
        const char* import;
    };
    // The select caption keeps its ten leading blanks in both languages, and the two multi-line
    // notes keep their line breaks.
    const language_case cases[] = {
        {kEnglishLcid, "Device Customization", "          Select", "Logo Customization", "Edit",
         "Delete", "Supported formats: JPG, PNG, JPEG |\nMaximum size: 10KB",
         "Import pre-configured file for batch\ndeployment"},
        {2052, "设备定制", "          选择", "Logo 定制", "编辑", "删除",
         "支持格式：JPG、PNG、JPEG |\n最大大小：10KB", "导入预配置文件，\n用于批量部署"},
    };
    for (const language_case& c : cases) {
        SCOPED_TRACE(c.lcid);
        // The language is switched before MakePage, so the new page reads the new captions.
        InitLanguage(test::StageFolder(), c.lcid);
        MakePage();
        EXPECT_EQ(page_->TitleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(page_->LogoLabel()->text(), QString::fromUtf8(c.logo_label));
        EXPECT_EQ(page_->LogoSelectButton()->text(), QString::fromUtf8(c.select));
        EXPECT_EQ(page_->ConfigSelectButton()->text(), QString::fromUtf8(c.select));
        // Keys hold the line breaks escaped; the page shows them as line breaks.
        EXPECT_EQ(page_->FormatsNote()->text(), QString::fromUtf8(c.formats));
        EXPECT_EQ(page_->ImportNote()->text(), QString::fromUtf8(c.import));

        struct menu_case {
            QMenu* menu;
            const char* name;
            int edit;
            int remove;
        };
        // Each menu keeps its object name, and its two actions carry command ids in their data.
        // The ids differ between the logo menu and the config menu.
        for (const menu_case& m : {menu_case{page_->LogoMenu(), "menu131", 32786, 32785},
                                   menu_case{page_->ConfigMenu(), "menu134", 32788, 32787}}) {
            EXPECT_EQ(m.menu->objectName(), m.name);
            EXPECT_EQ(m.menu->title(), "Operate");
            // Giving both name buttons a file name and relaying out makes them visible, so they
            // can raise their context menus.
            page_->LogoNameButton()->setText("      x.png");
            page_->ConfigNameButton()->setText("      x.xml");
            page_->RelayoutPage();
            QWidget* button = m.menu == page_->LogoMenu()
                                  ? static_cast<QWidget*>(page_->LogoNameButton())
                                  : page_->ConfigNameButton();
            // Emitting the signal directly stands in for a right click at (5, 5) on the button.
            emit button->customContextMenuRequested(QPoint(5, 5));
            // The menu's actions are read only once it is showing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m.menu->isVisible(); }, 5000));
            const QList<QAction*> items = m.menu->actions();
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[0]->text(), QString::fromUtf8(c.edit));
            EXPECT_EQ(items[0]->data().toInt(), m.edit);
            EXPECT_EQ(items[1]->text(), QString::fromUtf8(c.remove));
            EXPECT_EQ(items[1]->data().toInt(), m.remove);
            // Hidden so the next menu case starts with no menu open.
            m.menu->hide();
        }
    }
    // The look: fonts, colours and the separators.
    EXPECT_EQ(page_->TitleLabel()->TextFont().pixelSize(), 17);
    EXPECT_EQ(page_->TitleLabel()->TextFont().weight(), QFont::DemiBold);
    EXPECT_EQ(page_->TitleLabel()->StateColour(), QColor(68, 68, 79));
    EXPECT_EQ(page_->ConfigLabel()->TextFont().pixelSize(), 17);
    EXPECT_EQ(page_->ConfigLabel()->StateColour(), QColor(68, 68, 79));
    EXPECT_EQ(page_->ImportNote()->TextFont().pixelSize(), 16);
    EXPECT_EQ(page_->ImportNote()->StateColour(), QColor(181, 181, 190));
    EXPECT_EQ(page_->TopLine()->Colour(), QColor(235, 237, 237));
    EXPECT_EQ(page_->BottomLine()->Colour(), QColor(235, 237, 237));
}

// What a screen reader says of each button: the caption without the blanks that
// make room for an icon, and for a file-name button what file it is, its full
// path as the description.
TEST_F(CustomizePageTest,
       AccessibilityNamesEachButtonWithoutBlanksAndTheFileButtonsByWhatTheyHold) {
    struct named {
        const char* english;
        const char* chinese;
        // A function rather than a pointer, because the page is rebuilt for each language and the
        // buttons change with it.
        std::function<QWidget*(CDeviceCustomizationDlg*)> control;
    };
    const named cases[] = {
        {"Select", "选择", [](auto* p) { return p->LogoSelectButton(); }},
        {"Select", "选择", [](auto* p) { return p->ConfigSelectButton(); }},
        {"Logo file", "Logo 文件", [](auto* p) { return p->LogoNameButton(); }},
        {"Configuration file", "配置文件", [](auto* p) { return p->ConfigNameButton(); }},
        {"Apply", "应用", [](auto* p) { return p->ApplyButton(); }},
        {"Cancel", "取消", [](auto* p) { return p->CancelButton(); }},
    };
    for (unsigned lcid : {kEnglishLcid, 2052u}) {
        SCOPED_TRACE(lcid);
        InitLanguage(test::StageFolder(), lcid);
        MakePage();
        // Both choices are made so that the two name buttons are visible and have file
        // descriptions.
        const QString logo = SmallJpeg();
        const QString config = WriteConfig("config.xml");
        Choose(page_->LogoSelectButton(), logo);
        Choose(page_->ConfigSelectButton(), config);
        for (const named& c : cases) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.control(page_));
            ASSERT_NE(iface, nullptr) << c.english;
            EXPECT_EQ(iface->role(), QAccessible::Button) << c.english;
            // The accessible name drops the blanks that the select captions carry.
            EXPECT_EQ(iface->text(QAccessible::Name),
                      QString::fromUtf8(lcid == kEnglishLcid ? c.english : c.chinese))
                << c.english;
        }
        // SmallJpeg is taken as it is, so the description is the path the page holds as its logo.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(page_->LogoNameButton())
                      ->text(QAccessible::Description),
                  page_->LogoPath());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(page_->ConfigNameButton())
                      ->text(QAccessible::Description),
                  config);
    }
}

TEST_F(CustomizePageTest, MenuCommandsDeleteTheChoiceAndDeletingTheFileForgetsTheSheet) {
    Choose(page_->LogoSelectButton(), SmallLogo());
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    ASSERT_TRUE(page_->LogoChosen() && page_->ConfigChosen());

    // Action 0 is Edit and action 1 is Delete. With only the config name button left, the page is
    // 256 + 34 = 290 high.
    page_->LogoMenu()->actions()[1]->trigger();  // Delete
    EXPECT_FALSE(page_->LogoChosen());
    EXPECT_EQ(page_->height(), 290);

    // Edit from the menu builds the sheet; Delete then forgets it too.
    UseSheetFiller(Folder() + "missing.xls");
    NoteRecorder notes;
    page_->ConfigMenu()->actions()[0]->trigger();  // Edit
    // The wait for zero runs needs only the page enabled again and a sheet path set; the filler's
    // run is not needed.
    ASSERT_TRUE(WaitForEditorRuns(0) && !page_->BatchSheetPath().empty());
    page_->ConfigMenu()->actions()[1]->trigger();  // Delete
    EXPECT_FALSE(page_->ConfigChosen());
    EXPECT_TRUE(page_->BatchSheetPath().empty());
    // Deleting the configuration also forgets the sheet, and with no name buttons the height is
    // back to 256.
    EXPECT_EQ(page_->height(), 256);
}

TEST_F(CustomizePageTest, AnApplyAfterACancelledCropAndNoConfigurationAsksForAChoice) {
    const QString large = LargeLogo();
    Choose(page_->LogoSelectButton(), large);
    // The large logo went to the crop runner. With crop_answer_ unset, the crop is cancelled and
    // no logo is chosen.
    ASSERT_EQ(crop_sources_, std::vector<QString>{large});
    // The page was hidden while cropping and is shown again after.
    EXPECT_FALSE(visible_during_crop_);
    EXPECT_TRUE(page_->isVisible());
    EXPECT_FALSE(page_->LogoChosen());
    EXPECT_FALSE(page_->LogoNameButton()->isVisible());

    NoteRecorder notes;
    Click(page_->ApplyButton());
    // Apply with nothing chosen raises one note, titled "Note", with no Cancel button, and sends
    // nothing.
    EXPECT_EQ(notes.Texts(), std::vector<QString>{"Please choose xml or logo info!"});
    EXPECT_EQ(notes.Seen()[0].title, "Note");
    EXPECT_FALSE(notes.Seen()[0].cancel_visible);
    // The image filter, translated, in Qt's form.
    EXPECT_EQ(filters_.at(0),
              "Image Files (*.png *.jpg *.jpeg *.bmp);;PNG Files (*.png);;"
              "JPEG Files (*.jpg *.jpeg);;BMP Files (*.bmp)");
}

TEST_F(CustomizePageTest, TheLogoNameFollowsTheCropAndAFileThatIsNoImageIsRefused) {
    // A baseline JPEG that fits is taken as it is.
    const QString small = SmallJpeg();
    Choose(page_->LogoSelectButton(), small);
    // A baseline JPEG that fits is taken without cropping, and the page keeps the chosen path.
    EXPECT_TRUE(crop_sources_.empty());
    EXPECT_EQ(page_->LogoPath(), small);
    // The name button shows six blanks followed by the file name, and its tooltip holds the full
    // path.
    EXPECT_EQ(page_->LogoNameButton()->text(), "      small.jpg");
    EXPECT_EQ(page_->LogoNameButton()->toolTip(), small);

    // Any other image that fits is re-encoded whole, and the new file is the logo
    // the page shows and sends.
    Choose(page_->LogoSelectButton(), SmallLogo());
    EXPECT_TRUE(crop_sources_.empty());
    // The PNG fits, so it is re-encoded into a new JPEG of the same 100x40 size, and that file
    // becomes the logo.
    const QString encoded = PreparedLogo("small");
    EXPECT_EQ(page_->LogoNameButton()->text(), "      " + QFileInfo(encoded).fileName());
    EXPECT_EQ(page_->LogoNameButton()->toolTip(), encoded);
    QImageReader reader(encoded);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(100, 40));

    // A larger one is cropped; Edit crops the current logo again.
    crop_answer_ = QString::fromStdString(Folder() + "cropped-10-11-12.png");
    Choose(page_->LogoSelectButton(), LargeLogo());
    EXPECT_EQ(page_->LogoPath(), *crop_answer_);
    EXPECT_EQ(page_->LogoNameButton()->text(), "      cropped-10-11-12.png");
    EXPECT_EQ(page_->LogoNameButton()->toolTip(), *crop_answer_);
    // Resetting the answer makes the Edit click's crop a cancelled one. A cancelled re-crop leaves
    // no logo chosen, and the page visible.
    crop_answer_.reset();
    Click(page_->LogoNameButton());
    EXPECT_EQ(crop_sources_.back(), QString::fromStdString(Folder() + "cropped-10-11-12.png"));
    EXPECT_FALSE(page_->LogoChosen());
    EXPECT_TRUE(page_->isVisible());

    // Text dressed as an image would reach the devices as their logo.
    Choose(page_->LogoSelectButton(), small);
    const QString fake = test::WriteBytes(Folder(), "fake.png", "not an image at all");
    NoteRecorder notes;
    Choose(page_->LogoSelectButton(), fake);
    // The fake image raises exactly one note and leaves the previous logo and name unchanged.
    ASSERT_EQ(notes.Seen().size(), 1u);
    EXPECT_EQ(page_->LogoPath(), small);
    EXPECT_EQ(page_->LogoNameButton()->text(), "      small.jpg");
}

TEST_F(CustomizePageTest, EditRefusesAnUpperCaseXmlExtensionThatApplyWouldSend) {
    // Every question in this test is answered Cancel.
    NoteRecorder notes({kNoteCancel});
    // Edit with no configuration chosen gives the first note, asking for an xml file.
    page_->EditConfigFile();
    Choose(page_->ConfigSelectButton(), WriteConfig("CONFIG.XML"));
    // The configuration chooser asks only for .xml files, yet the file chosen here has an
    // upper-case extension.
    EXPECT_EQ(filters_.back(), "Files (*.xml)");
    // Edit refuses the upper-case extension: no sheet is built and the sheet folder is not
    // created.
    Click(page_->ConfigNameButton());
    EXPECT_TRUE(page_->BatchSheetPath().empty());
    EXPECT_FALSE(fs::exists(Folder() + kBatchSheetFolder));
    // Apply still offers to submit the same file; the answer is Cancel.
    Click(page_->ApplyButton());  // answered Cancel
    EXPECT_EQ(notes.Texts(),
              (std::vector<QString>{"Please select the xml file", "Modify file is not .xml file!",
                                    "Are you sure you want to submit configration?"}));
    // Only a configuration is chosen, so the run mode is configuration alone.
    EXPECT_EQ(page_->RunMode(), kRunConfig);
}

// On a simulated segment whose devices keep every file they receive.
class CustomizeSendTest : public CustomizePageTest {
protected:
    // Replaces the page's services with the engine's and rebuilds the page. The scan fills the
    // store, and macs_ then holds the devices sorted by mac.
    void StartEngine(uint32_t devices, std::optional<std::chrono::milliseconds> resend = {}) {
        sim_device_options options;
        options.count = devices;
        if (resend) {
            // A test that sends the same file twice in a row: the second is new.
            options.duplicate_window = *resend;
        }
        options.store_dir = Folder() + "received";
        engine_ = std::make_unique<test::CPageTestEngine>(options);
        // The page is handed the engine as the window hands it its own.
        services_ = engine_->Services(Folder());
        MakePage();
        // FollowRuns is started before the scan and before any Apply.
        engine_->FollowRuns();
        ASSERT_TRUE(engine_->ScanNow());
        macs_ = StoredMacs(engine_->Store());
        ASSERT_EQ(macs_.size(), devices);
    }
    std::string Received(const std::string& mac, const char* what) {
        const std::string path = Folder() + "received/" + WithoutColons(mac) + "/" + what;
        return fs::exists(path) ? ReadWholeFile(path) : std::string();
    }
    // Polls until every listed device holds a non-empty file named what, or until kWaitMs runs
    // out.
    bool WaitForReceived(const std::vector<std::string>& macs, const char* what) {
        return QTest::qWaitFor(
            [&] {
                for (const std::string& mac : macs) {
                    if (Received(mac, what).empty()) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    }
    // A run under way refuses the next Apply: a test that applies again waits for
    // this one to settle, as the operator waits for the device list to say so.
    bool WaitForRunEnd() {
        // Polls the engine's apply run until it reports Ended.
        return QTest::qWaitFor([&] { return engine_->ApplyRun().Ended(); }, kWaitMs);
    }
    // Decides the wireless columns from the first stored device.
    bool WirelessColumns() {
        ap_info_stu first{};
        engine_->Store().GetDeviceByMac(macs_.front(), &first);
        return DecideWirelessColumns(first);
    }
    custom_value_stu Template() {
        custom_value_stu templ{};
        EXPECT_TRUE(ParseTemplateXml(Folder() + "config.xml", &templ));
        return templ;
    }
    // For example, Row("A") gives loid-A, login-A, ssid-A and psk-A-2345678.
    static sheet_row_values Row(const std::string& tag) {
        return {{BATCH_FIELD_LOID, "loid-" + tag},
                {BATCH_FIELD_LOGIN_PASSWORD, "login-" + tag},
                {BATCH_FIELD_SSID_2_4G, "ssid-" + tag},
                {BATCH_FIELD_WLAN_PSK_2_4G, "psk-" + tag + "-2345678"}};
    }

    std::unique_ptr<test::CPageTestEngine> engine_;
    std::vector<std::string> macs_;
};

// Without Edit no sheet is built, so every device gets the chosen file byte for byte. No logo is
// sent, no batch folder appears, and no device records are kept.
TEST_F(CustomizeSendTest, ConfigurationOnlyWithoutEditSendsEveryDeviceTheSameFile) {
    StartEngine(3);
    page_->SetSelectedDevices(macs_);
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    NoteRecorder notes;
    Click(page_->ApplyButton());
    ASSERT_TRUE(WaitForReceived(macs_, "para.1"));
    EXPECT_EQ(notes.Texts(), std::vector<QString>{"Are you sure you want to submit configration?"});
    for (const std::string& mac : macs_) {
        EXPECT_EQ(Received(mac, "para.1"), test::kCustomizeConfigXml) << mac;
        EXPECT_EQ(Received(mac, "logo.1"), "") << mac;
    }
    EXPECT_FALSE(fs::exists(Folder() + kBatchSheetFolder));
    EXPECT_TRUE(page_->DeviceRecords().empty());
}

TEST_F(CustomizeSendTest, AValueErrorShowsOneMessageReopensTheSheetAndSendsNothing) {
    StartEngine(2);
    page_->SetSelectedDevices(macs_);
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    sheet_row_values broken = Row("B");
    // A space in the second device's login password is the value the page rejects. Its message
    // names that device's mac.
    broken[BATCH_FIELD_LOGIN_PASSWORD] = "has space";
    ASSERT_TRUE(test::WriteFilledSheet(Folder() + "filled.xls", Template(), WirelessColumns(),
                                       macs_, {Row("A"), broken}));
    UseSheetFiller(Folder() + "filled.xls");
    NoteRecorder notes;
    Click(page_->ConfigNameButton());
    ASSERT_TRUE(WaitForEditorRuns(1));
    Click(page_->ApplyButton());
    // Apply reopens the sheet, so the editor run count goes from 1 to 2.
    ASSERT_TRUE(WaitForEditorRuns(2));
    const std::vector<QString> texts = notes.Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Are you sure you want to modify configration?");
    EXPECT_EQ(texts[1], "Are you sure you want to submit configration?");
    EXPECT_TRUE(texts[2].startsWith(
        QString::fromStdString("The MAC:" + macs_[1] + " loginPassword is invalid.")))
        << texts[2];
    // Nothing is written to the modify folder, no device receives a file, and every device's
    // para_status stays 0.
    EXPECT_FALSE(fs::exists(Folder() + kModifyXmlFolder));
    EXPECT_FALSE(fs::exists(Folder() + "received"));
    for (const std::string& mac : macs_) {
        ap_info_stu row{};
        ASSERT_TRUE(engine_->Store().GetDeviceByMac(mac, &row));
        EXPECT_EQ(row.para_status, 0) << mac;
    }
}

TEST_F(CustomizeSendTest, AColumnErrorNamesTheColumnReopensTheSheetAndSendsNothing) {
    StartEngine(2);
    page_->SetSelectedDevices(macs_);
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    // The operator inserted a column before loid: every later value would shift.
    std::vector<batch_column_stu> columns =
        BatchSheetColumns(Template(), Template().wanCount, WirelessColumns());
    const auto loid = std::find_if(columns.begin(), columns.end(), [](const batch_column_stu& c) {
        return c.field == BATCH_FIELD_LOID;
    });
    ASSERT_NE(loid, columns.end());
    // The index of loid among the expected columns, which is where the extra "note" column is
    // inserted.
    const uint32_t inserted = static_cast<uint32_t>(loid - columns.begin());
    CBiff8Workbook book;
    const int sheet = book.AddSheet("Sheet1");
    // Writes columns.size() + 1 sheet columns. At the inserted index the header is "note" and
    // every cell is "x". Any expected column at index c is written one column to the right when c
    // is at or after the insertion point.
    for (uint32_t c = 0; c <= columns.size(); ++c) {
        const bool extra = c == inserted;
        const batch_column_stu* column = extra ? nullptr : &columns[c < inserted ? c : c - 1];
        book.SetText(sheet, 0, c, extra ? std::string("note") : column->header);
        for (uint32_t r = 0; r < macs_.size(); ++r) {
            // Cells in the mac column hold the real macs, cells in WAN name columns hold the
            // template's WAN names, and every other cell holds "ploam01".
            std::string value = extra ? "x" : "ploam01";
            if (!extra && column->field == BATCH_FIELD_MAC) {
                value = macs_[r];
            } else if (!extra && column->field == BATCH_FIELD_WAN_NAME) {
                value = Template().WanName[column->wan];
            }
            book.SetText(sheet, r + 1, c, value);
        }
    }
    ASSERT_TRUE(book.Save(Folder() + "filled.xls"));
    UseSheetFiller(Folder() + "filled.xls");
    NoteRecorder notes;
    Click(page_->ConfigNameButton());
    ASSERT_TRUE(WaitForEditorRuns(1));
    Click(page_->ApplyButton());
    ASSERT_TRUE(WaitForEditorRuns(2)) << "the sheet is opened again";
    const std::vector<QString> texts = notes.Texts();
    ASSERT_EQ(texts.size(), 3u);
    // The message names the unexpected header.
    EXPECT_TRUE(texts[2].contains("\"note\", is not a column of the batch sheet")) << texts[2];
    EXPECT_FALSE(fs::exists(Folder() + kModifyXmlFolder));
    EXPECT_FALSE(fs::exists(Folder() + "received"));
}

TEST_F(CustomizeSendTest, ASecondOpeningKeepsTheChoicesAndSendsRowsByPositionOnceAccepted) {
    StartEngine(4);
    const std::vector<std::string> first = {macs_[0], macs_[1]};
    const std::vector<std::string> second = {macs_[2], macs_[3]};
    page_->SetSelectedDevices(first);
    Choose(page_->LogoSelectButton(), SmallLogo());
    const QString logo = PreparedLogo("small");
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    ASSERT_TRUE(test::WriteFilledSheet(Folder() + "filled.xls", Template(), WirelessColumns(),
                                       first, {Row("A"), Row("B")}));
    UseSheetFiller(Folder() + "filled.xls");
    NoteRecorder notes;
    Click(page_->ConfigNameButton());
    ASSERT_TRUE(WaitForEditorRuns(1));
    const std::string sheet = page_->BatchSheetPath();
    ASSERT_FALSE(sheet.empty());

    // Selecting other devices keeps the logo, the configuration file and the sheet already built.
    page_->SetSelectedDevices(second);
    EXPECT_EQ(page_->SelectedDevices(), second);
    EXPECT_EQ(page_->LogoPath(), logo);
    EXPECT_EQ(page_->ConfigPath(), QString::fromStdString(Folder() + "config.xml"));
    EXPECT_EQ(page_->BatchSheetPath(), sheet);
    EXPECT_TRUE(page_->LogoChosen() && page_->ConfigChosen());

    // Rows are matched by position: second[0] is sent row A and second[1] row B.
    Click(page_->ApplyButton());
    ASSERT_TRUE(WaitForReceived(second, "para.1"));
    ASSERT_TRUE(WaitForReceived(second, "logo.1"));
    // The rows name the first devices: the operator is asked, and Ok sends.
    const std::vector<QString> texts = notes.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "Are you sure you want to submit logo and configration?");
    // The mismatch question comes after the submit question and lists each row whose mac differs
    // from the device in its position. The recorder's default answer lets the send go ahead.
    EXPECT_EQ(texts.back().toStdString(),
              "Row 1 of the batch sheet is for " + first[0] + ", but the 1st selected device is " +
                  second[0] + ".\nRow 2 of the batch sheet is for " + first[1] +
                  ", but the 2nd selected device is " + second[1] +
                  ".\n\nSend the batch sheet to the selected devices anyway?");
    const std::string a = Received(second[0], "para.1");
    const std::string b = Received(second[1], "para.1");
    EXPECT_NE(a.find("Value=\"loid-A\""), std::string::npos) << a;
    EXPECT_NE(b.find("Value=\"loid-B\""), std::string::npos) << b;
    EXPECT_EQ(a.find("loid-B"), std::string::npos);
    EXPECT_EQ(Received(second[0], "logo.1"), ReadWholeFile(logo.toStdString()));
    EXPECT_EQ(Received(first[0], "para.1"), "");
    // Accepting a mismatch does not reopen the sheet, so the editor ran only once.
    EXPECT_EQ(CountLines(Counter()), 1);
}

// Sheets whose mac cells agree with the devices in every way the rule allows:
// Apply asks nothing beyond its usual question, and each device gets its row.
TEST_F(CustomizeSendTest, RowsThatFitTheDevicesAreSentWithoutAMismatchQuestion) {
    // A zero duplicate window lets each case's send arrive as a new file, para.1 to para.4.
    StartEngine(2, std::chrono::milliseconds(0));
    page_->SetSelectedDevices(macs_);
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    struct fitting_sheet {
        const char* name;
        std::vector<std::string> mac_cells;
    };
    // The second device's mac in lower case, differing only by case.
    const std::string lower = QString::fromStdString(macs_[1]).toLower().toStdString();
    const fitting_sheet kSheets[] = {
        {"equal", macs_},
        {"case only", {macs_[0], lower}},
        {"empty mac cell", {"", macs_[1]}},
        {"more rows than devices", {macs_[0], macs_[1], "02:5A:00:00:00:99"}},
    };
    int run = 0;
    for (const fitting_sheet& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        ++run;
        const std::string filled = Folder() + "filled-" + std::to_string(run) + ".xls";
        const std::string tag = std::to_string(run);
        std::vector<sheet_row_values> rows = {Row("A" + tag), Row("B" + tag), Row("C" + tag)};
        // The rows are cut to the number of mac cells: two, or three when there is an extra row
        // for a mac no device has.
        rows.resize(sheet.mac_cells.size());
        ASSERT_TRUE(
            test::WriteFilledSheet(filled, Template(), WirelessColumns(), sheet.mac_cells, rows));
        UseSheetFiller(filled);
        NoteRecorder notes;
        Click(page_->ConfigNameButton());
        // Editor runs add up across cases, so the run count equals the case number.
        ASSERT_TRUE(WaitForEditorRuns(run));
        Click(page_->ApplyButton());
        const std::string received = "para." + tag;
        ASSERT_TRUE(WaitForReceived(macs_, received.c_str()));
        // A run still under way would refuse the next case's Apply.
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_EQ(notes.Texts(),
                  (std::vector<QString>{"Are you sure you want to modify configration?",
                                        "Are you sure you want to submit configration?"}));
        EXPECT_NE(Received(macs_[0], received.c_str()).find("Value=\"loid-A" + tag + "\""),
                  std::string::npos);
        EXPECT_NE(Received(macs_[1], received.c_str()).find("Value=\"loid-B" + tag + "\""),
                  std::string::npos);
    }
}

// A device without a row would be sent an empty one: the page says which and what
// to do, and offers no "send anyway", however the operator answers.
TEST_F(CustomizeSendTest, ASheetWithTooFewRowsIsRefusedWithoutOfferingToSendAnyway) {
    StartEngine(3);
    page_->SetSelectedDevices(macs_);
    Choose(page_->ConfigSelectButton(), WriteConfig("config.xml"));
    ASSERT_TRUE(test::WriteFilledSheet(Folder() + "filled.xls", Template(), WirelessColumns(),
                                       {macs_[0], macs_[1]}, {Row("A"), Row("B")}));
    UseSheetFiller(Folder() + "filled.xls");
    // Every note is answered Ok, to show that even Ok sends nothing.
    NoteRecorder notes({kNoteOk, kNoteOk, kNoteOk});
    Click(page_->ConfigNameButton());
    ASSERT_TRUE(WaitForEditorRuns(1));
    Click(page_->ApplyButton());
    EXPECT_EQ(notes.Texts(),
              (std::vector<QString>{
                  "Are you sure you want to modify configration?",
                  "Are you sure you want to submit configration?",
                  QString::fromStdString(
                      "The batch sheet has no row for the 3rd selected device, " + macs_[2] +
                      ".\nEvery selected device needs a row in the batch sheet; add the missing "
                      "rows.")}));
    ASSERT_EQ(notes.Seen().size(), 3u);
    // The third note has no Cancel button: it is a refusal, not a question.
    EXPECT_FALSE(notes.Seen()[2].cancel_visible) << "a refusal, not a question";
    // Gives any send half a second to appear before checking that nothing arrived.
    QTest::qWait(500);
    EXPECT_FALSE(fs::exists(Folder() + kModifyXmlFolder));
    EXPECT_FALSE(fs::exists(Folder() + "received"));
    // The missing row does not reopen the sheet, so the editor ran only once.
    EXPECT_EQ(CountLines(Counter()), 1) << "a mismatch does not reopen the sheet";
    for (const std::string& mac : macs_) {
        ap_info_stu row{};
        ASSERT_TRUE(engine_->Store().GetDeviceByMac(mac, &row));
        EXPECT_EQ(row.para_status, 0) << mac;
    }
}

TEST_F(CustomizeSendTest, ARetryPutsBackWhatTheRunSentAndFeedsEachDeviceItsOwnRow) {
    StartEngine(4, std::chrono::milliseconds(0));
    page_->SetSelectedDevices(macs_);
    const QString logo = SmallJpeg();
    Choose(page_->LogoSelectButton(), logo);
    const QString config = WriteConfig("config.xml");
    Choose(page_->ConfigSelectButton(), config);
    ASSERT_TRUE(test::WriteFilledSheet(Folder() + "filled.xls", Template(), WirelessColumns(),
                                       macs_, {Row("A"), Row("B"), Row("C"), Row("D")}));
    UseSheetFiller(Folder() + "filled.xls");
    NoteRecorder notes;
    Click(page_->ConfigNameButton());
    ASSERT_TRUE(WaitForEditorRuns(1));
    const std::string sheet = page_->BatchSheetPath();
    Click(page_->ApplyButton());
    ASSERT_TRUE(WaitForReceived(macs_, "para.1"));
    ASSERT_TRUE(WaitForReceived(macs_, "logo.1"));
    // "Retry failed" is offered once the run is over.
    ASSERT_TRUE(WaitForRunEnd());

    // Since the run the operator dropped the logo and picked another file.
    page_->DeleteLogo();
    Choose(page_->ConfigSelectButton(), WriteConfig("other.xml"));
    const std::vector<std::string> failed = {macs_[1], macs_[3]};
    // Entering retry mode puts back the run's logo, configuration and sheet, overriding the
    // changes made since.
    page_->SetRetryDevices(failed);
    EXPECT_TRUE(page_->RetryingFailed());
    EXPECT_EQ(page_->SelectedDevices(), failed);
    EXPECT_TRUE(page_->LogoChosen() && page_->ConfigChosen());
    EXPECT_EQ(page_->LogoPath(), logo);
    EXPECT_EQ(page_->ConfigPath(), config);
    EXPECT_EQ(page_->BatchSheetPath(), sheet);

    // The notes seen so far, so only the retry's notes are compared.
    const size_t asked = notes.Texts().size();
    Click(page_->ApplyButton());
    // Each retried device receives its second configuration and logo.
    ASSERT_TRUE(WaitForReceived(failed, "para.2"));
    ASSERT_TRUE(WaitForReceived(failed, "logo.2"));
    // No mismatch to ask about: each retried device found the row naming it.
    const std::vector<QString> texts = notes.Texts();
    EXPECT_EQ(std::vector<QString>(texts.begin() + asked, texts.end()),
              std::vector<QString>{"Are you sure you want to submit logo and configration?"});
    // Rows are looked up by mac here: macs_[1] gets row B and macs_[3] gets row D, not the first
    // two rows.
    EXPECT_NE(Received(macs_[1], "para.2").find("Value=\"loid-B\""), std::string::npos);
    EXPECT_NE(Received(macs_[3], "para.2").find("Value=\"loid-D\""), std::string::npos);
    EXPECT_EQ(Received(macs_[1], "logo.2"), ReadWholeFile(logo.toStdString()));
    // Waits so that any send to the devices not retried would show up.
    QTest::qWait(500);
    EXPECT_EQ(Received(macs_[0], "para.2"), "");
    EXPECT_EQ(Received(macs_[2], "para.2"), "");

    // An ordinary opening goes back to rows by position.
    page_->SetSelectedDevices(failed);
    EXPECT_FALSE(page_->RetryingFailed());
}

}  // namespace
}  // namespace plindar
