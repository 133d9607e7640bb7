// The adapter page: adapter list, the first scan and the hand-over.
#include "ui/pages/adapter_page.h"

#include <QGuiApplication>

#include "protocol/ac_transmit_manage.h"
#include "protocol/adapter_choice.h"
#include "protocol/pcap_link.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "records/program_folder.h"
#include "ui/controls/custom_combo_box.h"
#include "ui/controls/skin_look.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/crop/crop_texts.h"
#include "ui/note_dlg.h"
#include "ui/pages/devices_page.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

constexpr QSize kPageSize(324, 288);
constexpr QRect kLogo(53, 16, 220, 48);
// Across the page (the text is centred), so a long translation fits on one line.
constexpr QRect kTitle(16, 64, 292, 32);
constexpr QRect kCombo(53, 120, 218, 24);
constexpr QRect kScanButton(53, 182, 218, 24);
// At the right end of the scan button, clear of its caption in any face.
constexpr QRect kBusy(249, 186, 16, 16);
// Between the list and the scan button, across the page: two short lines.
constexpr QRect kAdapterNote(16, 147, 292, 32);
constexpr int kAdapterNoteHeight = 12;
const QColor kAdapterNoteColour(216, 34, 40);

const QColor kTitleColour(128, 128, 128);
constexpr int kTitleHeight = 20;
constexpr int kTitleWeight = 500;
constexpr int kButtonTextHeight = 17;

// The scan button's captions for its two states. Set again after the page was
// translated, so they go through the lookup themselves.
constexpr char kStartScanCaption[] = "Start Scan";
constexpr char kScanningCaption[] = "Scanning for devices   ";

constexpr char kCapabilityCommand[] = "sudo setcap cap_net_raw,cap_net_admin=eip ";

// Why an adapter named on the command line is not offered; "%s" is its name.
struct named_adapter_text_stu {
    AdapterChoiceResult result;
    const char* text;
};
constexpr named_adapter_text_stu kNamedAdapterTexts[] = {
    {AdapterChoiceResult::Loopback,
     "The adapter %s is the loopback, not an Ethernet adapter. Choose one from the list."},
    {AdapterChoiceResult::NotEthernet,
     "The adapter %s is not an Ethernet adapter. Choose one from the list."},
    {AdapterChoiceResult::AdapterDown,
     "The adapter %s is down. Bring it up, or choose one from the list."},
};
// A name from the command line is shown at most this long, with "..." after it.
constexpr int kNamedAdapterShown = 32;
constexpr char kNoSuchAdapterText[] = "There is no network adapter %s. Choose one from the list.";

}  // namespace

CSelectAdapterDlg::CSelectAdapterDlg(const page_services_stu& services, CPageHost* host,
                                     QWidget* parent)
    : CPage(PAGE_ADAPTER, kPageSize, services, host, parent) {
    SetFillColour(SkinLook().Colour(&app_settings_stu::ChildBkColor, Qt::white));
    SetFill(true);

    logo_ = new CTPicture(this);
    logo_->setGeometry(kLogo);
    logo_->setAccessibleName(QStringLiteral("Zorvu"));
    title_ = new CTStaticGdiplus(QStringLiteral("Select Network Adapter"), this);
    title_->setGeometry(kTitle);
    combo_ = new CCustomComboBox(this);
    combo_->setObjectName(QStringLiteral("adapterCombo"));
    combo_->setGeometry(kCombo);
    scan_button_ = new CTButtonPicture(this);
    scan_button_->setObjectName(QStringLiteral("startScanButton"));
    scan_button_->setText(QString::fromUtf8(kStartScanCaption));
    scan_button_->setGeometry(kScanButton);
    busy_ = new CTPicture(this);
    busy_->setGeometry(kBusy);
    busy_->setAccessibleName(QStringLiteral("Scanning"));
    adapter_note_ = new CTStaticGdiplus(this);
    adapter_note_->setObjectName(QStringLiteral("adapterNote"));
    adapter_note_->setGeometry(kAdapterNote);
    adapter_note_->hide();

    TranslateDialog(this);
    // The box is named after the page's title, which is what it asks for.
    combo_->setAccessibleName(title_->text());

    title_->SetFace(SkinFace());
    title_->SetFont(kTitleHeight, kTitleWeight);
    title_->SetColour(kTitleColour);
    title_->SetTextAlignment(kStaticCentre);
    title_->SetShrinkToFit(true);
    combo_->SetArrowImages(SkinImagePath(SKIN_COMBOX_DOWN));
    scan_button_->SetImages(SkinImagePath(SKIN_SCAN_BTN_NORMAL), SkinImagePath(SKIN_SCAN_BTN_OVER),
                            SkinImagePath(SKIN_SCAN_BTN_DOWN),
                            SkinImagePath(SKIN_SCAN_BTN_DISABLE));
    scan_button_->SetCaptionFont(SkinFace(), kButtonTextHeight, kWeightNormal);
    scan_button_->SetCaptionColours(Qt::white, Qt::white, Qt::white);
    connect(scan_button_, &QAbstractButton::clicked, this, &CSelectAdapterDlg::StartScan);
    adapter_note_->SetFace(SkinFace());
    adapter_note_->SetFont(kAdapterNoteHeight, kWeightNormal);
    adapter_note_->SetColour(kAdapterNoteColour);
    adapter_note_->SetTextAlignment(kStaticCentre);
    // Once the operator picks a line, that is the adapter in question.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int line) {
        if (line >= 0) {
            adapter_note_->hide();
        }
    });

    logo_->Load(SkinImagePath(SKIN_LOGO));
    logo_->Start();
    busy_->Load(SkinImagePath(SKIN_WAIT_SEARCH_GIF));
    busy_->hide();

    ApplyRoundCorners(this);
    connect(&scan_timer_, &QTimer::timeout, this, &CSelectAdapterDlg::OnScanTimer);
    RefreshAdapterList();
}

