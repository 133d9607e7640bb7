// The device list during and after a real apply run on slow simulated devices:
// a progress bar in each status cell while its worker runs, then the icons, and
// the run's receipt saved through the Export receipt action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFileDialog>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/main_window.h"
#include "content/apply_jobs.h"
#include "records/clock.h"
#include "records/language.h"
#include "support/csv_reader.h"
#include "support/temp_folder.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/device_list_window.h"
#include "ui/grid/table_look.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/pages/devices_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

// The program folder receipts go to; fixed before anything asks for it.
const std::string& Home() {
    return test::ProgramHome();
}
[[maybe_unused]] const std::string& kHome = Home();

sim_device_options SlowDevices() {
    sim_device_options options;
    options.count = 2;
    options.ack_after_copies = 2;  // every chunk waits for its resend, about 1 s
    return options;
}

TEST(DevicesPageRun, ShowsABarWhileEachTransferRunsThenIconsAndExportsTheReceipt) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    // At twice the speed each chunk still waits half a second, while the page
    // polls twice a second: its bar is seen part way through.
    test::CPageTestEngine engine(SlowDevices(), MakeFastClock(2));
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* page = test::ShowDeviceList(window, 2, &macs);
    ASSERT_NE(page, nullptr);
    const CDeviceListModel* model = page->Model();
    EXPECT_FALSE(page->ExportReceiptButton()->isEnabled()) << "no run, no receipt";

    page->OnGridClick(0, kColumnTick);
    page->CollectSelectedDevices();
    const std::string file = engine.Folder() + "slow.xml";
    std::ofstream(file, std::ios::binary) << std::string(3 * 1024, 'c');  // three chunks
    apply_start started = engine.ApplyRun().StartFiles(page->SelectedDevices(), JOB_PARA, "", file);
    ASSERT_TRUE(started.ok) << started.message;
    page->OnPageMessage(WM_CUSTOMIZE_STARTED, &window);

    // The page's own timers run from here on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int percent = model->Percent(0);
            return percent > 0 && percent < 100;
        },
        10000))
        << "no bar part way through the transfer";
    const int percent = model->Percent(0);
    const QModelIndex status = model->index(0, kColumnStatus);
    EXPECT_EQ(model->StatusIcon(0), kIconNone);
    EXPECT_EQ(status.data(kTableProgressRole).toInt(), percent);
    EXPECT_EQ(status.data(Qt::ToolTipRole).toString(),
              QStringLiteral("Transferred: %1%").arg(percent));
    EXPECT_FALSE(page->ExportReceiptButton()->isEnabled()) << "not while the run is polled";

    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->PollTimer()->isActive(); }, 30000));
    for (int row = 0; row < 2; ++row) {
        const QModelIndex cell = model->index(row, kColumnStatus);
        EXPECT_EQ(cell.data(kTableProgressRole).toInt(), kTableNoProgress) << row;
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), "Operate success") << row;
        EXPECT_EQ(model->StatusIcon(row), kIconSuccess) << row;
    }

    const std::string receipt = page->ReceiptPath();
    ASSERT_EQ(receipt.rfind(Home() + "Receipts/", 0), 0u) << receipt;
    ASSERT_TRUE(test::FileExists(receipt));
    ASSERT_TRUE(page->ExportReceiptButton()->isEnabled());
    QAccessibleInterface* button =
        QAccessible::queryAccessibleInterface(page->ExportReceiptButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Export receipt");

    QTest::mouseClick(page->ExportReceiptButton(), Qt::LeftButton);
    // The click has returned with the dialog open: the page was not held up by it.
    auto* dialog = page->findChild<QFileDialog*>("exportReceiptDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString default_name = QString::fromStdString(std::filesystem::path(receipt).filename());
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_TRUE(dialog->selectedFiles().front().endsWith("/" + default_name))
        << dialog->selectedFiles().front().toStdString();

    const std::string copy = engine.Folder() + "exported.csv";
    dialog->selectFile(QString::fromStdString(copy));
    static_cast<QDialog*>(dialog)->accept();  // what its Save button does
    ASSERT_TRUE(test::FileExists(copy));
    const std::string text = test::ReadWholeFile(copy);
    EXPECT_EQ(text, test::ReadWholeFile(receipt));
    EXPECT_NE(text.find(",config,slow.xml,"), std::string::npos) << text;
}

// A run whose run log cannot be written: the page says which file and why, once,
// instead of leaving it to the diagnostic log.
TEST(DevicesPageRun, SaysOnceWhichRecordOfTheRunCouldNotBeWritten) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    sim_device_options devices;
    devices.count = 2;
    test::CPageTestEngine engine(devices);
    // The engine's run logs go to its folder.
    const std::string log = engine.Folder() + "Log";
    std::filesystem::remove_all(log);
    std::ofstream(log) << "a file where the run-log folder belongs";
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* page = test::ShowDeviceList(window, 2, &macs);
    ASSERT_NE(page, nullptr);
    page->OnGridClick(0, kColumnTick);
    page->CollectSelectedDevices();
    const std::string file = engine.Folder() + "small.xml";
    std::ofstream(file, std::ios::binary) << "<a/>";

    test::note_seen seen;
    test::AnswerNextNote(kNoteOk, &seen);
    apply_start started = engine.ApplyRun().StartFiles(page->SelectedDevices(), JOB_PARA, "", file);
    ASSERT_TRUE(started.ok) << started.message;
    page->OnPageMessage(WM_CUSTOMIZE_STARTED, &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->PollTimer()->isActive(); }, 30000));
    ASSERT_TRUE(seen.shown);
    const std::string text = seen.text.toStdString();
    EXPECT_NE(text.find("cannot write " + log + "/"), std::string::npos) << text;
    EXPECT_NE(text.find("Success.txt: Not a directory"), std::string::npos) << text;
    // Both devices' entries failed on the one file: it is named once.
    EXPECT_EQ(text.find("cannot write", text.find("cannot write") + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("stopped"), std::string::npos) << "the store was fine: " << text;

    // Nothing new failed: no second note.
    test::note_seen again;
    test::AnswerNextNote(kNoteOk, &again);
    QTest::qWait(300);
    EXPECT_FALSE(again.shown) << again.text.toStdString();
}

