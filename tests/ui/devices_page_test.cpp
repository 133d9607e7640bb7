// The device list on a simulated segment: filling, ticks from the header and the
// rows, sorting, the apply buttons, rescans and the polling of an apply run.
#include "ui/pages/devices_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/main_window.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "ui/antitheft/antitheft_page.h"
#include "ui/controls/custom_combo_box.h"
#include "ui/controls/focus_ring.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/customize/customize_page.h"
#include "ui/device_list_window.h"
#include "ui/grid/device_table_view.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/pages/adapter_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

// Tests the device list page of the application window against a simulated engine that offers a
// fixed number of devices. The fixture scans once, builds the window, shows the devices page and
// fills its list, so each fixture test starts with five numbered, unticked rows in ascending MAC
// order. Helpers count list rows from 1 below the header, while the model counts from 0. Apply
// runs are started on the engine and then announced to the page with a started message. Most tests
// stop the poll timer and call the poll by hand so each step is predictable; tests that switch the
// language rebuild the window and put English back at the end.
constexpr uint32_t kListDevices = 5;
using test::kChineseLcid;
// The caption height the page sets on its top row of buttons.
constexpr int kRowCaptionHeight = 17;
// Pixels kept between the scanning caption's letters and the busy animation.
constexpr int kClearOfBusy = 2;
// Anti-theft status codes written straight into the engine's store. The counter test shows how
// they count: with two transmit failures and one operating, the sentence says 0 successful and 2
// failed, so operating counts as neither.
constexpr int kStatusOperating = 1;
constexpr int kStatusSuccess = 2;
constexpr int kStatusTransmitFail = 5;

class DevicesPageTest : public ::testing::Test {
protected:
    // The language is set before the window is built because the page translates its captions when
    // it is made. The scan must succeed before the window exists so that the first fill finds all
    // five simulated devices.
    void SetUp() override {
        InitLanguage(test::StageFolder(), kEnglishLcid);
        ASSERT_TRUE(engine_.ScanNow());
        window_ = std::make_unique<CApplicationDlg>(engine_.Services(), TrayMode::kNoTray);
        window_->show();
        // The cast yields null if the page slot holds some other widget, and the assertion then
        // stops the test before any member pointer is used.
        page_ = dynamic_cast<CDevicesControlDlg*>(window_->Page(PAGE_DEVICES));
        ASSERT_NE(page_, nullptr);
        window_->ShowPage(PAGE_DEVICES);
        page_->RefreshDevices(true, true, kColumnMac, QString());
        // Both pointers belong to the window. Any test that replaces window_ must read them again.
        grid_ = page_->Grid();
        model_ = page_->Model();
        // One row per simulated device. If the scan found fewer or more, every later row-based
        // check would be off, so the test stops here.
        ASSERT_EQ(model_->DeviceCount(), int(kListDevices));
    }

    // Row 0 is the header, row r the list's r-th row.
    void Click(int row, int column) { test::ClickListCell(grid_, row, column); }

    // Returns 1 or 0 for each row in list order. For every row it also checks that the model's
    // tick-cell icon matches the page's own record, so a tick that is recorded but not drawn fails
    // where it is read.
    std::vector<int> Ticks() {
        std::vector<int> ticks;
        for (int row = 1; row <= model_->DeviceCount(); ++row) {
            ticks.push_back(page_->RowTicked(row) ? 1 : 0);
            EXPECT_EQ(model_->index(row - 1, kColumnTick).data(kTableIconRole).toInt(),
                      page_->RowTicked(row) ? kIconSelect : kIconUnselect);
        }
        return ticks;
    }

    // The tick column's header shows its state only as an icon: part-select while some rows are
    // ticked, select while all are.
    int HeaderIcon() const {
        return model_->headerData(kColumnTick, Qt::Horizontal, kTableIconRole).toInt();
    }

    // The model's rows start at 0 and the list's rows at 1 (row 0 is the header), hence the row -
    // 1 in both helpers.
    std::string MacOfRow(int row) { return model_->Mac(row - 1).toStdString(); }
    int NumberOfRow(int row) { return model_->Number(row - 1); }

    // Declared before window_, so it is destroyed after it: the window can use the engine's
    // services for its whole life.
    test::CPageTestEngine engine_{kListDevices};
    std::unique_ptr<CApplicationDlg> window_;
    // Raw pointers into widgets owned by window_. They dangle once window_ is reset or reassigned,
    // which is why the language tests fetch them again.
    CDevicesControlDlg* page_ = nullptr;
    CDeviceTableView* grid_ = nullptr;
    CDeviceListModel* model_ = nullptr;
};

TEST_F(DevicesPageTest, FillsOneNumberedRowPerDeviceWithoutTicksOrStatus) {
    // The five column widths must add up to 63 + 232 + 341 + 127 = 763 pixels.
    int widths = 0;
    for (int column = 0; column < kDeviceGridColumns; ++column) {
        widths += grid_->columnWidth(column);
    }
    EXPECT_EQ(widths, 63 + 232 + 341 + 127) << "the old four columns' room, shared by five";
    EXPECT_EQ(grid_->geometry().topLeft(), QPoint(24, 96));
    // The counts band closes the list 16 pixels above the page's bottom.
    EXPECT_EQ(page_->ListCounts()->geometry().top(), grid_->geometry().bottom() + 1);
    // For the same reason the band's last pixel row is 492 - 16 - 1 = 475.
    EXPECT_EQ(page_->ListCounts()->geometry().bottom(), 492 - 16 - 1);
    EXPECT_EQ(page_->ListCounts()->width(), grid_->width());
    EXPECT_EQ(grid_->horizontalHeader()->height(), 38);
    // The tick column has no caption text; its header is drawn as an icon only.
    const char* const titles[] = {"", "No.", "MAC Address", "Status", "Reason"};
    for (int column = 0; column < kDeviceGridColumns; ++column) {
        EXPECT_EQ(model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  titles[column]);
    }
    for (int row = 1; row <= int(kListDevices); ++row) {
        EXPECT_EQ(model_->index(row - 1, kColumnNumber).data().toString(), QString::number(row));
        // Each row must be 48 pixels high and start with no status icon and an empty reason.
        EXPECT_EQ(grid_->rowHeight(row - 1), 48);
        EXPECT_EQ(model_->StatusIcon(row - 1), kIconNone);
        EXPECT_EQ(model_->index(row - 1, kColumnReason).data().toString(), QString());
    }
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_LT(MacOfRow(1), MacOfRow(2));
}

