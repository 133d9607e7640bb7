// The adapter page on a simulated segment: the adapter list and the choice kept
// across refreshes, Start Scan and its timer rule, the hand-over to the device
// list, and what an operator is told when the adapter cannot be used.
#include "ui/pages/adapter_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/main_window.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "sim/simulated_network.h"
#include "support/wait_for.h"
#include "ui/controls/custom_combo_box.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/note_dlg.h"
#include "ui/page_test_engine.h"
#include "ui/pages/devices_page.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

constexpr uint32_t kScanDevices = 6;
using test::kChineseLcid;

// The simulated segment's adapter plus adapters the test adds and removes, some
// of which refuse to open as a real adapter without capture rights does.
class ScriptedAdapters : public CLinkProvider {
public:
    explicit ScriptedAdapters(std::shared_ptr<CLinkProvider> real) : real_(std::move(real)) {}

    std::unique_ptr<CLinkHandle> Open(const std::string& device, const link_open_options& options,
                                      LinkOpenError* error_kind, std::string* error_text) override {
        if (device == refused) {
            *error_kind = LinkOpenError::PermissionDenied;
            *error_text = "Operation not permitted";
            return nullptr;
        }
        return real_->Open(device == kSimAdapterName || !IsExtra(device) ? device : kSimAdapterName,
                           options, error_kind, error_text);
    }
    bool ListCaptureDevices(std::vector<std::string>* names, std::string* error_text) override {
        if (!real_->ListCaptureDevices(names, error_text)) {
            return false;
        }
        names->insert(names->end(), extra.begin(), extra.end());
        return true;
    }
    InterfaceKind ClassifyInterface(const std::string& name) override {
        return name == "lo" ? InterfaceKind::Loopback : real_->ClassifyInterface(name);
    }
    std::vector<local_adapter_node> ListAdapters() override {
        std::vector<local_adapter_node> nodes = real_->ListAdapters();
        uint8_t last = 0x10;
        for (const std::string& name : extra) {
            local_adapter_node node{};
            node.state = std::find(down.begin(), down.end(), name) == down.end() ? 1 : 0;
            WriteFixedText(node.info.adapter_name, name);
            WriteFixedText(node.info.description, "Extra " + name);
            node.info.hardware_address[5] = last++;
            nodes.push_back(node);
        }
        if (!sim_listed) {
            nodes.erase(nodes.begin());
        }
        return nodes;
    }

    std::vector<std::string> extra;
    std::vector<std::string> down;  // listed as not up
    std::string refused;
    bool sim_listed = true;

private:
    bool IsExtra(const std::string& device) const {
        return std::find(extra.begin(), extra.end(), device) != extra.end();
    }
    std::shared_ptr<CLinkProvider> real_;
};

using test::AnswerNextNote;
using test::note_seen;

class AdapterPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLanguage(test::StageFolder(), kEnglishLcid);
        adapters_ = std::make_shared<ScriptedAdapters>(engine_.Network().Provider());
        engine_.Manager().SetLinkProvider(adapters_);
    }
    // `preselected` as the command line's --adapter names it.
    void OpenWindow(const std::string& preselected = std::string()) {
        page_services_stu services = engine_.Services();
        services.preselected_adapter = preselected;
        window_ = std::make_unique<CApplicationDlg>(services, TrayMode::kNoTray);
        window_->show();
        page_ = dynamic_cast<CSelectAdapterDlg*>(window_->Page(PAGE_ADAPTER));
        ASSERT_NE(page_, nullptr);
        devices_ = dynamic_cast<CDevicesControlDlg*>(window_->Page(PAGE_DEVICES));
        ASSERT_NE(devices_, nullptr);
    }

    // Start Scan with the page's real timer taken out, so the test ticks it.
    void StartScanByHand() {
        QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
        ASSERT_TRUE(page_->ScanTimer()->isActive());
        page_->ScanTimer()->stop();
    }

    QString ComboText(int index) { return page_->AdapterCombo()->itemText(index); }

    uint64_t DiscoveryAnswers() {
        return engine_.Network().Devices().Stats().model.answers_scheduled;
    }

    test::CPageTestEngine engine_{kScanDevices};
    std::shared_ptr<ScriptedAdapters> adapters_;
    std::unique_ptr<CApplicationDlg> window_;
    CSelectAdapterDlg* page_ = nullptr;
    CDevicesControlDlg* devices_ = nullptr;
};

