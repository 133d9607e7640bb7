// Verify on the device list: after a customization run, and for the newest
// customization receipt otherwise, a rescan whose devices' reported SSIDs and keys
// are compared with the files they were sent; the outcome in each device's reason,
// a summary under the list and a receipt of the verification.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_window.h"
#include "content/config_xml.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "records/receipt.h"
#include "records/sha256.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/customize/customize_page.h"
#include "ui/customize_test_support.h"
#include "ui/device_list_window.h"
#include "ui/grid/device_table_view.h"
#include "ui/page_test_engine.h"
#include "ui/pages/devices_page.h"

namespace plindar {
namespace {

namespace fs = std::filesystem;
using test::NoteRecorder;
using test::ReadWholeFile;

constexpr uint32_t kVerifyDevices = 3;
using test::kChineseLcid;
using test::kWaitMs;
// Far longer than a test lasts, even on the fast clock: the file is not applied yet.
constexpr std::chrono::milliseconds kNeverApplied = std::chrono::hours(1);
// On no simulated segment: its receipt row can only end "not found".
constexpr char kAbsentMac[] = "02:5A:00:00:00:63";

// Presses Verify and waits for its scan to settle and its results to show. While
// the scan runs the button, and every action with it, is disabled.
void PressVerify(CDevicesControlDlg* list) {
    ASSERT_TRUE(list->VerifyButton()->isVisible());
    ASSERT_TRUE(list->VerifyButton()->isEnabled());
    QTest::mouseClick(list->VerifyButton(), Qt::LeftButton);
    EXPECT_FALSE(list->ScanIdle());
    EXPECT_FALSE(list->VerifyButton()->isEnabled());
    EXPECT_FALSE(list->CustomizeButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->ScanIdle() && list->VerifySummary()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(list->VerifyButton()->isEnabled());
}

// The verification receipt's rows after its header, as "MAC,result".
std::vector<std::string> ReceiptOutcomes(const std::string& path) {
    std::vector<std::string> outcomes;
    std::istringstream lines(ReadWholeFile(path));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const size_t mac_end = line.find(',');
        const size_t result_end = line.find(',', mac_end + 1);
        outcomes.push_back(line.substr(0, result_end));
    }
    return outcomes;
}

TEST(DevicesVerifyTest, ACustomizationThenVerifyShowsWhatEachDeviceNowReports) {
    const struct {
        const char* what;
        std::chrono::milliseconds apply_delay;
        bool change_first_file;  // after the run, as an editor would
        std::vector<const char*> outcomes;
        const char* summary;
    } cases[] = {
        {"applied at once",
         std::chrono::milliseconds(0),
         false,
         {"verified", "verified", "verified"},
         "3 verified, 0 differ, 0 not found"},
        {"not applied yet",
         kNeverApplied,
         false,
         {"differs", "differs", "differs"},
         "0 verified, 3 differ, 0 not found"},
        {"a file changed after the run",
         std::chrono::milliseconds(0),
         true,
         {"file changed", "verified", "verified"},
         "2 verified, 0 differ, 0 not found, 1 file changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InitLanguage(test::StageFolder(), kEnglishLcid);
        test::ProgramFolderScope program;
        const std::string folder = program.Path();
        sim_device_options devices;
        devices.count = kVerifyDevices;
        devices.apply_delay = c.apply_delay;
        test::CPageTestEngine engine(devices, MakeFastClock(test::kFastClockRate));
        ASSERT_TRUE(engine.ScanNow());
        CApplicationDlg window(engine.Services(folder), TrayMode::kNoTray);
        std::vector<std::string> macs;
        CDevicesControlDlg* list = test::ShowDeviceList(window, kVerifyDevices, &macs);
        auto* page = dynamic_cast<CDeviceCustomizationDlg*>(window.Page(PAGE_CUSTOMIZE));
        ASSERT_TRUE(list && page);
        EXPECT_FALSE(list->VerifyButton()->isVisible()) << "nothing customized yet";

        // The configuration file alone, the same for every device.
        std::ofstream(folder + "config.xml", std::ios::binary) << test::kCustomizeConfigXml;
        page->SetFileChooser([&](QWidget*, const QString&) -> std::optional<QString> {
            return QString::fromStdString(folder + "config.xml");
        });
        NoteRecorder notes;
        test::ClickListCell(list->Grid(), 0, kColumnTick);
        QTest::mouseClick(list->CustomizeButton(), Qt::LeftButton);
        QTest::mouseClick(page->ConfigSelectButton(), Qt::LeftButton);
        QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
        ASSERT_TRUE(test::WaitForListRunToEnd(list, kWaitMs));
        for (int row = 0; row < int(kVerifyDevices); ++row) {
            ASSERT_EQ(list->Model()->StatusIcon(row), kIconSuccess) << row;
        }
        ASSERT_FALSE(list->ReceiptPath().empty());
        EXPECT_EQ(list->VerifyAgainst(), list->ReceiptPath());
        if (c.change_first_file) {
            std::ofstream(DeviceXmlPath(folder, macs[0]), std::ios::app) << "<!-- -->";
        }

        ASSERT_NO_FATAL_FAILURE(PressVerify(list));
        const CDeviceListModel* model = list->Model();
        ASSERT_EQ(model->DeviceCount(), int(kVerifyDevices));
        std::vector<std::string> expected_receipt;
        for (int row = 0; row < int(kVerifyDevices); ++row) {
            SCOPED_TRACE(macs[row]);
            const QString reason = model->Reason(row);
            EXPECT_TRUE(reason.startsWith(c.outcomes[row])) << reason.toStdString();
            expected_receipt.push_back(macs[row] + "," + c.outcomes[row]);
            if (std::string(c.outcomes[row]) == "differs") {
                // Which fields, with the SSIDs whole and the keys never in full.
                EXPECT_TRUE(reason.startsWith("differs: ssid2 'cfg-ssid' reported 'Zorvu_2G_"))
                    << reason.toStdString();
                EXPECT_TRUE(
                    reason.contains("; wpakey2 c\u2026"
                                    "3 (11 characters) reported k"))
                    << reason.toStdString();
                EXPECT_FALSE(reason.contains("cfg-psk-123")) << reason.toStdString();
                EXPECT_FALSE(reason.contains("key2-")) << reason.toStdString();
            }
        }
        EXPECT_EQ(list->VerifySummary()->text(), c.summary);
        // The verification's own receipt, one row per device of the run.
        const std::string receipt = list->VerifyReceiptPath();
        ASSERT_TRUE(receipt.starts_with(folder + kReceiptFolder + "/")) << receipt;
        ASSERT_TRUE(receipt.ends_with("-verify.csv")) << receipt;
        EXPECT_EQ(ReceiptOutcomes(receipt), expected_receipt);
        EXPECT_EQ(ReadWholeFile(receipt).find("cfg-psk-123"), std::string::npos);
        EXPECT_EQ(notes.Texts(),
                  (std::vector<QString>{"Are you sure you want to submit configration?"}));
    }
}

// A customization receipt as a run in an earlier session left it, in the program
// folder, dated after any run of the tests.
class ReceiptInFolder {
public:
    explicit ReceiptInFolder(std::string folder) : folder_(std::move(folder)) {}
    // The device's file with these values, and its row.
    void Add(const std::string& mac, const std::string& ssid2, const std::string& key2) {
        const std::string content = "<Config>\n<Value Name=\"ssid\" Value=\"" + ssid2 +
                                    "\"/>\n<Value Name=\"WLAN_WPA_PSK\" Value=\"" + key2 +
                                    "\"/>\n</Config>\n";
        const std::string path = DeviceXmlPath(folder_, mac);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        receipt_row row;
        row.mac = mac;
        row.operation = "customize";
        row.sent_files = fs::path(path).filename().string();
        row.sent_sha256 = Sha256Hex(content.data(), content.size());
        row.result = "success";
        rows_.push_back(row);
    }
    std::string Write() const {
        const std::string path = folder_ + kReceiptFolder + "/2999-12-31/235959-customize.csv";
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << FormatReceipt(rows_);
        return path;
    }

private:
    std::string folder_;
    std::vector<receipt_row> rows_;
};

TEST(DevicesVerifyTest, TheNewestReceiptIsVerifiedAndADeviceNotFoundIsListedWithoutATick) {
    const struct {
        unsigned lcid;
        const char* caption;
        const char* verified;
        const char* differs;
        const char* not_found;
        const char* summary;
        const char* counts;
    } cases[] = {
        {kEnglishLcid, "Verify", "verified", "differs: ", "not found",
         "1 verified, 1 differ, 1 not found", "3 devices found, 3 ticked"},
        {kChineseLcid, "验证", "已验证", "不一致: ", "未找到", "1 台已验证，1 台不一致，1 台未找到",
         "找到 3 台设备，已勾选 3 台"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        InitLanguage(test::StageFolder(), c.lcid);
        test::ProgramFolderScope program;
        test::CPageTestEngine engine(sim_device_options{.count = kVerifyDevices},
                                     MakeFastClock(test::kFastClockRate));
        ASSERT_TRUE(engine.ScanNow());
        std::vector<ap_info_stu> found;
        int total = 0, successes = 0, failures = 0;
        ASSERT_TRUE(engine.Store().QueryDevices(&found, &total, &successes, &failures, true,
                                                SORT_BY_MAC, ""));
        ASSERT_EQ(found.size(), size_t(kVerifyDevices));
        // The first device was sent what it reports, the second something else; the
        // third was not in that run.
        ReceiptInFolder earlier(program.Path());
        earlier.Add(ReadFixedText(found[0].mac), ReadFixedText(found[0].ssid2),
                    ReadFixedText(found[0].wpakey2));
        earlier.Add(ReadFixedText(found[1].mac), "other-ssid", ReadFixedText(found[1].wpakey2));
        earlier.Add(kAbsentMac, "gone", "gone-key-1234");
        const std::string checked = earlier.Write();

        CApplicationDlg window(engine.Services(program.Path()), TrayMode::kNoTray);
        std::vector<std::string> macs;
        CDevicesControlDlg* list = test::ShowDeviceList(window, kVerifyDevices, &macs);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->VerifyAgainst(), checked);
        EXPECT_EQ(list->VerifyButton()->text(), QString::fromUtf8(c.caption));
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(list->VerifyButton());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8(c.caption));

        ASSERT_NO_FATAL_FAILURE(PressVerify(list));
        const CDeviceListModel* model = list->Model();
        ASSERT_EQ(model->DeviceCount(), int(kVerifyDevices) + 1);
        EXPECT_EQ(model->Reason(0), QString::fromUtf8(c.verified));
        EXPECT_TRUE(model->Reason(1).startsWith(QString::fromUtf8(c.differs) +
                                                "ssid2 'other-ssid' reported '"))
            << model->Reason(1).toStdString();
        EXPECT_EQ(model->Reason(2), QString()) << "not in the run that was checked";
        // The device the scan did not find follows the others, numbered on, and
        // cannot be ticked: nothing can be sent to it.
        EXPECT_EQ(model->Mac(3).toStdString(), kAbsentMac);
        EXPECT_EQ(model->Number(3), int(kVerifyDevices) + 1);
        EXPECT_EQ(model->Reason(3), QString::fromUtf8(c.not_found));
        EXPECT_FALSE(model->flags(model->index(3, kColumnTick)) & Qt::ItemIsUserCheckable);
        test::ClickListCell(list->Grid(), int(kVerifyDevices) + 1, kColumnTick);
        EXPECT_EQ(list->TickedCount(), 0);
        test::ClickListCell(list->Grid(), 0, kColumnTick);
        EXPECT_EQ(list->TickedCount(), int(kVerifyDevices));
        EXPECT_EQ(list->HeaderTickState(), kHeaderAll);
        EXPECT_FALSE(model->Ticked(3));
        EXPECT_EQ(list->ListCounts()->text(), QString::fromUtf8(c.counts));
        EXPECT_EQ(list->VerifySummary()->text(), QString::fromUtf8(c.summary));
        EXPECT_EQ(ReceiptOutcomes(list->VerifyReceiptPath()),
                  (std::vector<std::string>{macs[0] + ",verified", macs[1] + ",differs",
                                            std::string(kAbsentMac) + ",not found"}));
    }
    InitLanguage(test::StageFolder(), kEnglishLcid);
}

}  // namespace
}  // namespace plindar