// On a lossy segment devices fail in different ways; whatever the run decided,
// the list's icons, reasons and counters are its receipt's, device by device.
TEST(DevicesPageRun, ALossyRunShowsExactlyWhatItsReceiptHolds) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    sim_device_options devices;
    devices.count = 24;
    devices.receive_loss = 0.3;
    devices.send_loss = 0.3;
    devices.lossless_discovery = true;
    devices.seed = 7;
    // The test compares the list with the receipt, not seconds: the resends and
    // report waits of the lossy devices run on the segment's faster clock.
    test::CPageTestEngine engine(devices, MakeFastClock(test::kFastClockRate));
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* page = test::ShowDeviceList(window, 24, &macs);
    ASSERT_NE(page, nullptr);
    page->OnGridClick(0, kColumnTick);
    page->CollectSelectedDevices();
    ASSERT_EQ(page->SelectedDevices().size(), 24u);
    ASSERT_TRUE(engine.ApplyRun()
                    .StartAntiTheft(page->SelectedDevices(), test::AntiTheftValues("Ab12"))
                    .ok);
    page->OnPageMessage(WM_ANTITHEFT_STARTED, &window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->AntiTheftButton()->isEnabled(); }, 120000));

    std::vector<std::vector<std::string>> records;
    std::string error;
    ASSERT_TRUE(test::ReadCsvWithPython(page->ReceiptPath(), &records, &error)) << error;
    ASSERT_EQ(records.size(), 25u);
    const std::vector<std::string>& header = records[0];
    const auto column = [&](const char* name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    const CDeviceListModel* model = page->Model();
    int succeeded = 0;
    int failed = 0;
    for (size_t r = 1; r < records.size(); ++r) {
        const std::string& mac = records[r][column("mac")];
        const bool success = records[r][column("result")] == "success";
        succeeded += success;
        failed += !success;
        const int row = model->RowOf(mac);
        ASSERT_GE(row, 0) << mac;
        EXPECT_EQ(model->StatusIcon(row), success ? kIconSuccess : kIconError) << mac;
        EXPECT_EQ(model->Reason(row).toStdString(), records[r][column("reason")]) << mac;
    }
    EXPECT_GT(failed, 0) << "the loss was meant to fail some devices";
    EXPECT_EQ(page->SuccessLabel()->text(), QString::number(succeeded));
    EXPECT_EQ(page->FailureLabel()->text(), QString::number(failed));
    EXPECT_EQ(page->FailedOfLastRun().size(), size_t(failed));
    EXPECT_EQ(page->RetryButton()->isVisible(), failed > 0);
}

}  // namespace
}  // namespace plindar
