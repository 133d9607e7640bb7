// The anti-theft page in the main window, driven as the operator drives it: the two
// layouts of the switch, the checks with their messages and focus, the
// confirmation, the hand-over to the device list with the devices' results, and
// values that survive leaving the page.
#include "ui/antitheft/antitheft_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "protocol/mac_text.h"
#include "records/device_result.h"
#include "records/language.h"
#include "records/program_folder.h"
#include "support/temp_folder.h"
#include "ui/antitheft_test_support.h"
#include "ui/controls/color_line.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_edit_gdiplus.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/page_test_engine.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

using test::kChineseLcid;
using test::kWaitMs;

// The device list as far as this page is concerned: it records what it is sent.
class RecordingDevicesPage : public CPage {
public:
    // Built by the window's page factory in place of the real device list, so a test sees what the
    // anti-theft page sends without a device list acting on it. The 817 width is the same one the
    // centring check in the switch test divides by.
    RecordingDevicesPage(PageId id, const page_services_stu& services, CPageHost* host,
                         QWidget* parent)
        : CPage(id, QSize(817, 492), services, host, parent) {}
    // Every message is kept with its sender, in arrival order. Tests can then require exactly one
    // WM_ANTITHEFT_STARTED from the anti-theft page after Apply, and none after a refused check, a
    // cancelled confirmation or leaving the page.
    void OnPageMessage(int message, QObject* sender) override {
        messages.push_back({message, sender});
    }
    // One entry per message received; the sender pointer is only compared with page_, never used.
    struct received {
        int message;
        QObject* sender;
    };
    // Stays empty until a message arrives; tests run processEvents before checking that it is
    // empty, so a queued message would already be here.
    std::vector<received> messages;
};

// Each test starts in English on a fresh window built on staged services with no engine; a test
// that needs devices reopens the window on its own CPageTestEngine.
class AntiTheftPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lock-code leak check walks AntiTheftHome, so the program folder must be that folder
        // for the check to cover the run's files.
        ASSERT_EQ(GetProgramFolder(), test::AntiTheftHome());
        InitLanguage(test::StageFolder(), kEnglishLcid);
        OpenWindow();
    }
    // The window goes first, then the language returns to English, so a test that switched to
    // Chinese leaves the next test in English.
    void TearDown() override {
        window_.reset();
        InitLanguage(test::StageFolder(), kEnglishLcid);
    }

    // The window on `services`: without an engine until a test starts one, which it
    // hands to a window opened anew.
    void OpenWindow(const page_services_stu& services = test::StagedServices()) {
        // The old window and its pages are destroyed before the new one is built, so page_ and
        // devices_ are set again from the new window below.
        window_.reset();
        // The factory gives PAGE_DEVICES a RecordingDevicesPage and hands every other id to
        // CreatePage, so only the device list is replaced.
        window_ = std::make_unique<CApplicationDlg>(
            services, TrayMode::kNoTray,
            [this](PageId id, const page_services_stu& given, CPageHost* host,
                   QWidget* parent) -> CPage* {
                if (id == PAGE_DEVICES) {
                    // The assignment both records the new page in devices_ and returns it to the
                    // window.
                    return devices_ = new RecordingDevicesPage(id, given, host, parent);
                }
                return CreatePage(id, given, host, parent);
            });
        // Focus checks read window_->focusWidget(), so the window must be shown and active before
        // any test types or tabs.
        ASSERT_TRUE(test::ShowActive(window_.get()));
        // qobject_cast yields null if the page is of another class, and the assertion then stops
        // the test before page_ is used.
        page_ = qobject_cast<CAntiTheftProtectionDlg*>(window_->Page(PAGE_ANTITHEFT));
        ASSERT_NE(page_, nullptr);
        // Makes the anti-theft page the current one, which the tests later compare against through
        // CurrentPage.
        window_->ShowPage(PAGE_ANTITHEFT);
    }

    // Clearing first makes the typed text replace what the box held rather than add to it.
    // keyClicks sends real key events, so the box's own key handling applies, unlike the setText
    // used for the template case.
    static void Type(CTEditGdiplus* box, const QString& text) {
        box->clear();
        QTest::keyClicks(box, text);
    }

    // Fills every box by typing; the switch is left as it is.
    void TypeValues(const antitheft_values& values) {
        // The `enable` member is not typed here; SetSwitch sets it, so a test can type every row
        // and then choose the switch.
        Type(page_->LockCodeBox(), QString::fromStdString(values.lock_code));
        Type(page_->ConfirmLockCodeBox(), QString::fromStdString(values.confirm_lock_code));
        Type(page_->AcNameBox(), QString::fromStdString(values.ac_name));
        Type(page_->PrimaryDnsBox(), QString::fromStdString(values.primary_dns));
        Type(page_->SecondaryDnsBox(), QString::fromStdString(values.secondary_dns));
    }

    // Clicks only when the state differs, so asking for the current state does nothing; the
    // assertion checks that one click was enough to change it.
    void SetSwitch(bool on) {
        if (page_->SwitchOn() != on) {
            QTest::mouseClick(page_->SwitchButton(), Qt::LeftButton);
        }
        ASSERT_EQ(page_->SwitchOn(), on);
    }

    // Clicks Apply and answers the first message it shows.
    test::note_seen ApplyAndAnswer(bool ok) {
        // Left unset if no note appears, so callers check `shown` before trusting the text.
        test::note_seen seen;
        // kNoteOk when `ok` is true and kNoteCancel otherwise; the answer is arranged before the
        // click because the note appears during it.
        test::AnswerNextNote(ok ? kNoteOk : kNoteCancel, &seen);
        QTest::mouseClick(page_->ApplyButton(), Qt::LeftButton);
        return seen;
    }

    // The window's focus widget, which the checks compare with the box a message names or with the
    // switch.
    QWidget* Focused() const { return window_->focusWidget(); }

    // The window's lifetime is also the lifetime of the pages that page_ and devices_ point into.
    std::unique_ptr<CApplicationDlg> window_;
    // Set only by the factory lambda when the window builds its device list.
    RecordingDevicesPage* devices_ = nullptr;
    CAntiTheftProtectionDlg* page_ = nullptr;
};

