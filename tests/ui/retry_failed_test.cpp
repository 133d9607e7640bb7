// "Retry failed" on the device list after a mixed anti-theft run: it ticks exactly
// the devices that failed and opens the page with what the run sent, and one
// Apply resends to them alone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <filesystem>

#include "app/main_window.h"
#include "content/apply_jobs.h"
#include "records/language.h"
#include "ui/antitheft/antitheft_page.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/device_list_window.h"
#include "ui/grid/device_table_view.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/pages/devices_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRetryDevices = 5;
using test::kWaitMs;

// How many anti-theft commands a simulated device has taken in.
int CommandsReceived(const std::string& folder, std::string mac) {
    mac.erase(std::remove(mac.begin(), mac.end(), ':'), mac.end());
    int count = 0;
    while (fs::exists(folder + mac + "/antitheft." + std::to_string(count + 1))) {
        ++count;
    }
    return count;
}

TEST(RetryFailedTest, TicksExactlyTheFailedDevicesAndResendsWhatTheRunSentToThemAlone) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    test::TempFolder received;
    sim_device_options devices;
    devices.count = kRetryDevices;
    devices.store_dir = received.Path();
    // The retry resends the very command the run sent, seconds later: to the
    // devices it is a new command, not a copy of the last one.
    devices.duplicate_window = std::chrono::milliseconds(0);
    test::CPageTestEngine engine(devices);
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* list = test::ShowDeviceList(window, kRetryDevices, &macs);
    auto* protect = dynamic_cast<CAntiTheftProtectionDlg*>(window.Page(PAGE_ANTITHEFT));
    ASSERT_TRUE(list && protect);
    CDeviceTableView* grid = list->Grid();

    // Devices 2 and 5 were bound to another lock code by an earlier batch.
    const std::vector<std::string> bound = {macs[1], macs[4]};
    antitheft_values earlier;
    earlier.lock_code = earlier.confirm_lock_code = "Old1";
    earlier.ac_name = "AC-00";
    ASSERT_TRUE(SendAntiTheftCommand(engine.Manager(), engine.Store(), bound, earlier).ok);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return engine.Store().GetOverallResult(bound[0]) == RESULT_SUCCESS &&
                   engine.Store().GetOverallResult(bound[1]) == RESULT_SUCCESS;
        },
        kWaitMs));
    EXPECT_FALSE(list->RetryButton()->isVisible()) << "no run of the list's has failed yet";

    // The operator protects all five with a new code: two refuse it.
    test::ClickListCell(grid, 0, kColumnTick);
    QTest::mouseClick(list->AntiTheftButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_ANTITHEFT);
    test::TypeInto(protect->LockCodeBox(), "Ab12");
    test::TypeInto(protect->ConfirmLockCodeBox(), "Ab12");
    test::TypeInto(protect->AcNameBox(), "AC-01");
    test::TypeInto(protect->PrimaryDnsBox(), "8.8.8.8");
    const antitheft_values sent = protect->Values();
    test::note_seen confirmation;
    test::AnswerNextNote(kNoteOk, &confirmation);
    QTest::mouseClick(protect->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmation.shown);
    ASSERT_TRUE(test::WaitForListRunToEnd(list, kWaitMs));
    for (int row = 1; row <= int(kRetryDevices); ++row) {
        const bool failed = row == 2 || row == 5;
        EXPECT_EQ(list->Model()->StatusIcon(row - 1), failed ? kIconError : kIconSuccess) << row;
        EXPECT_EQ(list->Model()->Reason(row - 1), failed ? "Lockcode mismatch" : "Operate success")
            << row;
    }
    ASSERT_TRUE(list->RetryButton()->isVisible());
    EXPECT_EQ(list->FailedOfLastRun(), bound);
    QAccessibleInterface* retry = QAccessible::queryAccessibleInterface(list->RetryButton());
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->role(), QAccessible::Button);
    EXPECT_EQ(retry->text(QAccessible::Name), "Retry failed");

    // Meanwhile the operator opened the page for one device and typed over it.
    test::ClickListCell(grid, 1, kColumnTick);
    QTest::mouseClick(list->AntiTheftButton(), Qt::LeftButton);
    test::TypeInto(protect->LockCodeBox(), "zzzz");
    test::TypeInto(protect->AcNameBox(), "other");
    window.ShowPage(PAGE_DEVICES);

    QTest::mouseClick(list->RetryButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_ANTITHEFT);
    for (int row = 1; row <= int(kRetryDevices); ++row) {
        EXPECT_EQ(list->RowTicked(row), row == 2 || row == 5) << row;
    }
    EXPECT_EQ(list->HeaderTickState(), kHeaderSome);
    EXPECT_EQ(protect->SelectedDevices(), bound);
    // The boxes hold what was sent, not what was typed since.
    const antitheft_values shown = protect->Values();
    EXPECT_EQ(shown.lock_code, sent.lock_code);
    EXPECT_EQ(shown.confirm_lock_code, sent.confirm_lock_code);
    EXPECT_EQ(shown.ac_name, sent.ac_name);
    EXPECT_EQ(shown.primary_dns, sent.primary_dns);
    EXPECT_EQ(shown.enable, sent.enable);

    test::AnswerNextNote(kNoteOk, &confirmation);
    QTest::mouseClick(protect->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitForListRunToEnd(list, kWaitMs));
    // Three commands for the two bound devices (the earlier batch's and two
    // refused), one for every other device.
    for (size_t i = 0; i < macs.size(); ++i) {
        const bool retried = i == 1 || i == 4;
        EXPECT_EQ(CommandsReceived(received.Path(), macs[i]), retried ? 3 : 1) << macs[i];
    }
    // They refused again: the retry is offered for the same two.
    EXPECT_TRUE(list->RetryButton()->isVisible());
    EXPECT_EQ(list->FailedOfLastRun(), bound);
}

}  // namespace
}  // namespace plindar