TEST_F(AdapterPageTest, ListsTheAdaptersAndKeepsTheChoiceUntilItVanishes) {
    adapters_->extra = {"eth7", "eth8"};
    OpenWindow();
    ASSERT_EQ(page_->AdapterCombo()->count(), 3);
    EXPECT_EQ(page_->AdapterCombo()->GetSelection(), 0);
    EXPECT_EQ(page_->ChosenAdapterText(), ComboText(0).toStdString());

    // The operator picks another line; a scan makes it the choice.
    page_->AdapterCombo()->Select(2);
    StartScanByHand();
    EXPECT_EQ(page_->ChosenAdapterText(), "Extra eth8 (00:00:00:00:00:11)");
    EXPECT_EQ(window_->ChosenAdapterName(), page_->ChosenAdapterText());

    // A refresh keeps it even when adapters come and go around it.
    adapters_->extra = {"eth6", "eth8"};
    page_->RefreshAdapterList();
    EXPECT_EQ(ComboText(page_->AdapterCombo()->GetSelection()).toStdString(),
              page_->ChosenAdapterText());
    EXPECT_EQ(page_->AdapterCombo()->GetSelection(), 2);

    // Once it is gone, the first adapter becomes the choice.
    adapters_->extra = {"eth6"};
    page_->RefreshAdapterList();
    EXPECT_EQ(page_->AdapterCombo()->GetSelection(), 0);
    EXPECT_EQ(page_->ChosenAdapterText(), ComboText(0).toStdString());
}

TEST_F(AdapterPageTest, TheKeyboardStartsOnTheAdapterListAndTabReachesStartScan) {
    OpenWindow();
    ASSERT_TRUE(test::ShowActive(window_.get()));
    // Not the close button that comes first in the window.
    EXPECT_EQ(QApplication::focusWidget(), page_->AdapterCombo());
    EXPECT_TRUE(page_->AdapterCombo()->ShowsFocusRing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_->ScanButton());
    EXPECT_TRUE(page_->ScanButton()->ShowsFocusRing());
    EXPECT_FALSE(page_->AdapterCombo()->ShowsFocusRing());

    // Space starts the scan and disables the button; the keyboard goes back to the
    // list, not on to the close button, where the next Space would end the program.
    QTest::keyClick(page_->ScanButton(), Qt::Key_Space);
    ASSERT_TRUE(page_->ScanTimer()->isActive());
    page_->ScanTimer()->stop();
    EXPECT_FALSE(page_->ScanButton()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), page_->AdapterCombo());
}

TEST_F(AdapterPageTest, TheAdapterNamedOnTheCommandLineIsChosenAtStart) {
    adapters_->extra = {"eth7", "eth8"};
    OpenWindow("eth7");
    EXPECT_EQ(page_->AdapterCombo()->GetSelection(), 1);
    EXPECT_EQ(page_->ChosenAdapterText(), "Extra eth7 (00:00:00:00:00:10)");
}

TEST_F(AdapterPageTest, AnUnusableAdapterNamedOnTheCommandLineIsSaidSoAndNothingIsChosen) {
    const struct {
        const char* name;
        const char* note;
        const char* chinese;
    } cases[] = {
        {"lo", "The adapter lo is the loopback, not an Ethernet adapter. Choose one from the list.",
         "网卡 lo 是回环接口，不是以太网网卡。\n请从列表中选择一个网卡。"},
        {"nosuch0", "There is no network adapter nosuch0. Choose one from the list.",
         "没有名为 nosuch0 的网卡。\n请从列表中选择一个网卡。"},
        {"eth9", "The adapter eth9 is down. Bring it up, or choose one from the list.",
         "网卡 eth9 已停用。\n请启用它，或从列表中选择一个网卡。"},
    };
    for (const auto& c : cases) {
        for (bool chinese : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chinese ? " in Chinese" : ""));
            InitLanguage(test::StageFolder(), chinese ? kChineseLcid : kEnglishLcid);
            adapters_->extra = {"eth7", "eth9"};
            adapters_->down = {"eth9"};
            OpenWindow(c.name);
            ASSERT_EQ(page_->AdapterCombo()->count(), 2) << "the adapters that are up";
            EXPECT_EQ(page_->AdapterCombo()->GetSelection(), -1) << "nothing preselected";
            EXPECT_TRUE(page_->ChosenAdapterText().empty());
            EXPECT_TRUE(page_->AdapterNote()->isVisible());
            EXPECT_EQ(page_->AdapterNote()->text(),
                      QString::fromUtf8(chinese ? c.chinese : c.note));
            // Start Scan with nothing chosen scans nothing and asks for an adapter.
            const uint64_t answers = DiscoveryAnswers();
            note_seen seen;
            AnswerNextNote(kNoteOk, &seen);
            QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
            EXPECT_TRUE(seen.shown);
            EXPECT_EQ(DiscoveryAnswers(), answers);
            EXPECT_EQ(page_->AdapterCombo()->GetSelection(), -1);
            // The operator's pick replaces the note.
            page_->AdapterCombo()->Select(1);
            EXPECT_FALSE(page_->AdapterNote()->isVisible());
        }
    }
    InitLanguage(test::StageFolder(), kEnglishLcid);
}