// The anti-theft status the store holds for a device, or -1 when it has no row.
int AntiTheftStatus(CSqlManagement& store, const std::string& mac) {
    // All devices are fetched, sorted by MAC with an empty filter. The total, ok and failed counts
    // are outputs the query needs but are not read here.
    std::vector<ap_info_stu> rows;
    int total = 0, ok = 0, failed = 0;
    store.QueryDevices(&rows, &total, &ok, &failed, true, SORT_BY_MAC, "");
    for (const ap_info_stu& row : rows) {
        // The stored MAC may carry padding after its 17 characters.
        if (std::string(row.mac).rfind(mac, 0) == 0) {
            return row.antitheft_status;
        }
    }
    // -1 cannot be mistaken for a status, so a missing row fails any comparison with
    // STATUS_WAIT_OPERATE or STATUS_OPERATE_SUCCESS.
    return -1;
}

// Lock code and confirmation equal, switch on, an AC name, both DNS boxes empty: values that pass
// every check, for tests about what happens after the checks.
const antitheft_values kGoodValues = {"Lk-9", "Lk-9", true, "ac-1", "", ""};

TEST_F(AntiTheftPageTest, TheSwitchShrinksThePageToItsLockCodeAndGrowsItBackWithTheRows) {
    // The full layout is captured first so that turning the switch back on can be required to
    // restore it exactly.
    const QRect full = page_->geometry();
    EXPECT_EQ(full, QRect(198, 57, 420, 426));
    EXPECT_TRUE(page_->SwitchOn());
    for (QWidget* control : page_->SwitchedRows()) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    }
    const QRect confirm_box = page_->ConfirmLockCodeBox()->geometry();
    const QRect help = page_->HelpText()->geometry();
    const QRect switch_button = page_->SwitchButton()->geometry();
    const QRect apply = page_->ApplyButton()->geometry();
    const QRect cancel = page_->CancelButton()->geometry();
    const QRect line = page_->BottomLine()->geometry();
    // DNS values are typed as well, so the test can show that rows hidden by the switch keep their
    // text.
    const antitheft_values typed = {"Lk-9", "Lk-9", true, "ac-1", "8.8.4.4", "1.1.1.1"};
    TypeValues(typed);

    QTest::mouseClick(page_->SwitchButton(), Qt::LeftButton);
    EXPECT_FALSE(page_->SwitchOn());
    // Both sizes are centred in an 817 by 540 area. Full: (817 − 420) / 2 = 198 and (540 − 426) /
    // 2 = 57. Shrunk: (540 − 278) / 2 = 131 for y, with x still 198.
    EXPECT_EQ(page_->size(), QSize(420, 278));
    // Centred on the window again.
    EXPECT_EQ(page_->pos(), QPoint((817 - 420) / 2, (540 - 278) / 2));
    for (QWidget* control : page_->SwitchedRows()) {
        EXPECT_FALSE(control->isVisible()) << control->objectName().toStdString();
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             page_->LockCodeBox(), page_->HelpText(), page_->SwitchLabel(), page_->SwitchButton(),
             page_->EnableLabel(), page_->ApplyButton(), page_->CancelButton(),
             page_->LoadTemplateButton(), page_->SaveTemplateButton()}) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    }
    // The help text takes the Confirm Lock Code box's place, the switch row moves up
    // and the bottom band keeps its distance from the lower edge.
    EXPECT_EQ(page_->HelpText()->y(), confirm_box.y());
    // The distance the help text rose; the switch row must rise by the same amount, so the rows
    // keep their spacing.
    const int help_rise = help.y() - page_->HelpText()->y();
    EXPECT_EQ(page_->SwitchButton()->y(), switch_button.y() - help_rise);
    EXPECT_EQ(page_->SwitchLabel()->y(), page_->SwitchButton()->y());
    EXPECT_EQ(page_->EnableLabel()->y(), page_->SwitchButton()->y());
    // The bottom band is anchored to the lower edge. If Apply's bottom is 400 in the 426-high
    // page, it must be 252 in the 278-high one.
    EXPECT_EQ(426 - apply.bottom(), 278 - page_->ApplyButton()->geometry().bottom());
    EXPECT_EQ(426 - cancel.bottom(), 278 - page_->CancelButton()->geometry().bottom());
    EXPECT_EQ(426 - line.bottom(), 278 - page_->BottomLine()->geometry().bottom());
    // The raised switch row must still end above the bottom line, or the two would overlap.
    EXPECT_LT(page_->SwitchButton()->geometry().bottom(), page_->BottomLine()->y());
    // The focus stays with the switch the operator just used.
    EXPECT_EQ(Focused(), page_->SwitchButton());

    // A second click must restore every saved rectangle exactly, not merely something close.
    QTest::mouseClick(page_->SwitchButton(), Qt::LeftButton);
    EXPECT_TRUE(page_->SwitchOn());
    EXPECT_EQ(page_->geometry(), full);
    for (QWidget* control : page_->SwitchedRows()) {
        EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
    }
    EXPECT_EQ(page_->HelpText()->geometry(), help);
    EXPECT_EQ(page_->SwitchButton()->geometry(), switch_button);
    EXPECT_EQ(page_->ApplyButton()->geometry(), apply);
    EXPECT_EQ(page_->BottomLine()->geometry(), line);
    // The hidden rows kept what was typed into them.
    EXPECT_TRUE(test::SameValues(page_->Values(), typed)) << test::Describe(page_->Values());
    EXPECT_EQ(Focused(), page_->SwitchButton());
}

