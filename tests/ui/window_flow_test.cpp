// The operator's whole road through the window on a simulated segment, with the
// pages' own timers: scan, tick every device, anti-theft protection, and the
// device list following each device to its result.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "app/main_window.h"
#include "records/language.h"
#include "ui/antitheft/antitheft_page.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/device_list_window.h"
#include "ui/grid/device_table_view.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/pages/adapter_page.h"
#include "ui/pages/devices_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

constexpr uint32_t kFlowDevices = 12;
// Far beyond what the run needs (a scan settles in 4 s, reports come within
// seconds), so that only a fault makes a wait run out.
constexpr int kScanLimitMs = 30000;

struct flow_case {
    const char* name;
    const char* device_lock_code;  // what the devices are bound to already
    int expected_icon;
    // What each row says of its result, in its own column.
    const char* reason;
    const char* successes;
    const char* failures;
};

void PrintTo(const flow_case& c, std::ostream* out) {
    *out << c.name;
}

class WindowFlowTest : public ::testing::TestWithParam<flow_case> {
protected:
    void SetUp() override { InitLanguage(test::StageFolder(), kEnglishLcid); }
};

TEST_P(WindowFlowTest, ScanTickAllProtectAndEveryRowEndsWithItsResult) {
    const flow_case& c = GetParam();
    sim_device_options devices;
    devices.count = kFlowDevices;
    devices.lock_code = c.device_lock_code;
    // The flow counts results, not seconds: the scan's ticks come sooner.
    test::CPageTestEngine engine(devices, MakeFastClock(test::kFastClockRate));
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* adapters = dynamic_cast<CSelectAdapterDlg*>(window.Page(PAGE_ADAPTER));
    auto* list = dynamic_cast<CDevicesControlDlg*>(window.Page(PAGE_DEVICES));
    auto* protect = dynamic_cast<CAntiTheftProtectionDlg*>(window.Page(PAGE_ANTITHEFT));
    ASSERT_TRUE(adapters && list && protect);

    QTest::mouseClick(adapters->ScanButton(), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.CurrentPage() == PAGE_DEVICES; }, kScanLimitMs));
    CDeviceTableView* grid = list->Grid();
    ASSERT_EQ(list->Model()->DeviceCount(), int(kFlowDevices));
    EXPECT_NE(list->NicLabel()->text().indexOf("NIC:Simulated segment"), -1);

    test::ClickListCell(grid, 0, kColumnTick);
    EXPECT_EQ(list->TickedCount(), int(kFlowDevices));
    QTest::mouseClick(list->AntiTheftButton(), Qt::LeftButton);
    ASSERT_EQ(window.CurrentPage(), PAGE_ANTITHEFT);
    EXPECT_EQ(protect->SelectedDevices().size(), kFlowDevices);

    test::TypeInto(protect->LockCodeBox(), "Ab12");
    test::TypeInto(protect->ConfirmLockCodeBox(), "Ab12");
    test::TypeInto(protect->AcNameBox(), "AC-01");
    test::TypeInto(protect->PrimaryDnsBox(), "8.8.8.8");
    test::note_seen confirmation;
    test::AnswerNextNote(kNoteOk, &confirmation);
    QTest::mouseClick(protect->ApplyButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation.shown; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.CurrentPage() == PAGE_DEVICES; }, 5000));

    // The list polls on its own timers until every device has its result.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 1; row <= int(kFlowDevices); ++row) {
                if (list->Model()->StatusIcon(row - 1) != c.expected_icon) {
                    return false;
                }
            }
            return list->SuccessLabel()->text() == c.successes &&
                   list->FailureLabel()->text() == c.failures;
        },
        test::kWaitMs))
        << "successes " << list->SuccessLabel()->text() << ", failures "
        << list->FailureLabel()->text();
    // And then stops polling and gives the buttons back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->AntiTheftButton()->isEnabled(); }, 20000));
    EXPECT_FALSE(list->PollTimer()->isActive());
    // Every row tells why, without hovering: in its reason column, and in the status
    // cell's tooltip and accessible description.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tableInterface(), nullptr);
    for (int row = 0; row < int(kFlowDevices); ++row) {
        const QModelIndex status = list->Model()->index(row, kColumnStatus);
        EXPECT_EQ(list->Model()->index(row, kColumnReason).data().toString(), c.reason) << row;
        EXPECT_EQ(status.data(Qt::ToolTipRole).toString(), c.reason) << row;
        QAccessibleInterface* cell = table->tableInterface()->cellAt(row, kColumnStatus);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->text(QAccessible::Description), c.reason) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WindowFlowTest,
    ::testing::Values(flow_case{"unbound", "", kIconSuccess, "Operate success", "12", "0"},
                      flow_case{"boundToAnotherCode", "X", kIconError, "Lockcode mismatch", "0",
                                "12"}),
    [](const ::testing::TestParamInfo<flow_case>& info) { return info.param.name; });

}  // namespace
}  // namespace plindar