TEST_F(AdapterPageTest, AScanWithoutNewDevicesEndsAtTheFourthTickOnTheDeviceList) {
    OpenWindow();
    StartScanByHand();
    EXPECT_FALSE(page_->ScanAllowed());
    EXPECT_FALSE(page_->ScanButton()->isEnabled());
    EXPECT_EQ(page_->ScanButton()->text(), "Scanning for devices   ");
    EXPECT_TRUE(page_->BusyAnimation()->isVisible());
    ASSERT_TRUE(test::WaitFor([&] { return engine_.Store().CountDevices() == int(kScanDevices); }));

    // Pressing Start Scan again changes nothing while the scan runs.
    page_->StartScan();
    EXPECT_FALSE(page_->ScanTimer()->isActive());
    EXPECT_EQ(engine_.Store().CountDevices(), int(kScanDevices));

    for (int tick = 1; tick <= 3; ++tick) {
        page_->OnScanTimer();
        EXPECT_EQ(window_->CurrentPage(), PAGE_ADAPTER) << "tick " << tick;
    }
    page_->OnScanTimer();
    EXPECT_EQ(window_->CurrentPage(), PAGE_DEVICES);
    EXPECT_TRUE(page_->ScanAllowed());
    EXPECT_TRUE(page_->ScanButton()->isEnabled());
    EXPECT_EQ(page_->ScanButton()->text(), "Start Scan");
    EXPECT_FALSE(page_->BusyAnimation()->isVisible());
    // The device list took over with every device.
    EXPECT_EQ(devices_->Grid() != nullptr, true);
    EXPECT_NE(devices_->NicLabel()->text().indexOf("NIC:"), -1);
}

// The captions both pages set while a scan starts and ends were once put back in
// English, since they are set after the page was translated.
TEST_F(AdapterPageTest, ScanCaptionsStayInTheChosenLanguageThroughAScanAndARescan) {
    struct language_case {
        unsigned lcid;
        const char* start;
        const char* scanning;
        const char* list_scan;
        const char* list_scanning;
        const char* nic;
    } const cases[] = {
        {kEnglishLcid, "Start Scan", "Scanning for devices   ", "Scan Devices", "Scanning   ",
         "NIC:"},
        {kChineseLcid, "开始扫描", "正在扫描设备   ", "扫描设备", "正在扫描   ", "网卡："},
    };
    for (const language_case& c : cases) {
        InitLanguage(test::StageFolder(), c.lcid);
        OpenWindow();
        EXPECT_EQ(page_->ScanButton()->text(), QString::fromUtf8(c.start));
        StartScanByHand();
        EXPECT_EQ(page_->ScanButton()->text(), QString::fromUtf8(c.scanning));
        ASSERT_TRUE(
            test::WaitFor([&] { return engine_.Store().CountDevices() == int(kScanDevices); }));
        for (int tick = 1; tick <= 4; ++tick) {
            page_->OnScanTimer();
        }
        ASSERT_EQ(window_->CurrentPage(), PAGE_DEVICES) << c.lcid;
        EXPECT_EQ(page_->ScanButton()->text(), QString::fromUtf8(c.start));
        EXPECT_TRUE(devices_->NicLabel()->text().startsWith(QString::fromUtf8(c.nic)))
            << devices_->NicLabel()->text();

        // A rescan from the device list, its timer ticked by hand to the end.
        QTest::mouseClick(devices_->ScanButton(), Qt::LeftButton);
        ASSERT_FALSE(devices_->ScanIdle());
        devices_->ScanTimer()->stop();
        EXPECT_EQ(devices_->ScanButton()->text(), QString::fromUtf8(c.list_scanning));
        ASSERT_TRUE(
            test::WaitFor([&] { return engine_.Store().CountDevices() == int(kScanDevices); }));
        for (int tick = 1; tick <= 8 && !devices_->ScanIdle(); ++tick) {
            devices_->OnScanTimer();
        }
        ASSERT_TRUE(devices_->ScanIdle());
        EXPECT_EQ(devices_->ScanButton()->text(), QString::fromUtf8(c.list_scan));
        window_.reset();
    }
}