TEST_F(AntiTheftPageTest, SpaceOnTheFocusedSwitchTurnsItAndKeepsTheFocusThere) {
    const antitheft_values typed = {"Ab12", "Ab12", true, "AC-01", "", ""};
    TypeValues(typed);
    // Reached by the keyboard, as Tab from the boxes above reaches it.
    page_->SwitchButton()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(Focused(), page_->SwitchButton());
    EXPECT_TRUE(page_->SwitchButton()->ShowsFocusRing());
    // The switch starts on, so three Space presses give off, on, off, and the focus must stay on
    // the switch each time.
    for (bool expected_on : {false, true, false}) {
        QTest::keyClick(Focused(), Qt::Key_Space);
        EXPECT_EQ(page_->SwitchOn(), expected_on);
        EXPECT_EQ(Focused(), page_->SwitchButton());
        EXPECT_TRUE(page_->SwitchButton()->ShowsFocusRing());
    }
    // No Space went into the Lock Code box.
    EXPECT_EQ(page_->LockCodeBox()->text(), "Ab12");
    // Enter and Escape on the switch close nothing.
    QTest::keyClick(Focused(), Qt::Key_Return);
    // Escape comes after Return, so neither key may close the page or change the current page.
    QTest::keyClick(Focused(), Qt::Key_Escape);
    EXPECT_TRUE(page_->isVisible());
    EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
}