CSelectAdapterDlg::~CSelectAdapterDlg() = default;

void CSelectAdapterDlg::RefreshAdapterList() {
    AcTransmitManage* manager = Services().transmit_manager;
    const std::string& named = Services().preselected_adapter;
    combo_->clear();
    listed_names_.clear();
    if (manager == nullptr) {
        return;
    }
    std::vector<adapter_info_stu> adapters;
    manager->GetAdapterList(&adapters);
    for (const adapter_info_stu& adapter : adapters) {
        combo_->AddItem(QString::fromStdString(FormatAdapterText(adapter)));
        listed_names_.push_back(ReadFixedText(adapter.adapter_name));
    }
    if (adapters.empty()) {
        if (!named.empty() && chosen_adapter_text_.empty()) {
            ShowNamedAdapterProblem(named, static_cast<int>(ChooseAdapter(*manager, named).result));
        }
        return;
    }
    size_t chosen = 0;
    bool found = false;
    for (size_t i = 0; i < adapters.size() && !found; ++i) {
        if (!chosen_adapter_text_.empty() &&
            FormatAdapterText(adapters[i]) == chosen_adapter_text_) {
            chosen = i;
            found = true;
        }
    }
    // Before the first choice, the adapter the command line named comes first.
    if (!found && chosen_adapter_text_.empty() && !named.empty()) {
        for (size_t i = 0; i < adapters.size() && !found; ++i) {
            if (ReadFixedText(adapters[i].adapter_name) == named) {
                chosen = i;
                found = true;
            }
        }
        if (!found) {
            // Not listed: nothing is opened, only the reason is looked up.
            ShowNamedAdapterProblem(named, static_cast<int>(ChooseAdapter(*manager, named).result));
            combo_->Select(-1);
            return;
        }
    }
    chosen_adapter_text_ = FormatAdapterText(adapters[chosen]);
    combo_->Select(static_cast<int>(chosen));
    UseAdapter(*manager, adapters[chosen]);
}

void CSelectAdapterDlg::StartScan() {
    if (!scan_allowed_) {
        return;
    }
    AcTransmitManage* manager = Services().transmit_manager;
    CSqlManagement* store = Services().store;
    if (combo_->GetSelection() < 0 || manager == nullptr || store == nullptr) {
        ShowNote(TrText("Note"), TrText("Ensure the computer's NIC is enabled!"),
                 NoteButtons::kOkOnly, nullptr);
        RefreshAdapterList();
        return;
    }
    scan_timer_.stop();
    scan_allowed_ = false;
    busy_->show();
    busy_->Start();
    if (scan_button_->hasFocus()) {
        // Disabled while it holds the keyboard, the button would hand it on to the
        // window's close button, where the operator's next Space ends the program
        // mid-scan.
        combo_->setFocus(Qt::OtherFocusReason);
    }
    scan_button_->setEnabled(false);
    scan_button_->setText(TrText(kScanningCaption));

    const int line = combo_->GetSelection();
    if (line < static_cast<int>(listed_names_.size())) {
        // The adapter on the operator's line, by its name: adapters may have come,
        // gone or gone down since the list was filled, and a line number read
        // against a fresh list could name another one. The capture device must
        // open, or the scan would end on an empty list as if the segment had no
        // device.
        adapter_choice_stu choice =
            ChooseAdapter(*manager, listed_names_[static_cast<size_t>(line)]);
        if (choice.result != AdapterChoiceResult::Ok) {
            EndScan();
            ReportUnusableAdapter(choice);
            return;
        }
        // A simulated segment is this process's own; a real one is shared.
        const std::string& name = listed_names_[static_cast<size_t>(line)];
        if (dynamic_cast<CPcapLinkProvider*>(manager->GetLinkProvider().get()) != nullptr &&
            !adapter_lock_.TryAcquire(name)) {
            EndScan();
            ShowNote(TrText("Note"), QString::fromStdString(adapter_lock_.Error()),
                     NoteButtons::kOkOnly, this);
            return;
        }
        chosen_adapter_text_ = choice.adapter_text;
        if (CPageHost* host = Host()) {
            host->SetChosenAdapterName(chosen_adapter_text_);
        }
    }
    scan_ = std::make_unique<CScanRun>(*manager, *store);
    if (!scan_->Start(CScanRun::Listener::kRestart)) {
        scan_.reset();
        EndScan();
        ShowNote(TrText("Note"),
                 TrText("Cannot listen on the adapter. See Diagnostic.log in the program folder."),
                 NoteButtons::kOkOnly, this);
        return;
    }
    // The scan's ticks on its clock, which a simulated segment may run faster.
    scan_timer_.setInterval(scan_->RealTickInterval());
    scan_timer_.start();
}