TEST_F(DevicesPageTest, TheHeaderTicksAllThenNoneAndShowsWhenSomeAreTicked) {
    // List rows 2 and 4 are ticked, which leaves the header in the mixed state.
    Click(2, kColumnTick);
    Click(4, kColumnTick);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(page_->HeaderTickState(), kHeaderSome);
    EXPECT_EQ(HeaderIcon(), kIconPartSelect);
    EXPECT_EQ(page_->TickedCount(), 2);

    // Some ticked: the header unticks every row.
    Click(0, kColumnTick);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(page_->HeaderTickState(), kHeaderNone);

    // From none ticked, a header click ticks every row.
    Click(0, kColumnTick);
    EXPECT_EQ(Ticks(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(page_->HeaderTickState(), kHeaderAll);
    EXPECT_EQ(HeaderIcon(), kIconSelect);

    // Unticking one row leaves the header at "some"; ticking it again at "all".
    Click(3, kColumnTick);
    EXPECT_EQ(page_->HeaderTickState(), kHeaderSome);
    Click(3, kColumnTick);
    EXPECT_EQ(page_->HeaderTickState(), kHeaderAll);
    EXPECT_EQ(page_->TickedCount(), int(kListDevices));
}

TEST_F(DevicesPageTest, ClicksOutsideTheTickColumnTickNothing) {
    Click(2, kColumnTick);
    // Cases include the header's number cell (row 0) and ordinary cells in the number, MAC and
    // status columns. None of these may change the tick that row 2 already has.
    for (auto [row, column] : {std::pair{0, kColumnNumber}, std::pair{1, kColumnNumber},
                               std::pair{1, kColumnMac}, std::pair{3, kColumnStatus}}) {
        Click(row, column);
        EXPECT_EQ(Ticks(), (std::vector<int>{0, 1, 0, 0, 0})) << row << "," << column;
    }
}

TEST_F(DevicesPageTest, HeaderClicksSortInPlaceAndTicksAndNumbersGoWithTheirDevices) {
    // The MACs are recorded in the starting ascending order, so macs[n - 1] belongs to the device
    // numbered n.
    std::vector<std::string> macs;
    for (int row = 1; row <= int(kListDevices); ++row) {
        macs.push_back(MacOfRow(row));
    }
    Click(2, kColumnTick);
    Click(4, kColumnTick);
    // Devices 1 and 4 fail, 2 succeeds; the others have no result.
    engine_.Store().SetAntiTheftStatus(macs[0], kStatusTransmitFail);
    engine_.Store().SetAntiTheftStatus(macs[3], kStatusTransmitFail);
    engine_.Store().SetAntiTheftStatus(macs[1], kStatusSuccess);
    page_->UpdateDevices({{macs[0], RESULT_FAILURE, -1, "Transmit fail"},
                          {macs[3], RESULT_FAILURE, -1, "Transmit fail"},
                          {macs[1], RESULT_SUCCESS, -1, ""}});
    // The batch clears every tick, as the accessibility test also shows. Rows 2 and 4 are ticked
    // again, and the assertion confirms this left exactly two ticked rather than unticking them.
    Click(2, kColumnTick);
    Click(4, kColumnTick);
    ASSERT_EQ(page_->TickedCount(), 2);

    // The list's order after each header click: devices by their own numbers.
    const struct {
        int column;
        bool ascending;
        std::vector<int> numbers;
    } steps[] = {
        {kColumnMac, true, {1, 2, 3, 4, 5}},
        {kColumnMac, false, {5, 4, 3, 2, 1}},
        // Success, failure, none; ties in the devices' own order.
        {kColumnStatus, true, {2, 1, 4, 3, 5}},
        {kColumnStatus, false, {3, 5, 1, 4, 2}},
    };
    for (const auto& step : steps) {
        // Gives each step a distinct trace label; for example, the MAC column ascending gives
        // kColumnMac * 10 + 1.
        SCOPED_TRACE(step.column * 10 + step.ascending);
        Click(0, step.column);
        EXPECT_EQ(model_->SortColumn(), step.column);
        EXPECT_EQ(model_->SortAscending(), step.ascending);
        for (int row = 1; row <= int(kListDevices); ++row) {
            const int number = step.numbers[size_t(row - 1)];
            EXPECT_EQ(NumberOfRow(row), number) << row;
            EXPECT_EQ(model_->index(row - 1, kColumnNumber).data().toString(),
                      QString::number(number));
            // A row's number must follow its device through every sort: the device numbered n
            // always carries macs[n - 1].
            EXPECT_EQ(MacOfRow(row), macs[size_t(number - 1)]) << row;
            // Devices 2 and 4 stay ticked wherever they are.
            EXPECT_EQ(page_->RowTicked(row), number == 2 || number == 4) << row;
        }
        EXPECT_EQ(page_->TickedCount(), 2);
        EXPECT_EQ(page_->HeaderTickState(), kHeaderSome);
    }
    // The apply buttons take the ticked devices in the order the list shows them.
    page_->CollectSelectedDevices();
    EXPECT_EQ(page_->SelectedDevices(), (std::vector<std::string>{macs[3], macs[1]}));
    // A refill (a rescan) starts the ticks afresh.
    page_->RefreshDevices(true, true, kColumnMac, QString());
    EXPECT_EQ(page_->TickedCount(), 0);
}

TEST_F(DevicesPageTest, AnApplyButtonWithNothingTickedSaysSoAndStays) {
    bool shown = false;
    QString text;
    // The zero-delay shot is queued before the click. The click does not return while the note is
    // open, so the shot runs inside the note's own event loop, reads its message and presses OK.
    // If no note is the active modal widget, shown stays false and the test fails.
    QTimer::singleShot(0, [&] {
        if (auto* note = qobject_cast<CNoteDlg*>(QApplication::activeModalWidget())) {
            shown = true;
            text = note->MessageLabel()->text();
            EXPECT_FALSE(note->CancelButton()->isVisible());
            QTest::mouseClick(note->OkButton(), Qt::LeftButton);
        }
    });
    QTest::mouseClick(page_->AntiTheftButton(), Qt::LeftButton);
    EXPECT_TRUE(shown);
    EXPECT_EQ(text, "Please select the devices!");
    // After the note is dismissed the page stays on the device list and no devices are collected.
    EXPECT_EQ(window_->CurrentPage(), PAGE_DEVICES);
    EXPECT_TRUE(page_->SelectedDevices().empty());
}

TEST_F(DevicesPageTest, AnApplyButtonHandsTheTickedDevicesToItsPageInRowOrder) {
    // Ticked in the order 3 then 1. The selection below must still come out as row 1 then row 3,
    // the order the list shows.
    Click(3, kColumnTick);
    Click(1, kColumnTick);
    QTest::mouseClick(page_->AntiTheftButton(), Qt::LeftButton);
    EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
    EXPECT_EQ(page_->SelectedDevices(), (std::vector<std::string>{MacOfRow(1), MacOfRow(3)}));
    // On the anti-theft page the window's minimise and close buttons are hidden.
    EXPECT_FALSE(window_->MinimiseButton()->isVisible());
    EXPECT_FALSE(window_->CloseButton()->isVisible());
}

TEST_F(DevicesPageTest, AnApplyRunIsFollowedUntilEveryDeviceSettledAndShowsTheRunsFold) {
    Click(1, kColumnTick);
    Click(2, kColumnTick);
    page_->CollectSelectedDevices();
    const std::vector<std::string> selected = page_->SelectedDevices();
    // A message without its sender is not an apply run.
    page_->OnPageMessage(WM_ANTITHEFT_STARTED, nullptr);
    // The timer is not started, so the page ignores the message without a sender.
    EXPECT_FALSE(page_->PollTimer()->isActive());

    // The run starts on the engine first. The page only learns of it from the message that
    // follows.
    ASSERT_TRUE(engine_.ApplyRun().StartAntiTheft(selected, test::AntiTheftValues("Ab12")).ok);
    page_->OnPageMessage(WM_ANTITHEFT_STARTED, window_.get());
    EXPECT_TRUE(page_->PollTimer()->isActive());
    // While a run is under way, the apply button is disabled and the scan button shows its
    // scanning caption; its trailing blanks leave room for the busy animation.
    EXPECT_FALSE(page_->AntiTheftButton()->isEnabled());
    EXPECT_EQ(page_->ScanButton()->text(), "Scanning   ");
    // The counters start from zero for the new run.
    EXPECT_EQ(page_->CounterSentence(), "Configuration successful: 0 devices, Failed: 0 devices");
    page_->PollTimer()->stop();  // the test ticks it

    // qWaitFor processes events between tries. Each try polls once and succeeds once the run's end
    // has re-enabled the apply button, giving up after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page_->PollSelectedResults();
            return page_->AntiTheftButton()->isEnabled();
        },
        30000));
    // The test had already stopped the timer. This checks that the run's end did not start it
    // again.
    EXPECT_FALSE(page_->PollTimer()->isActive());
    for (int row : {1, 2}) {
        EXPECT_EQ(model_->StatusIcon(row - 1), kIconSuccess) << row;
        EXPECT_EQ(model_->Reason(row - 1), "Operate success") << row;
    }
    // Model row 2 was not in the run and keeps no status.
    EXPECT_EQ(model_->StatusIcon(2), kIconNone);
    EXPECT_EQ(Ticks(), (std::vector<int>{0, 0, 0, 0, 0}));
    // The counters are the run's, and stay so when the list is sorted.
    EXPECT_EQ(page_->CounterSentence(), "Configuration successful: 2 devices, Failed: 0 devices");
    // After another fill of the list, the success label still shows the run's count.
    page_->RefreshDevices(false, false, kColumnMac, QString());
    EXPECT_EQ(page_->SuccessLabel()->text(), "2");
    EXPECT_TRUE(page_->SelectedDevices().empty());
    // The run's end leaves a receipt path and empties the selection. The retry button stays hidden
    // because nothing failed.
    EXPECT_FALSE(page_->ReceiptPath().empty());
    EXPECT_FALSE(page_->RetryButton()->isVisible());
    EXPECT_EQ(page_->ScanButton()->text(), "Scan Devices");
}