TEST_F(AntiTheftPageTest, BoxesAreNamedAfterTheirLabelsAndButtonsCarryTheirCaptions) {
    struct named {
        const char* english;
        const char* chinese;
        std::function<QWidget*(CAntiTheftProtectionDlg*)> control;
    };
    const named cases[] = {
        {"Lock Code", "锁定码", [](auto* p) { return p->LockCodeBox(); }},
        {"Confirm Lock Code", "确认锁定码", [](auto* p) { return p->ConfirmLockCodeBox(); }},
        {"AC Name", "AC 名称", [](auto* p) { return p->AcNameBox(); }},
        {"Primary DNS", "首选 DNS", [](auto* p) { return p->PrimaryDnsBox(); }},
        {"Secondary DNS", "备用 DNS", [](auto* p) { return p->SecondaryDnsBox(); }},
        {"Enable", "启用", [](auto* p) { return p->SwitchButton(); }},
        {"Apply", "应用", [](auto* p) { return p->ApplyButton(); }},
        {"Cancel", "取消", [](auto* p) { return p->CancelButton(); }},
        {"Close", "关闭", [](auto* p) { return p->CloseButton(); }},
        {"Load template", "加载模板", [](auto* p) { return p->LoadTemplateButton(); }},
        {"Save as template", "另存为模板", [](auto* p) { return p->SaveTemplateButton(); }},
    };
    // A new window per language, so every caption and accessible name is built after InitLanguage
    // has set the language.
    for (unsigned lcid : {kEnglishLcid, kChineseLcid}) {
        InitLanguage(test::StageFolder(), lcid);
        OpenWindow();
        for (const named& c : cases) {
            // The accessible name is the one a screen reader announces; a missing interface stops
            // the case with its English name.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.control(page_));
            ASSERT_NE(iface, nullptr) << c.english;
            // Whitespace around the name is ignored, so only the wording is compared.
            EXPECT_EQ(iface->text(QAccessible::Name).trimmed(),
                      QString::fromUtf8(lcid == kChineseLcid ? c.chinese : c.english))
                << c.english;
        }
        // The DNS boxes' hint is in the operator's language too; it is never their text.
        for (CTEditGdiplus* box : {page_->PrimaryDnsBox(), page_->SecondaryDnsBox()}) {
            // The hint is read apart from the text, which must stay empty, so the example address
            // is never taken as input.
            EXPECT_EQ(box->HintText(),
                      QString::fromUtf8(lcid == kChineseLcid ? "例如 8.8.8.8" : "e.g. 8.8.8.8"));
            EXPECT_TRUE(box->text().isEmpty());
        }
    }
}

