// A customization run through the window on a simulated segment: scan, tick
// every device, choose a logo and a configuration file, fill the batch sheet in a
// stand-in spreadsheet program and apply; each device gets its own file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "content/batch_sheet.h"
#include "content/config_xml.h"
#include "content/logo/logo_image.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "ui/controls/t_button_picture.h"
#include "ui/crop/avatar_crop_dlg.h"
#include "ui/customize/crop_runner.h"
#include "ui/customize/customize_page.h"
#include "ui/customize_test_support.h"
#include "ui/device_list_window.h"
#include "ui/grid/device_table_view.h"
#include "ui/page_test_engine.h"
#include "ui/pages/devices_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;
using test::NoteRecorder;
using test::ReadWholeFile;

// Four simulated devices. The device list, the sheet rows and the per-device checks all loop over
// this count.
constexpr uint32_t kCustomizeDevices = 4;
using test::kWaitMs;

// One end-to-end run through the real window. It goes from the device list to the customization
// page and back, and it checks what each simulated device finally holds on disk.
TEST(CustomizeFlowTest, EachDeviceGetsItsOwnRewrittenFileAndTheSameLogo) {
    // The note texts checked at the end are the English ones, so the language is set before any
    // window is built.
    InitLanguage(test::StageFolder(), kEnglishLcid);
    test::ProgramFolderScope program;
    const std::string folder = program.Path();
    sim_device_options devices;
    devices.count = kCustomizeDevices;
    // Each simulated device stores what it receives under received/<mac without colons>/, which
    // the received lambda below reads back.
    devices.store_dir = folder + "received";
    test::CPageTestEngine engine(devices);
    // The store must already hold the scanned devices when the window is built, so the device list
    // shows them.
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(folder), TrayMode::kNoTray);
    std::vector<std::string> macs;
    // ShowDeviceList fills macs in list order. The page's selection and the sheet rows are both
    // checked against that order.
    CDevicesControlDlg* list = test::ShowDeviceList(window, kCustomizeDevices, &macs);
    auto* page = dynamic_cast<CDeviceCustomizationDlg*>(window.Page(PAGE_CUSTOMIZE));
    ASSERT_TRUE(list && page);
    CDeviceTableView* grid = list->Grid();

    // The seams: files the operator picks, and the crop dialog's output.
    std::deque<QString> files = {
        test::WriteSolidPng(folder, "logo.png", QSize(600, 120), QColor(10, 120, 200)), [&] {
            // The lambda runs while the deque is built, so the configuration file exists before
            // the chooser hands out its path. It is the second answer, after the logo.
            std::ofstream(folder + "config.xml", std::ios::binary) << test::kCustomizeConfigXml;
            return QString::fromStdString(folder + "config.xml");
        }()};
    // Each chooser call takes the next queued path. The first call, from the logo select button,
    // gets the PNG; the second, from the config select button, gets the XML.
    page->SetFileChooser([&](QWidget*, const QString&) {
        std::optional<QString> answer = files.front();
        files.pop_front();
        return answer;
    });
    // The real cropping dialog, answered with Apply on the box where it opens.
    std::string cropped;
    // The real crop dialog runs here. The run reaches it, since cropped is asserted non-empty
    // later.
    page->SetCropRunner([&](const QString& source, QWidget* owner) -> std::optional<QString> {
        // The zero-delay timer fires only once RunCropDialog's modal loop is running. At that
        // point activeModalWidget is the crop dialog and its Apply button can be clicked; a click
        // made before the blocking call would find no dialog.
        QTimer::singleShot(0, [] {
            if (auto* crop = qobject_cast<CAvatarCropDlg*>(QApplication::activeModalWidget())) {
                QTest::mouseClick(crop->ApplyButton(), Qt::LeftButton);
            }
        });
        std::optional<QString> output = RunCropDialog(source, folder, owner);
        if (output) {
            // Kept so the received logos can be compared with the dialog's output file.
            cropped = output->toStdString();
        }
        return output;
    });

    // Tick every device and open the page; Cancel goes back and keeps the logo.
    test::ClickListCell(grid, 0, kColumnTick);
    QTest::mouseClick(list->CustomizeButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_CUSTOMIZE);
    // The page is handed the ticked devices in the same order as the list.
    EXPECT_EQ(page->SelectedDevices(), macs);
    QTest::mouseClick(page->LogoSelectButton(), Qt::LeftButton);
    ASSERT_TRUE(page->LogoChosen());
    // Cancel returns to the devices page. The second opening then shows that both the ticks and
    // the logo choice survived.
    QTest::mouseClick(page->CancelButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_DEVICES);
    ASSERT_EQ(list->TickedCount(), int(kCustomizeDevices));
    QTest::mouseClick(list->CustomizeButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_CUSTOMIZE);
    EXPECT_TRUE(page->LogoChosen());
    QTest::mouseClick(page->ConfigSelectButton(), Qt::LeftButton);
    ASSERT_TRUE(page->ConfigChosen());

    // The operator's values, one row per device in the list's order.
    custom_value_stu templ{};
    // The template parsed from the configuration file, together with the wireless decision, gives
    // the sheet's columns.
    ASSERT_TRUE(ParseTemplateXml(folder + "config.xml", &templ));
    ap_info_stu first{};
    engine.Store().GetDeviceByMac(macs.front(), &first);
    // DecideWirelessColumns, applied to the first device, decides whether the sheet has SSID and
    // PSK columns. The rows below fill them, so they must be present.
    const bool wireless = DecideWirelessColumns(first);
    ASSERT_TRUE(wireless) << "the simulated devices report both SSIDs";
    std::vector<test::sheet_row_values> rows;
    for (size_t i = 0; i < kCustomizeDevices; ++i) {
        const std::string n = std::to_string(i + 1);
        rows.push_back({{BATCH_FIELD_LOID, "loid-of-" + n},
                        {BATCH_FIELD_LOGIN_PASSWORD, "admin" + n},
                        {BATCH_FIELD_SSID_2_4G, "ssid-of-" + n},
                        {BATCH_FIELD_WLAN_PSK_2_4G, "key-of-device-" + n}});
    }
    // Rows are written in macs order, so device i is given values ending in i+1.
    ASSERT_TRUE(test::WriteFilledSheet(folder + "filled.xls", templ, wireless, macs, rows));
    // An empty release file is created before the filler that is handed its path.
    std::ofstream(folder + "release");
    const std::string filler =
        test::WriteSheetFiller(folder, folder + "filled.xls", folder + "runs", folder + "release");
    // Pointing the opener's editor variable at the filler makes the Edit click run it. Each run
    // adds one line to the runs file, which the wait below counts.
    qputenv(CBatchSheetOpener::kEditorVariable, QByteArray::fromStdString(filler));
    // The filler exits at once; with a zero hand-over window that quick exit is not treated as a
    // hand-over.
    page->SheetOpener()->SetHandOverWindow(std::chrono::milliseconds(0));

    NoteRecorder notes;
    // Opening the batch sheet from the config name button. Apply is clicked only after the filler
    // has run once and the page is enabled again.
    QTest::mouseClick(page->ConfigNameButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::CountLines(folder + "runs") == 1 && page->isEnabled(); }, kWaitMs));
    // Apply sends logo and configuration together. The window goes back to the devices page, and
    // RunMode reports both.
    QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
    // Cleared at once so no later code launches the filler.
    qunsetenv(CBatchSheetOpener::kEditorVariable);
    EXPECT_EQ(window.CurrentPage(), PAGE_DEVICES);
    EXPECT_EQ(page->RunMode(), kRunBoth);

    // Builds the path a device keeps a file under: "AA:BB:CC:DD:EE:FF" becomes folder
    // "AABBCCDDEEFF". A missing file reads as empty, so the polling loop can simply retry.
    auto received = [&](const std::string& mac, const char* what) {
        std::string bare = mac;
        bare.erase(std::remove(bare.begin(), bare.end(), ':'), bare.end());
        const std::string path = folder + "received/" + bare + "/" + what;
        return fs::exists(path) ? ReadWholeFile(path) : std::string();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const std::string& mac : macs) {
                // The send is complete once every device holds both its first configuration and
                // its first logo.
                if (received(mac, "para.1").empty() || received(mac, "logo.1").empty()) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    ASSERT_FALSE(cropped.empty());
    const std::string jpeg = ReadWholeFile(cropped);
    // FF D8 is the JPEG start-of-image marker, so the crop dialog wrote a JPEG.
    ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    for (size_t i = 0; i < kCustomizeDevices; ++i) {
        SCOPED_TRACE(macs[i]);
        const std::string file = received(macs[i], "para.1");
        const std::string n = std::to_string(i + 1);
        // Each device carries its own row: the first device gets loid-of-1, the fourth gets
        // loid-of-4.
        EXPECT_NE(file.find("<Value Name=\"LOID\" Value=\"loid-of-" + n + "\"/>"),
                  std::string::npos)
            << file;
        EXPECT_NE(file.find("<Value Name=\"ssid\" Value=\"ssid-of-" + n + "\"/>"),
                  std::string::npos)
            << file;
        // What the device received matches, byte for byte, the per-device XML the page wrote at
        // DeviceXmlPath.
        EXPECT_EQ(file, ReadWholeFile(DeviceXmlPath(folder, macs[i])));
        EXPECT_EQ(received(macs[i], "logo.1"), jpeg);
        // No second configuration file arrived, so each device was sent exactly one.
        EXPECT_EQ(received(macs[i], "para.2"), "");
    }
    // The device list follows the run to every device's success.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Rows are counted from 1, but StatusIcon takes a zero-based index, hence row - 1.
            for (int row = 1; row <= int(kCustomizeDevices); ++row) {
                if (list->Model()->StatusIcon(row - 1) != kIconSuccess) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    // Exactly two confirmations are expected: one when the sheet is opened and one on Apply. The
    // texts are compared exactly as the page shows them.
    EXPECT_EQ(notes.Texts(),
              (std::vector<QString>{"Are you sure you want to modify configration?",
                                    "Are you sure you want to submit logo and configration?"}));
}

}  // namespace
}  // namespace plindar