TEST_F(DevicesPageTest, TheCounterRowSaysDeviceAfterOneAndDevicesOtherwise) {
    const struct {
        // Statuses for the leading rows. Every later row gets 0, so each case starts from a clean
        // store.
        std::vector<int> statuses;  // of the first rows; the others stay untouched
        const char* english;
        const char* chinese;
    } cases[] = {
        {{kStatusSuccess, kStatusTransmitFail},
         "Configuration successful: 1 device, Failed: 1 device",
         "配置成功： 1 台设备，失败： 1 台设备"},
        {{kStatusSuccess, kStatusSuccess, kStatusTransmitFail},
         "Configuration successful: 2 devices, Failed: 1 device",
         "配置成功： 2 台设备，失败： 1 台设备"},
        {{kStatusTransmitFail, kStatusTransmitFail, kStatusOperating},
         "Configuration successful: 0 devices, Failed: 2 devices",
         "配置成功： 0 台设备，失败： 2 台设备"},
    };
    for (bool chinese : {false, true}) {
        if (chinese) {
            // The page's captions are translated once, when it is made.
            InitLanguage(test::StageFolder(), kChineseLcid);
            // The new window is built before the assignment frees the old one, so grid_ and model_
            // must be read again from the new page. This window is never shown; the counter
            // sentence does not need it.
            window_ = std::make_unique<CApplicationDlg>(engine_.Services(), TrayMode::kNoTray);
            page_ = dynamic_cast<CDevicesControlDlg*>(window_->Page(PAGE_DEVICES));
            ASSERT_NE(page_, nullptr);
            page_->RefreshDevices(true, true, kColumnMac, QString());
            grid_ = page_->Grid();
            model_ = page_->Model();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.english);
            for (int row = 1; row <= int(kListDevices); ++row) {
                const size_t at = size_t(row - 1);
                // Writes a status for every device, not only the listed ones. A case with fewer
                // statuses therefore clears what a longer earlier case set.
                engine_.Store().SetAntiTheftStatus(MacOfRow(row),
                                                   at < c.statuses.size() ? c.statuses[at] : 0);
            }
            // The page recounts from the store on each fill. For example, the first case gives one
            // success and one failure, and both counts take the singular word.
            page_->RefreshDevices(false, true, kColumnMac, QString());
            EXPECT_EQ(page_->CounterSentence(), QString::fromUtf8(chinese ? c.chinese : c.english));
        }
    }
    // Restores English for the tests that follow, which expect English captions.
    InitLanguage(test::StageFolder(), kEnglishLcid);
}