TEST_F(AntiTheftPageTest, EachRejectedInputShowsItsMessageAndPutsTheFocusInTheBoxItNames) {
    struct check_case {
        antitheft_values typed;
        const char* message;
        std::function<QWidget*(CAntiTheftProtectionDlg*)> focus;
    };
    // Each lambda picks the box a case expects to hold the focus after its message.
    auto lock = [](auto* p) -> QWidget* { return p->LockCodeBox(); };
    auto confirm = [](auto* p) -> QWidget* { return p->ConfirmLockCodeBox(); };
    auto ac = [](auto* p) -> QWidget* { return p->AcNameBox(); };
    auto dns1 = [](auto* p) -> QWidget* { return p->PrimaryDnsBox(); };
    auto dns2 = [](auto* p) -> QWidget* { return p->SecondaryDnsBox(); };
    // Checks run Lock Code, Confirm, AC Name, then DNS. Each case is valid up to the box it
    // targets, so its message is the first check that fails. "abcd" against "ABCD" shows the
    // comparison keeps case.
    const check_case cases[] = {
        {{"", "x", true, "ac", "", ""}, "Please input the Lock Code information!", lock},
        {{"a\"b", "a\"b", true, "ac", "", ""},
         "The input Lock Code cannot contain the characters \" or \\ ",
         lock},
        // With the switch off the Lock Code is still sent, so it is still checked.
        {{"a\\b", "", false, "", "", ""},
         "The input Lock Code cannot contain the characters \" or \\ ",
         lock},
        {{"", "", false, "", "", ""}, "Please input the Lock Code information!", lock},
        {{"abc", "", true, "ac", "", ""},
         "Please input the Confirm Lock Code information!",
         confirm},
        {{"abc", "ab\\", true, "ac", "", ""},
         "The input Confirm Lock Code cannot contain the characters \" or \\ ",
         confirm},
        {{"abcd", "abce", true, "ac", "", ""},
         "The input information of the two is inconsistent!",
         confirm},
        {{"abcd", "ABCD", true, "ac", "", ""},
         "The input information of the two is inconsistent!",
         confirm},
        {{"abc", "abc", true, "", "", ""}, "Please input the AC Name information!", ac},
        {{"abc", "abc", true, "a\"c", "", ""},
         "The input AC Name cannot contain the characters \" or \\ ",
         ac},
        {{"abc", "abc", true, "ac", "10.0.1", ""}, "The Primary DNS is invalid!", dns1},
        {{"abc", "abc", true, "ac", "8.8.8.8", "dns.example"},
         "The Secondary DNS is invalid!",
         dns2},
    };
    // Two scanned devices, so the status check shows that a refused Apply leaves every device
    // untouched, not just one.
    test::CPageTestEngine engine(2);
    OpenWindow(engine.Services());
    ASSERT_TRUE(engine.ScanNow());
    std::vector<std::string> macs;
    for (const sim_device& device : engine.Network().Devices().Devices()) {
        macs.push_back(FormatMacText(device.mac));
    }
    // Devices are selected so that a check, not an empty selection, is what stops Apply.
    page_->SetSelectedDevices(macs);

    for (const check_case& c : cases) {
        SCOPED_TRACE(c.message);
        // The switch goes on before typing so every row is shown while it is filled, then it is
        // set as the case requires.
        SetSwitch(true);
        TypeValues(c.typed);
        SetSwitch(c.typed.enable);
        // Taken after typing, so the comparison shows Apply changed no box.
        const antitheft_values before = page_->Values();
        const test::note_seen seen = ApplyAndAnswer(true);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Note");
        EXPECT_EQ(seen.text, QString::fromUtf8(c.message));
        // An input error is a plain message with OK only; the confirmation is the note that offers
        // Cancel.
        EXPECT_FALSE(seen.cancel_visible);
        EXPECT_EQ(Focused(), c.focus(page_));
        // Nothing moved on: the page, its boxes and the devices are as they were.
        EXPECT_TRUE(page_->isVisible());
        EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
        EXPECT_TRUE(test::SameValues(page_->Values(), before)) << test::Describe(page_->Values());
        for (const std::string& mac : macs) {
            EXPECT_EQ(AntiTheftStatus(engine.Store(), mac), STATUS_WAIT_OPERATE) << mac;
        }
    }
    // Lets any queued message reach the recording page before its list is required to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(devices_->messages.empty());
}

TEST_F(AntiTheftPageTest, AControlCharacterFromATemplateIsRefusedBeforeAnythingIsSent) {
    test::CPageTestEngine engine(1);
    OpenWindow(engine.Services());
    ASSERT_TRUE(engine.ScanNow());
    TypeValues(kGoodValues);
    // A template value can hold what a box cannot be typed with.
    page_->AcNameBox()->setText(QStringLiteral("ac\tname"));
    const test::note_seen seen = ApplyAndAnswer(true);
    EXPECT_EQ(seen.text, "The AC Name cannot contain control characters!");
    EXPECT_EQ(Focused(), page_->AcNameBox());
    EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
}

TEST_F(AntiTheftPageTest, CancellingTheConfirmationSendsNothingAndKeepsTheTypedValues) {
    test::CPageTestEngine engine(2);
    OpenWindow(engine.Services());
    ASSERT_TRUE(engine.ScanNow());
    const std::string mac = FormatMacText(engine.Network().Devices().Devices()[0].mac);
    page_->SetSelectedDevices({mac});
    const antitheft_values typed = {"Lk-9", "Lk-9", true, "ac-1", "8.8.8.8", ""};
    TypeValues(typed);

    // Answers Cancel on the confirmation, the first note shown once the good values pass every
    // check.
    const test::note_seen seen = ApplyAndAnswer(false);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Note");
    EXPECT_EQ(seen.text, "Are you sure you want to apply configuration?");
    EXPECT_TRUE(seen.cancel_visible);

    QCoreApplication::processEvents();
    EXPECT_TRUE(page_->isVisible());
    EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
    EXPECT_TRUE(devices_->messages.empty());
    EXPECT_TRUE(test::SameValues(page_->Values(), typed)) << test::Describe(page_->Values());
    EXPECT_EQ(AntiTheftStatus(engine.Store(), mac), STATUS_WAIT_OPERATE);
}