void CSelectAdapterDlg::OnScanTimer() {
    if (!scan_) {
        scan_timer_.stop();
        return;
    }
    const scan_tick_stu tick = scan_->Tick();
    if (!tick.done) {
        return;
    }
    scan_.reset();
    EndScan();
    CPageHost* host = Host();
    if (host == nullptr) {
        return;
    }
    host->ShowPage(PAGE_DEVICES);
    auto* devices = dynamic_cast<CDevicesControlDlg*>(host->Page(PAGE_DEVICES));
    if (devices != nullptr) {
        devices->UpdateNicLabel();
        devices->RefreshDevices(true, devices->SortAscending(), kColumnMac, QString());
    }
    // Told on the device list, where a short or doubtful list matters.
    if (const std::string outcome = ScanOutcomeText(tick); !outcome.empty() && devices != nullptr) {
        ShowNote(TrText("Note"), QString::fromStdString(outcome), NoteButtons::kOkOnly, devices);
    }
}

void CSelectAdapterDlg::EndScan() {
    scan_timer_.stop();
    scan_allowed_ = true;
    busy_->Stop();
    busy_->hide();
    scan_button_->setEnabled(true);
    scan_button_->setText(TrText(kStartScanCaption));
}

void CSelectAdapterDlg::ShowNamedAdapterProblem(const std::string& name, int result) {
    const char* text = kNoSuchAdapterText;
    for (const named_adapter_text_stu& entry : kNamedAdapterTexts) {
        if (static_cast<int>(entry.result) == result) {
            text = entry.text;
        }
    }
    QString shown = QString::fromStdString(name);
    if (shown.size() > kNamedAdapterShown) {
        shown = shown.left(kNamedAdapterShown) + QStringLiteral("...");
    }
    adapter_note_->SetText(FillPlaceholders(TrText(text), QStringLiteral("%s"), {shown}));
    adapter_note_->show();
}

void CSelectAdapterDlg::ReportUnusableAdapter(const adapter_choice_stu& choice) {
    QString text;
    switch (choice.result) {
        case AdapterChoiceResult::PermissionDenied:
            text = TrText("No permission to capture on this adapter.") + "\n" +
                   TrText("Run Plindar as root, or give it the capture capability once:") + "\n" +
                   QString::fromUtf8(kCapabilityCommand) +
                   QString::fromStdString(GetExecutableFolder()) + "plindar";
            break;
        case AdapterChoiceResult::AdapterDown:
            text = TrText("The adapter has gone down. Bring it up, then choose it again.");
            RefreshAdapterList();
            break;
        // The list offers Ethernet adapters only: any other answer means the
        // interface of that name went away (and another may have taken its name).
        case AdapterChoiceResult::NoSuchInterface:
        case AdapterChoiceResult::Loopback:
        case AdapterChoiceResult::NotEthernet:
            text = TrText("The adapter is no longer available. Choose another one.");
            RefreshAdapterList();
            break;
        case AdapterChoiceResult::NoCaptureDevice:
            text =
                TrText("No capture device matches this adapter. Is it up and visible to libpcap?");
            break;
        case AdapterChoiceResult::OpenFailed:
        case AdapterChoiceResult::Ok:
            text = TrText("Cannot open the adapter:") + " " +
                   QString::fromStdString(choice.error_text);
            break;
    }
    ShowNote(TrText("Note"), text, NoteButtons::kOkOnly, this);
}

QWidget* CSelectAdapterDlg::InitialFocus() {
    return combo_;
}

}  // namespace plindar