// Devices that never report are failed once their report is overdue, counted
// and offered for retry, with the reason on their rows.
TEST(DevicesPageRun, DevicesThatNeverReportAreFailedAndOfferedForRetry) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    sim_device_options options;
    // Three simulated devices that send no reports at all. The report wait is shortened to one
    // second, which is also the figure named in the reason text.
    options.count = 3;
    options.report_copies = 0;
    test::CPageTestEngine engine(options);
    engine.SetReportWait(std::chrono::seconds(1));
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    // The helper shows the device list in the window and hands back the listed MACs in list order.
    CDevicesControlDlg* page = test::ShowDeviceList(window, 3, &macs);
    ASSERT_NE(page, nullptr);
    // Devices 1 and 3 run, with device 2 left out, so the unrun row between them can be checked.
    const std::vector<std::string> selected = {macs[0], macs[2]};
    ASSERT_TRUE(engine.ApplyRun().StartAntiTheft(selected, test::AntiTheftValues("Ab12")).ok);
    page->OnPageMessage(WM_ANTITHEFT_STARTED, &window);
    // Here nothing polls by hand. The page's own poll timer fires while qWaitFor processes events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->AntiTheftButton()->isEnabled(); }, 30000));
    CDeviceListModel* model = page->Model();
    for (int row : {0, 2}) {
        EXPECT_EQ(model->StatusIcon(row), kIconError) << row;
        EXPECT_EQ(model->Reason(row), "No report within 1 s") << row;
    }
    EXPECT_EQ(model->StatusIcon(1), kIconNone);
    EXPECT_EQ(page->CounterSentence(), "Configuration successful: 0 devices, Failed: 2 devices");
    // The failed devices are reported in the order they were selected, and the retry button is
    // offered for them.
    EXPECT_EQ(page->FailedOfLastRun(), selected);
    EXPECT_TRUE(page->RetryButton()->isVisible());
}

TEST_F(DevicesPageTest, ARescanWithNoAnswerEndsAtTheFourthCheckWithAnEmptyList) {
    // Discovery requests go nowhere, as on a segment without devices.
    engine_.Manager().SetAdapterDeviceName("no-such0");
    QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
    EXPECT_FALSE(page_->ScanIdle());
    EXPECT_FALSE(page_->ScanButton()->isEnabled());
    EXPECT_TRUE(page_->BusyAnimation()->isVisible());
    // The timer is stopped so its ticks can be driven one at a time. Three ticks leave the scan
    // running.
    page_->ScanTimer()->stop();
    for (int tick = 1; tick <= 3; ++tick) {
        page_->OnScanTimer();
        EXPECT_FALSE(page_->ScanIdle()) << "tick " << tick;
    }
    // The fourth tick ends the scan: the list is empty, the caption returns and the busy animation
    // is hidden.
    page_->OnScanTimer();
    EXPECT_TRUE(page_->ScanIdle());
    EXPECT_EQ(model_->DeviceCount(), 0);
    EXPECT_EQ(page_->ScanButton()->text(), "Scan Devices");
    EXPECT_FALSE(page_->BusyAnimation()->isVisible());
}