TEST_F(AntiTheftPageTest, ApplyHandsOverToTheDeviceListAndEverySelectedDeviceGetsTheCommand) {
    struct apply_case {
        const char* name;
        antitheft_values typed;  // the switch as `enable` says
        std::string command;
    };
    const apply_case cases[] = {
        // Untouched DNS boxes are sent as unset; an IPv6 address goes as typed.
        {"switch on",
         {"Lk-9x7Q", "Lk-9x7Q", true, "ac-1", "::1", ""},
         R"({"Lockcode":"Lk-9x7Q","Enable":"1","ACName":"ac-1","DNS1":"::1","DNS2":"0.0.0.0"})"},
        // Hidden rows are neither checked nor sent, whatever they hold.
        {"switch off",
         {"Lk-9x7Q", "", false, "ac-1", "not an address", "8.8.8.8"},
         R"({"Lockcode":"Lk-9x7Q","Enable":"0","ACName":"","DNS1":"0.0.0.0","DNS2":"0.0.0.0"})"},
    };
    for (const apply_case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_device_options options;
        options.count = 3;
        // Recording transfers is what fills CompletedTransfers, which the command check below
        // reads.
        options.record_transfers = true;
        test::CPageTestEngine engine(options);
        OpenWindow(engine.Services());
        ASSERT_TRUE(engine.ScanNow());
        const std::vector<sim_device>& devices = engine.Network().Devices().Devices();
        // The first and last are ticked, the middle one is not.
        const std::vector<std::string> selected = {FormatMacText(devices[0].mac),
                                                   FormatMacText(devices[2].mac)};
        // The middle device is left unselected, to show the command reaches only the ticked
        // devices.
        const std::string unselected = FormatMacText(devices[1].mac);
        page_->SetSelectedDevices(selected);
        TypeValues(c.typed);
        SetSwitch(c.typed.enable);

        const test::note_seen seen = ApplyAndAnswer(true);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, "Are you sure you want to apply configuration?");
        // The hand-over to the device list happens as soon as the confirmation is answered, before
        // any device has replied.
        EXPECT_EQ(window_->CurrentPage(), PAGE_DEVICES);
        EXPECT_FALSE(page_->isVisible());
        EXPECT_TRUE(devices_->isVisible());

        // The started message arrives later, so the test waits for it and then requires exactly
        // one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !devices_->messages.empty(); }, kWaitMs));
        ASSERT_EQ(devices_->messages.size(), 1u);
        EXPECT_EQ(devices_->messages[0].message, WM_ANTITHEFT_STARTED);
        EXPECT_EQ(devices_->messages[0].sender, page_);

        auto status = [&](const std::string& mac) { return AntiTheftStatus(engine.Store(), mac); };
        // Both selected devices must reach success within kWaitMs; on failure the two statuses are
        // printed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return status(selected[0]) == STATUS_OPERATE_SUCCESS &&
                       status(selected[1]) == STATUS_OPERATE_SUCCESS;
            },
            kWaitMs))
            << status(selected[0]) << " " << status(selected[1]);
        EXPECT_EQ(status(unselected), STATUS_WAIT_OPERATE);

        std::map<std::string, std::vector<std::string>> commands;
        engine.Network().Devices().WithModel([&](const CDeviceModel& model) {
            for (const sim_transfer_record& transfer : model.CompletedTransfers()) {
                // The bytes become a string, and c_str() below cuts it at the first NUL, so a
                // terminator in the content is left out of the compared command.
                std::string text(transfer.content.begin(), transfer.content.end());
                commands[FormatMacText(transfer.device)].push_back(text.c_str());
            }
        });
        // Exactly one command per selected device, equal to the expected JSON, so a resend would
        // fail the test.
        EXPECT_EQ(commands[selected[0]], std::vector<std::string>{c.command});
        EXPECT_EQ(commands[selected[1]], std::vector<std::string>{c.command});
        EXPECT_TRUE(commands[unselected].empty());

        // The lock code went to the devices and nowhere else: no log, database or
        // other file of the run holds it.
        for (const std::string& folder : {test::AntiTheftHome(), engine.Folder()}) {
            // Every file under both folders is read whole, including the database and logs the run
            // wrote.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    // "Lk-9x7Q" is distinctive enough that a match would mean the lock code was
                    // written there.
                    EXPECT_EQ(test::ReadWholeFile(entry.path().string()).find(c.typed.lock_code),
                              std::string::npos)
                        << entry.path();
                }
            }
        }
    }
}