TEST_F(AdapterPageTest, DevicesStillArrivingKeepTheScanGoingAndTheTwelfthTickAsksAgain) {
    OpenWindow();
    StartScanByHand();
    // Every answer in the store first, so only the test's arrivals change the count.
    ASSERT_TRUE(test::WaitFor([&] { return engine_.Store().CountDevices() == int(kScanDevices); }));
    ASSERT_EQ(DiscoveryAnswers(), kScanDevices);
    int next_mac = 1;
    for (int tick = 1; tick <= 12; ++tick) {
        if (tick % 4 == 0) {
            // A device that answered since the last check.
            ap_discover_stu late{};
            WriteFixedText(late.mac, "02:00:00:00:01:0" + std::to_string(next_mac++));
            engine_.Store().InsertDevice(late);
        }
        page_->OnScanTimer();
        EXPECT_FALSE(page_->ScanAllowed()) << "tick " << tick;
        if (tick < 12) {
            EXPECT_EQ(DiscoveryAnswers(), kScanDevices) << "asked again too early, tick " << tick;
        }
    }
    EXPECT_TRUE(test::WaitFor([&] { return DiscoveryAnswers() == 2 * kScanDevices; }));
    // Nothing new by the sixteenth tick: over.
    for (int tick = 13; tick <= 16; ++tick) {
        page_->OnScanTimer();
    }
    EXPECT_TRUE(page_->ScanAllowed());
}

TEST_F(AdapterPageTest, AnAdapterThatCannotBeOpenedIsExplainedAndNotScanned) {
    adapters_->extra = {"eth7"};
    adapters_->refused = "eth7";
    OpenWindow();
    page_->AdapterCombo()->Select(1);
    note_seen seen;
    AnswerNextNote(kNoteOk, &seen);
    QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Note");
    EXPECT_NE(seen.text.indexOf("No permission to capture on this adapter."), -1) << seen.text;
    EXPECT_NE(seen.text.indexOf("sudo setcap cap_net_raw,cap_net_admin=eip "), -1) << seen.text;
    EXPECT_TRUE(page_->ScanAllowed());
    EXPECT_FALSE(page_->ScanTimer()->isActive());
    EXPECT_EQ(page_->ScanButton()->text(), "Start Scan");
    EXPECT_EQ(window_->CurrentPage(), PAGE_ADAPTER);

    // In Chinese every line of the note is Chinese; only the command stays as typed.
    InitLanguage(test::StageFolder(), kChineseLcid);
    AnswerNextNote(kNoteOk, &seen);
    QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
    InitLanguage(test::StageFolder(), kEnglishLcid);
    ASSERT_TRUE(seen.shown);
    const QStringList lines = seen.text.split('\n');
    ASSERT_EQ(lines.size(), 3) << seen.text;
    EXPECT_EQ(lines[0], QString::fromUtf8("没有在此网卡上抓包的权限。"));
    EXPECT_EQ(lines[1], QString::fromUtf8("请以 root 身份运行 Plindar，或一次性授予它抓包权限："));
    EXPECT_TRUE(lines[2].startsWith("sudo setcap cap_net_raw,cap_net_admin=eip ")) << lines[2];
}

// The operator's line names an adapter that changed after the list was filled:
// the note says what became of it, and the list is read again.
TEST_F(AdapterPageTest, AnAdapterThatWentDownOrAwayIsNamedSoAndNotScanned) {
    const struct {
        const char* name;
        std::vector<std::string> extra_then;
        std::vector<std::string> down_then;
        const char* note;
    } cases[] = {
        {"went down",
         {"eth7"},
         {"eth7"},
         "The adapter has gone down. Bring it up, then choose it again."},
        {"went away", {}, {}, "The adapter is no longer available. Choose another one."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapters_->extra = {"eth7"};
        adapters_->down.clear();
        OpenWindow();
        page_->AdapterCombo()->Select(1);
        adapters_->extra = c.extra_then;
        adapters_->down = c.down_then;
        const uint64_t answers = DiscoveryAnswers();
        note_seen seen;
        AnswerNextNote(kNoteOk, &seen);
        QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
        EXPECT_EQ(seen.text, c.note);
        EXPECT_TRUE(page_->ScanAllowed());
        EXPECT_FALSE(page_->ScanTimer()->isActive());
        EXPECT_EQ(DiscoveryAnswers(), answers) << "nothing was scanned";
        EXPECT_EQ(page_->AdapterCombo()->count(), 1) << "the list was read again";
    }
}

TEST_F(AdapterPageTest, WithNoAdapterListedStartScanAsksForOne) {
    adapters_->sim_listed = false;
    OpenWindow();
    ASSERT_EQ(page_->AdapterCombo()->count(), 0);
    note_seen seen;
    AnswerNextNote(kNoteOk, &seen);
    QTest::mouseClick(page_->ScanButton(), Qt::LeftButton);
    EXPECT_EQ(seen.text, "Ensure the computer's NIC is enabled!");
    EXPECT_TRUE(page_->ScanAllowed());
    // The adapter is back: the refresh after the note lists it.
    adapters_->sim_listed = true;
    page_->RefreshAdapterList();
    EXPECT_EQ(page_->AdapterCombo()->count(), 1);
}

}  // namespace
}  // namespace plindar