TEST_F(DevicesPageTest, TheAdapterLabelCutsLongNamesAndTheTooltipKeepsThemWhole) {
    struct name_case {
        std::string name;
        QString shown;
    };
    // A 23-character name is shown whole. A 30-character name keeps its first 24 characters,
    // "Thirty characters, more ", and ends in three dots. An empty name leaves only the prefix and
    // an empty tooltip.
    const name_case cases[] = {
        {"Twenty-three characters", "NIC:Twenty-three characters"},
        {"Thirty characters, more or les", "NIC:Thirty characters, more ..."},
        {"", "NIC:"},
    };
    for (const name_case& c : cases) {
        window_->SetChosenAdapterName(c.name);
        page_->UpdateNicLabel();
        EXPECT_EQ(page_->NicLabel()->text(), c.shown);
        EXPECT_EQ(page_->NicLabel()->toolTip().toStdString(), c.name);
    }
}

TEST_F(DevicesPageTest, AResultWithoutAnIconShowsNone) {
    // Covers the not-started result, a value no result name is given here (7) and a negative one.
    // Each must clear the icon.
    for (int result : {int(RESULT_NOT_STARTED), 7, -1}) {
        // Each pass first sets a success icon and asserts it. Going to no icon is then a real
        // change, not a leftover from the previous pass.
        page_->UpdateDeviceRow(MacOfRow(1), RESULT_SUCCESS);
        ASSERT_EQ(model_->StatusIcon(0), kIconSuccess);
        page_->UpdateDeviceRow(MacOfRow(1), result);
        EXPECT_EQ(model_->StatusIcon(0), kIconNone) << result;
    }
}

TEST_F(DevicesPageTest, ChangeGoesBackToTheAdapterPageAndForgetsTheTicks) {
    Click(1, kColumnTick);
    // Leaving for the adapter page drops every tick.
    QTest::mouseClick(page_->ChangeButton(), Qt::LeftButton);
    EXPECT_EQ(window_->CurrentPage(), PAGE_ADAPTER);
    EXPECT_EQ(page_->TickedCount(), 0);
    EXPECT_FALSE(page_->RowTicked(1));
}

TEST_F(DevicesPageTest, TheTopRowDrawsEveryCaptionAtTheOneSizeAtWhichTheWidestFits) {
    for (unsigned lcid : {kEnglishLcid, kChineseLcid}) {
        // The old window is destroyed before the language changes, so only one window exists at
        // any time.
        window_.reset();
        InitLanguage(test::StageFolder(), lcid);
        window_ = std::make_unique<CApplicationDlg>(engine_.Services(), TrayMode::kNoTray);
        window_->show();
        page_ = dynamic_cast<CDevicesControlDlg*>(window_->Page(PAGE_DEVICES));
        ASSERT_NE(page_, nullptr);
        window_->ShowPage(PAGE_DEVICES);
        page_->RetryButton()->show();
        CTButtonPicture* scan = page_->ScanButton();
        // The five captions of the page's top row. The retry button is shown first so its caption
        // is measured too.
        const std::vector<CTButtonPicture*> row = {page_->CustomizeButton(),
                                                   page_->AntiTheftButton(), page_->RetryButton(),
                                                   page_->ExportReceiptButton(), scan};
        // Whether a button's caption drawn at `size` would be too big: wider than
        // the button (less the two pixels kept at each edge) or, during a scan,
        // letters of the scan button's caption reaching the busy animation there.
        auto too_big = [&](CTButtonPicture* button, int size) {
            QFont font = button->CaptionFont();
            font.setPixelSize(size);
            const QFontMetrics metrics(font);
            const int width = metrics.horizontalAdvance(button->text());
            // Four pixels in all: the two kept clear at each edge.
            if (width > button->width() - 4) {
                return true;
            }
            // Only the scan button during a scan has the busy animation to stay clear of.
            if (button != scan || page_->ScanIdle()) {
                return false;
            }
            // The caption is centred. Its letters start half the spare width in from the button's
            // left edge and end after the trimmed text's advance, which leaves out the trailing
            // blanks. For example, a button at x 100 and 120 wide with a caption 80 wide starts
            // its letters at 120; 60 pixels of letters end at 180, which is too big if the
            // animation starts before 182.
            const int letters_end = scan->x() + std::max(0, (scan->width() - width) / 2) +
                                    metrics.horizontalAdvance(scan->text().trimmed());
            return letters_end + kClearOfBusy > page_->BusyAnimation()->x();
        };
        // Every caption at the row's one size, none too big, and whether one of
        // them would be a size larger.
        auto check_row = [&](const char* when, int size) {
            // Set if any button would break a limit one pixel larger. This shows the row's size
            // was forced by its widest caption rather than picked below it.
            bool limited = false;
            for (CTButtonPicture* button : row) {
                const std::string what =
                    std::to_string(lcid) + " " + when + " " + button->text().toStdString();
                EXPECT_EQ(button->CaptionFont().pixelSize(), size) << what;
                // The drawn caption rectangle must lie inside the button.
                EXPECT_TRUE(button->rect().contains(button->CaptionRect())) << what;
                EXPECT_FALSE(too_big(button, size)) << what;
                limited = limited || too_big(button, size + 1);
            }
            return limited;
        };
        // Every other button in the row must use this same size.
        const int size = page_->CustomizeButton()->CaptionFont().pixelSize();
        const bool limited_idle = check_row("idle", size);
        if (lcid == kEnglishLcid) {
            // The English captions are long enough that the row must shrink below the 17-pixel
            // caption height.
            EXPECT_LT(size, kRowCaptionHeight) << "the longest caption does not fit at full size";
        }

        // A rescan puts another caption on the scan button and shows the busy
        // animation in its trailing blanks; the row keeps its size.
        QTest::mouseClick(scan, Qt::LeftButton);
        ASSERT_FALSE(page_->ScanIdle());
        // The scan timer is stopped so the scan stays under way while the row is measured.
        page_->ScanTimer()->stop();
        ASSERT_TRUE(page_->BusyAnimation()->isVisible());
        const bool limited_scanning = check_row("scanning", size);
        // The row is no smaller than one of its captions needs.
        EXPECT_TRUE(size == kRowCaptionHeight || limited_idle || limited_scanning)
            << lcid << " at " << size;
    }
}