TEST_F(AntiTheftPageTest, WithoutAnEngineApplySaysSoAndStaysOnThePage) {
    // StagedServices provides no apply runner, which is the case this test covers.
    ASSERT_EQ(page_->Services().apply_run, nullptr);
    // The MAC need not exist, since Apply stops before anything is sent.
    page_->SetSelectedDevices({"02:5A:00:00:00:01"});
    TypeValues(kGoodValues);
    const test::note_seen seen = ApplyAndAnswer(true);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "The device engine is not running: nothing was sent.");
    // No Cancel button: the note reports that nothing was sent and asks no question.
    EXPECT_FALSE(seen.cancel_visible);
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT);
    EXPECT_TRUE(devices_->messages.empty());
}

TEST_F(AntiTheftPageTest, CancelAndCloseReturnToTheDeviceListAndTheValuesAreThereNextTime) {
    struct leave_case {
        const char* name;
        std::function<QWidget*(CAntiTheftProtectionDlg*)> button;
    };
    const leave_case cases[] = {
        {"cancel", [](auto* p) { return p->CancelButton(); }},
        {"close", [](auto* p) { return p->CloseButton(); }},
    };
    test::CPageTestEngine engine(1);
    OpenWindow(engine.Services());
    ASSERT_TRUE(engine.ScanNow());
    const std::string mac = FormatMacText(engine.Network().Devices().Devices()[0].mac);
    const antitheft_values typed = {"Lk-9", "Lk-8", true, "ac-1", "8.8.4.4", ""};
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts on the page again, since the previous round ended on the device list.
        window_->ShowPage(PAGE_ANTITHEFT);
        page_->SetSelectedDevices({mac});
        TypeValues(typed);
        QTest::mouseClick(c.button(page_), Qt::LeftButton);
        EXPECT_EQ(window_->CurrentPage(), PAGE_DEVICES);
        EXPECT_FALSE(page_->isVisible());
        EXPECT_TRUE(devices_->isVisible());
        // Back on the device list, the window's own minimise and close buttons are shown.
        EXPECT_TRUE(window_->MinimiseButton()->isVisible());
        EXPECT_TRUE(window_->CloseButton()->isVisible());

        // The device list opens the page again.
        window_->ShowPage(PAGE_ANTITHEFT);
        // Even a Lock Code and confirmation that differ ("Lk-9" and "Lk-8") survive leaving, since
        // leaving runs no check.
        EXPECT_TRUE(test::SameValues(page_->Values(), typed)) << test::Describe(page_->Values());
        // Reopening puts the focus in the Lock Code box, the first box on the page.
        EXPECT_EQ(Focused(), page_->LockCodeBox());
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(devices_->messages.empty());
    EXPECT_EQ(AntiTheftStatus(engine.Store(), mac), STATUS_WAIT_OPERATE);
}

TEST_F(AntiTheftPageTest, EnterAndEscapeNeitherApplyNorLeave) {
    test::CPageTestEngine engine(1);
    OpenWindow(engine.Services());
    ASSERT_TRUE(engine.ScanNow());
    page_->SetSelectedDevices({FormatMacText(engine.Network().Devices().Devices()[0].mac)});
    TypeValues(kGoodValues);
    for (CTEditGdiplus* box : {page_->LockCodeBox(), page_->AcNameBox()}) {
        box->setFocus();
        // Return, the keypad Enter and Escape are each tried in both boxes.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(box, key);
            QCoreApplication::processEvents();
            // No modal widget means neither the confirmation nor an error message was opened.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << key;
            EXPECT_TRUE(page_->isVisible()) << key;
            EXPECT_EQ(window_->CurrentPage(), PAGE_ANTITHEFT) << key;
        }
    }
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(devices_->messages.empty());
    // The values are still the ones typed, so no key cleared or changed a box.
    EXPECT_TRUE(test::SameValues(page_->Values(), kGoodValues)) << test::Describe(page_->Values());
}

}  // namespace
}  // namespace plindar