TEST_F(DevicesPageTest, OneBatchOfRunResultsChangesTheRowsItNamesWithOneDataChanged) {
    QSignalSpy changes(model_, &QAbstractItemModel::dataChanged);
    // Names model rows 1 and 3, plus a MAC not in the list, which must be skipped without adding a
    // row.
    page_->UpdateDevices({{MacOfRow(2), RESULT_FAILURE, -1, "Lockcode mismatch"},
                          {"02:00:00:00:00:99", RESULT_FAILURE, -1, "not listed"},
                          {MacOfRow(4), RESULT_UNDER_WAY, 40, ""}});
    // All changes arrive as one signal covering one range. It runs from model row 1 to row 3, so
    // it includes row 2 in between, and spans at least the status through reason columns.
    ASSERT_EQ(changes.count(), 1);
    const QModelIndex first = changes[0][0].value<QModelIndex>();
    const QModelIndex last = changes[0][1].value<QModelIndex>();
    EXPECT_EQ(first.row(), 1);
    EXPECT_EQ(last.row(), 3);
    EXPECT_LE(first.column(), kColumnStatus);
    EXPECT_GE(last.column(), kColumnReason);

    // The reason in its own column, and in the status cell's tooltip.
    EXPECT_EQ(model_->StatusIcon(1), kIconError);
    EXPECT_EQ(model_->index(1, kColumnReason).data().toString(), "Lockcode mismatch");
    EXPECT_EQ(model_->index(1, kColumnStatus).data(Qt::ToolTipRole).toString(),
              "Lockcode mismatch");
    // A running transfer shows its bar, not an icon, and says how far it is.
    EXPECT_EQ(model_->StatusIcon(3), kIconNone);
    EXPECT_EQ(model_->index(3, kColumnStatus).data(kTableProgressRole).toInt(), 40);
    EXPECT_EQ(model_->index(3, kColumnStatus).data(Qt::ToolTipRole).toString(), "Transferred: 40%");
    // Rows the batch did not name keep no icon.
    for (int row : {0, 2, 4}) {
        EXPECT_EQ(model_->StatusIcon(row), kIconNone) << row;
    }

    // The same batch again changes nothing, and repaints nothing.
    changes.clear();
    // The page compares each result with what the row already holds. Identical results emit no
    // dataChanged, so no repaint is asked for.
    page_->UpdateDevices({{MacOfRow(2), RESULT_FAILURE, -1, "Lockcode mismatch"},
                          {MacOfRow(4), RESULT_UNDER_WAY, 40, ""}});
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DevicesPageTest, AccessibilitySeesCellsWithRoleNameCheckedStateAndReason) {
    Click(2, kColumnTick);
    page_->UpdateDevices({{MacOfRow(3), RESULT_FAILURE, -1, "Lockcode mismatch"},
                          {MacOfRow(1), RESULT_SUCCESS, -1, ""}});
    Click(2, kColumnTick);  // the poll's update cleared it
    // The grid's accessible interface is a table named Devices, with one accessible row per device
    // and one column per grid column.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid_);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), "Devices");
    QAccessibleTableInterface* cells = table->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), int(kListDevices));
    EXPECT_EQ(cells->columnCount(), int(kDeviceGridColumns));
    EXPECT_EQ(cells->columnDescription(kColumnMac), "MAC Address");

    const struct {
        int row;  // of the model
        int column;
        const char* name;
        const char* description;
        bool checkable;
        bool checked;
    } cases[] = {
        {1, kColumnTick, "Tick", nullptr, true, true},
        {0, kColumnTick, "Tick", nullptr, true, false},
        {2, kColumnStatus, "Failed", "Lockcode mismatch", false, false},
        {0, kColumnStatus, "Succeeded", "", false, false},
        {2, kColumnReason, "Lockcode mismatch", nullptr, false, false},
        {3, kColumnNumber, "4", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        QAccessibleInterface* cell = cells->cellAt(c.row, c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), c.name);
        if (c.description != nullptr) {
            EXPECT_EQ(cell->text(QAccessible::Description), c.description);
        }
        EXPECT_EQ(cell->state().checkable, c.checkable);
        EXPECT_EQ(cell->state().checked, c.checked);
    }
    // A MAC cell's name is the MAC itself; model row 2 is list row 3.
    QAccessibleInterface* mac = cells->cellAt(2, kColumnMac);
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(mac->text(QAccessible::Name).toStdString(), MacOfRow(3));
    // The header row comes first among the table's children (asked of the table:
    // a cell's own columnHeaderCells hands out interfaces nobody frees).
    QStringList headers;
    // Asks for one child more than the column count and keeps only the column-header children, so
    // other kinds of child are skipped.
    for (int i = 0; i <= int(kDeviceGridColumns); ++i) {
        QAccessibleInterface* child = table->child(i);
        if (child != nullptr && child->role() == QAccessible::ColumnHeader) {
            headers << child->text(QAccessible::Name);
        }
    }
    // The tick column's header shows only its icon; its name says what it does.
    EXPECT_EQ(headers, (QStringList{"Tick all", "No.", "MAC Address", "Status", "Reason"}));
}

TEST_F(DevicesPageTest, ArrowsMoveTheCurrentRowSpaceTicksItAndCtrlATicksAllThenNone) {
    // Shown, the page hands the keyboard to its list.
    window_->ShowPage(PAGE_DEVICES);
    // Showing the page hands focus to the grid, and its current row starts at the first model row.
    ASSERT_TRUE(test::ShowActive(window_.get()));
    EXPECT_EQ(QApplication::focusWidget(), grid_);
    // The list shows at once where Space would tick.
    EXPECT_EQ(grid_->CurrentRow(), 0);
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int current;  // row of the model afterwards
        std::vector<int> ticks;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 1, {0, 0, 0, 0, 0}},
        {Qt::Key_Space, Qt::NoModifier, 1, {0, 1, 0, 0, 0}},
        {Qt::Key_Down, Qt::NoModifier, 2, {0, 1, 0, 0, 0}},
        {Qt::Key_Down, Qt::NoModifier, 3, {0, 1, 0, 0, 0}},
        {Qt::Key_Space, Qt::NoModifier, 3, {0, 1, 0, 1, 0}},
        // Sideways the row stays.
        {Qt::Key_Right, Qt::NoModifier, 3, {0, 1, 0, 1, 0}},
        {Qt::Key_Left, Qt::NoModifier, 3, {0, 1, 0, 1, 0}},
        {Qt::Key_Up, Qt::NoModifier, 2, {0, 1, 0, 1, 0}},
        {Qt::Key_Space, Qt::NoModifier, 2, {0, 1, 1, 1, 0}},
        {Qt::Key_Space, Qt::NoModifier, 2, {0, 1, 0, 1, 0}},
        {Qt::Key_End, Qt::NoModifier, 4, {0, 1, 0, 1, 0}},
        // Some ticked: all; all ticked: none.
        {Qt::Key_A, Qt::ControlModifier, 4, {1, 1, 1, 1, 1}},
        {Qt::Key_A, Qt::ControlModifier, 4, {0, 0, 0, 0, 0}},
        {Qt::Key_A, Qt::ControlModifier, 4, {1, 1, 1, 1, 1}},
        // Neither closes nor changes anything.
        {Qt::Key_Return, Qt::NoModifier, 4, {1, 1, 1, 1, 1}},
        {Qt::Key_Escape, Qt::NoModifier, 4, {1, 1, 1, 1, 1}},
        {Qt::Key_Home, Qt::NoModifier, 0, {1, 1, 1, 1, 1}},
    };
    for (const auto& step : steps) {
        // Labels each step by its key sequence text, for example "Ctrl+A".
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        // The key goes to whatever has focus. If a key moved focus off the grid, the next check
        // against grid_ would catch it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(grid_->CurrentRow(), step.current);
        EXPECT_EQ(Ticks(), step.ticks);
        EXPECT_EQ(QApplication::focusWidget(), grid_) << "the keys keep the focus on the list";
    }
    // After Escape both the page and the window are still visible, and all five rows remain
    // ticked.
    EXPECT_TRUE(page_->isVisible());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(page_->TickedCount(), int(kListDevices));
}

TEST_F(DevicesPageTest, EachPageHandsTheKeyboardToTheFirstControlTheOperatorNeeds) {
    ASSERT_TRUE(test::ShowActive(window_.get()));
    auto* adapters = dynamic_cast<CSelectAdapterDlg*>(window_->Page(PAGE_ADAPTER));
    auto* customize = dynamic_cast<CDeviceCustomizationDlg*>(window_->Page(PAGE_CUSTOMIZE));
    auto* protect = dynamic_cast<CAntiTheftProtectionDlg*>(window_->Page(PAGE_ANTITHEFT));
    ASSERT_TRUE(adapters && customize && protect);
    // For each page, the first control its operator needs: the adapter combo, the device list, the
    // logo selector and the lock code box.
    const std::pair<int, QWidget*> cases[] = {
        {PAGE_ADAPTER, adapters->AdapterCombo()},
        {PAGE_DEVICES, grid_},
        {PAGE_CUSTOMIZE, customize->LogoSelectButton()},
        {PAGE_ANTITHEFT, protect->LockCodeBox()},
    };
    for (const auto& [page, first] : cases) {
        window_->ShowPage(page);
        EXPECT_EQ(QApplication::focusWidget(), first) << page;
    }
}

// Tab from the list goes on to the window's own buttons; each shows where the
// keyboard is, with the ring along its whole edge as drawn on the screen.
TEST_F(DevicesPageTest, TheTabStopsAfterTheListDrawTheFocusRing) {
    ASSERT_TRUE(test::ShowActive(window_.get()));
    window_->ShowPage(PAGE_DEVICES);
    ASSERT_EQ(QApplication::focusWidget(), grid_);
    // Tab moves from the grid to the minimise button, then to the close button.
    for (CTButtonPicture* next : {window_->MinimiseButton(), window_->CloseButton()}) {
        SCOPED_TRACE(next->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next);
        EXPECT_TRUE(next->ShowsFocusRing());
        // The grab renders the whole window, and each button is located in window coordinates.
        const QImage shown = window_->grab().toImage();
        const QRect place(next->mapTo(window_.get(), QPoint(0, 0)), next->size());
        // The ring fills a band kFocusRingWidth wide along all four edges. For example, a 30 by 20
        // button with a 2-pixel ring has 26 by 16 = 416 inner pixels, so 600 - 416 = 184 pixels
        // must be exactly the ring colour.
        const int inner =
            (place.width() - 2 * kFocusRingWidth) * (place.height() - 2 * kFocusRingWidth);
        EXPECT_EQ(test::CountNear(shown, place, kFocusRingColour, 0),
                  place.width() * place.height() - inner);
    }
}

TEST_F(DevicesPageTest, TheListCountsDevicesFoundAndTickedInEitherLanguage) {
    const struct {
        unsigned lcid;
        const char* none_ticked;
        const char* two_ticked;
    } cases[] = {
        {kEnglishLcid, "5 devices found, 0 ticked", "5 devices found, 2 ticked"},
        {kChineseLcid, "找到 5 台设备，已勾选 0 台", "找到 5 台设备，已勾选 2 台"},
    };
    for (const auto& c : cases) {
        // The old window is freed before the language changes and the new one is built.
        window_.reset();
        InitLanguage(test::StageFolder(), c.lcid);
        window_ = std::make_unique<CApplicationDlg>(engine_.Services(), TrayMode::kNoTray);
        window_->show();
        page_ = dynamic_cast<CDevicesControlDlg*>(window_->Page(PAGE_DEVICES));
        ASSERT_NE(page_, nullptr);
        window_->ShowPage(PAGE_DEVICES);
        grid_ = page_->Grid();
        model_ = page_->Model();
        page_->RefreshDevices(true, true, kColumnMac, QString());
        EXPECT_EQ(page_->ListCounts()->text(), QString::fromUtf8(c.none_ticked));
        // Ticking list rows 1 and 3 updates the ticked figure in the counts band.
        Click(1, kColumnTick);
        Click(3, kColumnTick);
        EXPECT_EQ(page_->ListCounts()->text(), QString::fromUtf8(c.two_ticked));
        // The whole text fits its band.
        EXPECT_TRUE(
            page_->ListCounts()->contentsRect().contains(page_->ListCounts()->TextBlockRect()));
    }
    InitLanguage(test::StageFolder(), kEnglishLcid);
}

TEST(DevicesPageOneDevice, TheListSaysDeviceForOne) {
    InitLanguage(test::StageFolder(), kEnglishLcid);
    // An engine with one simulated device, so the counts band must use the singular word.
    test::CPageTestEngine engine(1);
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* page = test::ShowDeviceList(window, 1, &macs);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ListCounts()->text(), "1 device found, 0 ticked");
}

// A run locks the ticks but not the list: a larger batch, so that it scrolls.
TEST(DevicesPageRunLock, DuringARunTheListScrollsAndHoversButNoTickOrSortChanges) {
    // Twenty devices, enough rows for the grid to need a vertical scroll bar.
    constexpr uint32_t kMany = 20;
    InitLanguage(test::StageFolder(), kEnglishLcid);
    test::CPageTestEngine engine(kMany);
    ASSERT_TRUE(engine.ScanNow());
    CApplicationDlg window(engine.Services(), TrayMode::kNoTray);
    std::vector<std::string> macs;
    CDevicesControlDlg* page = test::ShowDeviceList(window, kMany, &macs);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(test::ShowActive(&window));
    CDeviceTableView* list = page->Grid();
    CDeviceListModel* model = page->Model();
    // Ticks list row 2, which is model row 1, before the run starts.
    test::ClickListCell(list, 2, kColumnTick);
    page->CollectSelectedDevices();
    ASSERT_TRUE(engine.ApplyRun()
                    .StartAntiTheft(page->SelectedDevices(), test::AntiTheftValues("Ab12"))
                    .ok);
    page->OnPageMessage(WM_ANTITHEFT_STARTED, &window);
    // With the timer stopped and no manual poll, the page keeps treating the run as under way.
    page->PollTimer()->stop();  // the run stays under way for the page until it is ticked
    ASSERT_EQ(model->TickedCount(), 1);

    // Nothing the operator does changes a tick or the order.
    test::ClickListCell(list, 0, kColumnTick);
    test::ClickListCell(list, 3, kColumnTick);
    test::ClickListCell(list, 0, kColumnMac);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model->TickedCount(), 1);
    EXPECT_TRUE(model->Ticked(1));
    // The order is unchanged: still ascending, with the first MAC on top.
    EXPECT_TRUE(model->SortAscending());
    EXPECT_EQ(model->Mac(0).toStdString(), macs[0]);

    // But the wheel scrolls and the pointer's row is highlighted.
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QPoint middle = list->viewport()->rect().center();
    // A single downward notch of the wheel: delta -120, with no buttons and no modifiers.
    QWheelEvent wheel(middle, list->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    // The row under the viewport's centre after scrolling; it is not the first row, which shows
    // the list moved.
    const int row_in_middle = list->indexAt(middle).row();
    ASSERT_GT(row_in_middle, 0);
    // Hovering still tracks the pointer's row during the run.
    QTest::mouseMove(list->viewport(), list->CellRect(row_in_middle, kColumnMac).center());
    EXPECT_EQ(list->HoverRow(), row_in_middle);
    // Arrows move the current row too, to read other devices' results.
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->CurrentRow(), int(kMany) - 1);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Polling by hand now lets the run finish, which re-enables the apply button.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page->PollSelectedResults();
            return page->AntiTheftButton()->isEnabled();
        },
        30000));
    // After the run the list takes ticks again.
    test::ClickListCell(list, 3, kColumnTick);
    EXPECT_TRUE(model->Ticked(2));
}

}  // namespace
}  // namespace plindar
