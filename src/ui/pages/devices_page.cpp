// The device list: table, ticks, counters, rescans and the polling of apply runs.
#include "ui/pages/devices_page.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "protocol/ac_transmit_manage.h"
#include "protocol/run_receipt.h"
#include "protocol/transfer_progress.h"
#include "records/diagnostic_log.h"
#include "records/fixed_text.h"
#include "records/language.h"
#include "records/program_folder.h"
#include "records/receipt.h"
#include "records/sql_management.h"
#include "records/write_failures.h"
#include "ui/controls/skin_look.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/crop/crop_texts.h"
#include "ui/grid/device_table_view.h"
#include "ui/note_dlg.h"
#include "ui/pages/adapter_page.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

constexpr QSize kPageSize(817, 492);

constexpr QRect kCustomizeButton(24, 24, 140, 24);
constexpr QRect kAntiTheftButton(180, 24, 142, 24);
constexpr QRect kScanButton(700, 24, 96, 24);
// Left of "Scan Devices", clear of the two apply actions.
constexpr QRect kExportReceiptButton(564, 24, 124, 24);
// After the two apply buttons, with room for the caption in either language.
constexpr QRect kRetryButton(338, 24, 110, 24);
// Between "Retry failed" and "Export receipt", 12 pixels clear of each.
constexpr QRect kVerifyButton(460, 24, 92, 24);
constexpr QRect kBusy(773, 28, 16, 16);
// Between the end of the scanning caption's text and the busy animation.
constexpr int kBusyGap = 2;
constexpr QRect kNicLabel(561, 56, 194, 18);
constexpr QRect kChangeButton(749, 56, 48, 18);
// The adapter label may grow to the left, up to here, when its text needs it.
constexpr int kNicLabelLeftmost = 420;
constexpr int kNicToChangeGap = 6;
// The counter row: each piece as wide as its text and followed by the next, so
// the row reads as one sentence in any language; the counts keep room for a few
// digits so the row does not jump while they grow.
constexpr int kCounterTop = 63;
constexpr int kCounterHeight = 18;
constexpr int kCounterLeft = 26;
constexpr int kCounterMinWidths[] = {0, 15, 0, 15, 0};
constexpr int kCounterGap = 4;  // between a piece's text and the next piece
// The words after each count: the singular after exactly one. The language
// files translate each form (Chinese gives both the same).
struct count_words_stu {
    const char* one;
    const char* many;
};
constexpr count_words_stu kAfterSuccesses = {"device, Failed:", "devices, Failed:"};
constexpr count_words_stu kAfterFailures = {"device", "devices"};
// Where the words after each count sit in the counter row.
constexpr size_t kAfterSuccessesPiece = 2;
constexpr size_t kAfterFailuresPiece = 4;
// Labels are this much taller than their row so descenders are not cut.
constexpr int kLabelSlack = 3;

// The list: from (24, 96) to 16 pixels above the page's bottom, its counts in a
// band along its bottom edge.
constexpr QPoint kGridTopLeft(24, 96);
constexpr int kGridBottomMargin = 16;
constexpr int kListCountsHeight = 22;
constexpr int kListCountsTextHeight = 14;
constexpr int kListCountsIndent = 6;
// The four columns of old share their 763 pixels with the reason: "No." holds a
// few digits, the status an icon or a bar, and the reason gets the rest.
constexpr int kColumnWidths[kDeviceGridColumns] = {63, 56, 196, 76, 372};
constexpr int kHeaderRowHeight = 38;
constexpr const char* kColumnTitles[kDeviceGridColumns] = {"", "No.", "MAC Address", "Status",
                                                           "Reason"};
// "N found, M ticked": the singular after exactly one device found.
constexpr count_words_stu kListCountsWords = {"%s device found, %s ticked",
                                              "%s devices found, %s ticked"};
// The statuses that end an operation in failure; their stored text is the reason.
constexpr int kFailureStatuses[] = {STATUS_OPERATE_FAIL, STATUS_TRANSMIT_FAIL,
                                    STATUS_DEVICE_RESPOND_TIMEOUT, STATUS_LOCKCODE_MISMATCH};
constexpr DeviceOperation kOperations[] = {OPERATION_ANTITHEFT, OPERATION_PARA, OPERATION_LOGO};

constexpr int kLabelTextHeight = 17;
constexpr int kNicLabelWeight = 500;
constexpr int kButtonTextHeight = 17;
constexpr int kChangeWeight = 500;
const QColor kChangeColour(216, 34, 40);
const QColor kChangeDisabledColour(243, 188, 190);

// An adapter name longer than this is cut, with "..." after it.
constexpr int kNicNameShown = 24;

// Timer periods.
constexpr std::chrono::milliseconds kScanCheck = CScanRun::kTickInterval;
constexpr std::chrono::milliseconds kPollPeriod = CApplyRun::kTickInterval;

// The scan button's captions for its two states, in the operator's language like
// every other caption of the page.
constexpr char kScanCaption[] = "Scan Devices";
constexpr char kScanningCaption[] = "Scanning   ";
constexpr char kRetryCaption[] = "Retry failed";
constexpr char kVerifyCaption[] = "Verify";
// The verification's summary; the rarer outcomes are added only when some device
// has them.
constexpr char kVerifySummary[] = "%s verified, %s differ, %s not found";
constexpr char kVerifyFileChanged[] = ", %s file changed";
constexpr char kVerifyNotChecked[] = ", %s not checked";
// Before the adapter name, each time the label is made anew after a scan.
constexpr char kNicCaption[] = "NIC:";

constexpr SkinImage kIconFiles[] = {SKIN_UNSELECT, SKIN_SELECT, SKIN_PART_SELECT,
                                    SKIN_SUCCESS,  SKIN_ERROR,  SKIN_OPERATING};

QFont GridFont(const font_description_stu& description) {
    return SkinFont(QString::fromStdString(description.face_name), description.height,
                    description.weight);
}

// A device's outcome as the command line names it, in the operator's language,
// and what differs or why nothing was compared (keys masked).
std::string VerifyReasonText(const verify_device_stu& result) {
    const std::string detail = VerifyDetail(result);
    const std::string outcome = TrText(VerifyOutcomeText(result.outcome)).toStdString();
    return detail.empty() ? outcome : outcome + ": " + detail;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The look of the top row's buttons: the protection skin, a white centred caption.
void SkinRowButton(CTButtonPicture* button) {
    button->SetImages(
        SkinImagePath(SKIN_PROTECTION_BTN_NORMAL), SkinImagePath(SKIN_PROTECTION_BTN_OVER),
        SkinImagePath(SKIN_PROTECTION_BTN_DOWN), SkinImagePath(SKIN_PROTECTION_BTN_DISABLE));
    button->SetCaptionFont(SkinFace(), kButtonTextHeight, kWeightNormal);
    button->SetCaptionColours(Qt::white, Qt::white, Qt::white);
    button->SetCaptionAlignment(kCaptionCentre);
    button->SetCaptionMargin(0);
}

// A button of the top row that comes and goes (Retry failed, Verify).
CTButtonPicture* MakeRowButton(QWidget* parent, const char* name, const char* caption,
                               const QRect& geometry) {
    auto* button = new CTButtonPicture(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(TrText(caption));
    button->setGeometry(geometry);
    SkinRowButton(button);
    return button;
}

CTStaticGdiplus* MakeLabel(QWidget* parent, const QString& text, QRect place, int weight) {
    auto* label = new CTStaticGdiplus(text, parent);
    label->setGeometry(place);
    label->SetFace(SkinFace());
    label->SetFont(kLabelTextHeight, weight);
    label->SetColour(Qt::black);
    return label;
}

QRect Taller(QRect place) {
    return place.adjusted(0, -kLabelSlack, 0, kLabelSlack);
}

// A button of the top row with a caption it can show.
struct row_caption_stu {
    CTButtonPicture* button;
    QString caption;
};

// While a scan runs the busy animation sits at the right end of the scan button,
// where the scanning caption ends in blanks to make room for it. The largest
// caption height, up to `height`, at which the caption's text (centred with its
// blanks, as the button draws it) ends clear of the animation; a translation
// with wider letters would otherwise run under it.
int HeightClearOfBusy(const QString& caption, int height) {
    QString ink = caption;
    while (!ink.isEmpty() && ink.back().isSpace()) {
        ink.chop(1);
    }
    for (; height > kSmallestFittedPixels; --height) {
        const QFontMetrics metrics(SkinFont(SkinFace(), height, kWeightNormal));
        const int left =
            std::max(0, (kScanButton.width() - metrics.horizontalAdvance(caption)) / 2);
        if (kScanButton.left() + left + metrics.horizontalAdvance(ink) + kBusyGap <= kBusy.left()) {
            break;
        }
    }
    return height;
}

// Draws every caption of a row of buttons at one height: the largest, up to
// `largest`, at which each caption fits its button. Each button shrinking on its
// own would leave the short captions larger than their neighbours.
void ShareCaptionHeight(int largest, std::initializer_list<row_caption_stu> captions) {
    int height = largest;
    for (const row_caption_stu& entry : captions) {
        height = std::min(height, entry.button->FittingCaptionHeight(entry.caption));
    }
    for (const row_caption_stu& entry : captions) {
        entry.button->SetCaptionHeight(height);
    }
}

}  // namespace

CDevicesControlDlg::CDevicesControlDlg(const page_services_stu& services, CPageHost* host,
                                       QWidget* parent)
    : CPage(PAGE_DEVICES, kPageSize, services, host, parent) {
    SetFillColour(SkinLook().Colour(&app_settings_stu::ChildBkColor, Qt::white));
    SetFill(true);
    // Made in this order, which is also the keyboard's: the top row, the counters,
    // the list. Captions are translated once they all exist.
    MakeTopRow();
    MakeCounterRow();
    MakeList();
    TranslateDialog(this);
    LayOutCounterRow();
    SkinTopRow();
    UpdateNicLabel();
    SkinList();
    SetUpTimers();
}

void CDevicesControlDlg::MakeTopRow() {
    auto make_button = [this](const char* caption, QRect place, const char* name) {
        auto* button = new CTButtonPicture(this);
        button->setObjectName(QString::fromUtf8(name));
        button->setText(QString::fromUtf8(caption));
        button->setGeometry(place);
        return button;
    };
    customize_ = make_button("Device Customization", kCustomizeButton, "customizeButton");
    antitheft_ = make_button("Anti-Theft Protection", kAntiTheftButton, "antiTheftButton");
    scan_button_ = make_button(kScanCaption, kScanButton, "scanDevicesButton");
    change_ = make_button("Change", kChangeButton, "changeButton");
    export_receipt_ = make_button("Export receipt", kExportReceiptButton, "exportReceiptButton");
    export_receipt_->setEnabled(false);
    busy_ = new CTPicture(this);
    busy_->setGeometry(kBusy);
    busy_->setAccessibleName(QStringLiteral("Scanning"));
}

void CDevicesControlDlg::MakeCounterRow() {
    nic_label_ = MakeLabel(this, QString(), Taller(kNicLabel), kNicLabelWeight);
    nic_label_->setObjectName(QStringLiteral("nicLabel"));
    nic_label_->SetTextAlignment(kStaticRightMiddle);
    nic_label_->SetShrinkToFit(true);
    const QRect counter(kCounterLeft, kCounterTop, 0, kCounterHeight);
    counter_row_ = {
        MakeLabel(this, QStringLiteral("Configuration successful: "), counter, kWeightDontCare),
        success_label_ = MakeLabel(this, QStringLiteral("0"), counter, kWeightDontCare),
        MakeLabel(this, QString::fromUtf8(kAfterSuccesses.many), counter, kWeightDontCare),
        failure_label_ = MakeLabel(this, QStringLiteral("0"), counter, kWeightDontCare),
        MakeLabel(this, QString::fromUtf8(kAfterFailures.many), counter, kWeightDontCare),
    };
}

void CDevicesControlDlg::MakeList() {
    model_ = new CDeviceListModel(this);
    grid_ = new CDeviceTableView(this);
    grid_->setObjectName(QStringLiteral("deviceGrid"));
    grid_->setAccessibleName(QStringLiteral("Devices"));
    list_counts_ = MakeLabel(this, QString(), QRect(), kWeightDontCare);
    list_counts_->setObjectName(QStringLiteral("listCounts"));
}

void CDevicesControlDlg::SkinTopRow() {
    for (CTButtonPicture* button : {customize_, antitheft_, scan_button_, export_receipt_}) {
        SkinRowButton(button);
    }
    const QString change_image = SkinImagePath(SKIN_CHANGE_BTN_NORMAL);
    change_->SetImages(change_image, change_image, change_image, change_image);
    change_->SetCaptionFont(SkinFace(), kButtonTextHeight, kChangeWeight);
    change_->SetCaptionColours(kChangeColour, kChangeColour, kChangeDisabledColour);
    change_->SetUnderlineOnHover(true);

    connect(customize_, &QAbstractButton::clicked, this, [this] { OnApply(PAGE_CUSTOMIZE); });
    connect(antitheft_, &QAbstractButton::clicked, this, [this] { OnApply(PAGE_ANTITHEFT); });
    connect(scan_button_, &QAbstractButton::clicked, this, &CDevicesControlDlg::OnScanDevices);
    connect(change_, &QAbstractButton::clicked, this, &CDevicesControlDlg::OnChange);
    connect(export_receipt_, &QAbstractButton::clicked, this, &CDevicesControlDlg::OnExportReceipt);

    MakeRetryButton();
    MakeVerifyButton();
    // Every caption the row can show, the hidden and the later ones too, so that
    // the row keeps its size when "Retry failed" or "Scanning" appears.
    ShareCaptionHeight(HeightClearOfBusy(TrText(kScanningCaption), kButtonTextHeight),
                       {{customize_, customize_->text()},
                        {antitheft_, antitheft_->text()},
                        {retry_, retry_->text()},
                        {verify_button_, verify_button_->text()},
                        {export_receipt_, export_receipt_->text()},
                        {scan_button_, TrText(kScanCaption)},
                        {scan_button_, TrText(kScanningCaption)}});
    busy_->Load(SkinImagePath(SKIN_WAIT_SEARCH_GIF));
    busy_->hide();
}

void CDevicesControlDlg::SkinList() {
    // The list: icons, a header row and five columns, lines between rows only.
    std::vector<QPixmap> icons;
    for (SkinImage file : kIconFiles) {
        icons.push_back(LoadSkinImage(SkinImagePath(file)));
    }
    grid_->SetImageList(std::move(icons));
    const skin_look_stu& skin = SkinLook();
    table_look_stu look;
    look.header_font = skin.loaded ? GridFont(skin.settings.grid_title_font) : QFont();
    look.body_font = skin.loaded ? GridFont(skin.settings.grid_font) : QFont();
    look.header_text = skin.Colour(&app_settings_stu::GridTitleTextColor, Qt::black);
    look.header_background = skin.Colour(&app_settings_stu::GridTitleBkColor, Qt::lightGray);
    look.text = skin.Colour(&app_settings_stu::GridTextColor, Qt::black);
    look.background = skin.Colour(&app_settings_stu::ChildBkColor, Qt::white);
    look.line = skin.Colour(&app_settings_stu::LineColor, Qt::lightGray);
    look.header_height = kHeaderRowHeight;
    look.row_height = kGridRowHeight;
    grid_->SetLook(look);
    QStringList titles;
    for (const char* title : kColumnTitles) {
        titles << TrText(title);
    }
    model_->SetTitles(titles);
    grid_->setModel(model_);
    grid_->SetTickColumn(kColumnTick);
    grid_->AddHandCursorColumn(kColumnTick);
    grid_->AddHandCursorColumn(kColumnStatus);
    // As wide as its columns and a vertical scroll bar: nothing to scroll sideways.
    int columns_width = 0;
    for (int column = 0; column < kDeviceGridColumns; ++column) {
        grid_->setColumnWidth(column, kColumnWidths[column]);
        columns_width += kColumnWidths[column];
    }
    const int grid_width = columns_width + 2 * grid_->frameWidth() +
                           grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_);
    const int grid_bottom = kPageSize.height() - kGridBottomMargin;
    grid_->setGeometry(kGridTopLeft.x(), kGridTopLeft.y(), grid_width,
                       grid_bottom - kListCountsHeight - kGridTopLeft.y());
    connect(grid_, &CDeviceTableView::CellClicked, this, &CDevicesControlDlg::OnGridClick);
    connect(grid_, &CDeviceTableView::TickKeyPressed, this, &CDevicesControlDlg::OnTickKey);
    connect(grid_, &CDeviceTableView::TickAllKeyPressed, this, &CDevicesControlDlg::OnTickAllKey);
    SkinListBand(look);
}

void CDevicesControlDlg::SkinListBand(const table_look_stu& look) {
    // The counts band continues the list's frame, in the header's colours.
    const QRect list = grid_->geometry();
    list_counts_->setGeometry(list.left(), list.bottom() + 1, list.width(), kListCountsHeight);
    list_counts_->SetFont(kListCountsTextHeight, kWeightDontCare);
    list_counts_->SetColour(look.header_text);
    list_counts_->SetFillColour(look.header_background);
    list_counts_->SetTextAlignment(kStaticLeftMiddle);
    list_counts_->setContentsMargins(kListCountsIndent, 0, kListCountsIndent, 0);
    // The verification's summary at the band's other end, over its fill.
    verify_summary_ = MakeLabel(this, QString(), list_counts_->geometry(), kWeightDontCare);
    verify_summary_->setObjectName(QStringLiteral("verifySummary"));
    verify_summary_->SetFont(kListCountsTextHeight, kWeightDontCare);
    verify_summary_->SetColour(look.header_text);
    verify_summary_->SetTextAlignment(kStaticRightMiddle);
    verify_summary_->setContentsMargins(kListCountsIndent, 0, kListCountsIndent, 0);
    verify_summary_->hide();
    connect(model_, &CDeviceListModel::CountsChanged, this, &CDevicesControlDlg::ShowListCounts);
    ShowListCounts();
}

void CDevicesControlDlg::SetUpTimers() {
    scan_timer_.setInterval(kScanCheck);
    poll_timer_.setInterval(kPollPeriod);
    connect(&scan_timer_, &QTimer::timeout, this, &CDevicesControlDlg::OnScanTimer);
    connect(&poll_timer_, &QTimer::timeout, this, &CDevicesControlDlg::PollSelectedResults);
}

CDevicesControlDlg::~CDevicesControlDlg() = default;

void CDevicesControlDlg::MakeRetryButton() {
    retry_ = MakeRowButton(this, "retryFailedButton", kRetryCaption, kRetryButton);
    retry_->hide();
    connect(retry_, &QAbstractButton::clicked, this, &CDevicesControlDlg::OnRetryFailed);
}

void CDevicesControlDlg::MakeVerifyButton() {
    verify_button_ = MakeRowButton(this, "verifyButton", kVerifyCaption, kVerifyButton);
    connect(verify_button_, &QAbstractButton::clicked, this, &CDevicesControlDlg::OnVerify);
    OfferVerify();
}

void CDevicesControlDlg::OfferVerify() {
    verify_against_ = !customize_receipt_.empty()
                          ? customize_receipt_
                          : NewestCustomizationReceipt(Services().program_folder);
    verify_button_->setVisible(!verify_against_.empty());
}

void CDevicesControlDlg::OnVerify() {
    if (!scan_idle_ || verify_against_.empty() || Services().transmit_manager == nullptr ||
        Services().store == nullptr) {
        return;
    }
    // The receipt is read before the scan, so that a wrong one costs no scan.
    auto verify = std::make_unique<CVerifyRun>();
    std::string error;
    if (!verify->Load(Services().program_folder, verify_against_, &error)) {
        ShowNote(TrText("Note"), QString::fromStdString(error), NoteButtons::kOkOnly, this);
        return;
    }
    verify_ = std::move(verify);
    verify_started_ = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    StartScan();
}

void CDevicesControlDlg::FinishVerify() {
    const std::unique_ptr<CVerifyRun> verify = std::move(verify_);
    std::vector<ap_info_stu> devices;
    int total = 0, successes = 0, failures = 0;
    CSqlManagement* store = Services().store;
    if (store == nullptr ||
        !store->QueryDevices(&devices, &total, &successes, &failures, true, SORT_BY_MAC, "")) {
        // Without what the devices reported there is nothing to compare.
        ShowNote(TrText("Note"), TrText("Failed to open database, unable to get data."),
                 NoteButtons::kOkOnly, this);
        return;
    }
    const std::vector<verify_device_stu> results = verify->Compare(ReportedWireless(devices));
    std::string error;
    verify_receipt_ = verify->WriteReceipt(results, verify_started_, &error);
    ShowVerifyResults(results);
    if (verify_receipt_.empty()) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "verification receipt not written: %s", error.c_str());
        ShowNote(TrText("Note"),
                 TrText("The verification's receipt could not be written:") + "\n" +
                     QString::fromStdString(error),
                 NoteButtons::kOkOnly, this);
    }
}

void CDevicesControlDlg::ShowVerifyResults(const std::vector<verify_device_stu>& results) {
    std::vector<device_row_stu> found;
    std::vector<device_row_stu> absent;
    for (const verify_device_stu& result : results) {
        device_row_stu row;
        row.mac = UpperCase(result.mac);
        row.reason = VerifyReasonText(result);
        const int at = model_->RowOf(row.mac);
        // The status stays the store's: a verification is no apply run.
        row.result = at >= 0 ? model_->Result(at) : RESULT_NOT_STARTED;
        (at >= 0 ? found : absent).push_back(std::move(row));
    }
    model_->UpdateDevices(found);
    model_->AppendAbsent(absent);
    const verify_counts counts = CountOutcomes(results);
    auto number = [&counts](VerifyOutcome outcome) { return QString::number(counts[outcome]); };
    QString summary = FillPlaceholders(
        TrText(kVerifySummary), QStringLiteral("%s"),
        {number(VERIFY_VERIFIED), number(VERIFY_DIFFERS), number(VERIFY_NOT_FOUND)});
    if (counts[VERIFY_FILE_CHANGED] != 0) {
        summary += FillPlaceholders(TrText(kVerifyFileChanged), QStringLiteral("%s"),
                                    {number(VERIFY_FILE_CHANGED)});
    }
    if (counts[VERIFY_NOT_CHECKED] != 0) {
        summary += FillPlaceholders(TrText(kVerifyNotChecked), QStringLiteral("%s"),
                                    {number(VERIFY_NOT_CHECKED)});
    }
    verify_summary_->SetText(summary);
    verify_summary_->show();
}

void CDevicesControlDlg::WithdrawRetry() {
    failed_.clear();
    retry_->hide();
}

void CDevicesControlDlg::OnRetryFailed() {
    if (failed_.empty() || (run_page_ != PAGE_ANTITHEFT && run_page_ != PAGE_CUSTOMIZE)) {
        return;
    }
    model_->SetTickedMacs(failed_);
    CollectSelectedDevices();
    CPageHost* host = Host();
    if (selected_.empty() || host == nullptr) {
        return;
    }
    host->ShowPage(run_page_);
    if (CPage* page = host->Page(run_page_)) {
        page->SetRetryDevices(selected_);
    }
}

void CDevicesControlDlg::LayOutCounterRow() {
    int left = kCounterLeft;
    for (size_t i = 0; i < counter_row_.size(); ++i) {
        CTStaticGdiplus* label = counter_row_[i];
        const int needed =
            QFontMetrics(label->TextFont()).horizontalAdvance(label->text()) + kCounterGap;
        const int width = std::max(kCounterMinWidths[i], needed);
        label->setGeometry(Taller(QRect(left, kCounterTop, width, kCounterHeight)));
        left += width;
    }
}

QString CDevicesControlDlg::CounterSentence() const {
    QStringList pieces;
    for (const CTStaticGdiplus* piece : counter_row_) {
        pieces << piece->text().trimmed();
    }
    return pieces.join(QLatin1Char(' '));
}

void CDevicesControlDlg::UpdateNicLabel() {
    const QString name =
        Host() != nullptr ? QString::fromStdString(Host()->ChosenAdapterName()) : QString();
    const QString shown =
        name.size() >= kNicNameShown ? name.left(kNicNameShown) + QStringLiteral("...") : name;
    nic_label_->SetText(TrText(kNicCaption) + shown);
    nic_label_->setToolTip(name);
    // Right-aligned against "Change", growing to the left as far as it needs.
    const int needed =
        QFontMetrics(nic_label_->TextFont()).horizontalAdvance(nic_label_->text()) + 1;
    const int right = kChangeButton.left() - kNicToChangeGap;
    const int left = std::clamp(right - needed, kNicLabelLeftmost, kNicLabel.left());
    nic_label_->setGeometry(Taller(QRect(left, kNicLabel.top(), right - left, kNicLabel.height())));
}

void CDevicesControlDlg::RefreshDevices(bool refill, bool ascending, int column,
                                        const QString& filter) {
    std::vector<ap_info_stu> devices;
    int total = 0, successes = 0, failures = 0;
    if (CSqlManagement* store = Services().store) {
        store->QueryDevices(&devices, &total, &successes, &failures, ascending,
                            column == kColumnStatus ? SORT_BY_RESULT : SORT_BY_MAC,
                            filter.toStdString());
    }
    if (refill) {
        FillGrid(devices);
        // The store sorted them: the list's numbers follow that order.
        model_->Sort(column, ascending);
    }
    if (refill) {
        // A refill is a new list: the counters count it until a run starts.
        counting_run_ = false;
    }
    if (!counting_run_) {
        ShowCounters(successes, failures);
    }
}

void CDevicesControlDlg::ShowCounters(int successes, int failures) {
    success_count_ = successes;
    failure_count_ = failures;
    success_label_->SetText(QString::number(successes));
    failure_label_->SetText(QString::number(failures));
    counter_row_[kAfterSuccessesPiece]->SetText(
        TrText(successes == 1 ? kAfterSuccesses.one : kAfterSuccesses.many));
    counter_row_[kAfterFailuresPiece]->SetText(
        TrText(failures == 1 ? kAfterFailures.one : kAfterFailures.many));
    LayOutCounterRow();
}

void CDevicesControlDlg::FillGrid(const std::vector<ap_info_stu>& devices) {
    std::vector<device_row_stu> rows;
    rows.reserve(devices.size());
    for (const ap_info_stu& device : devices) {
        device_row_stu row;
        row.mac = ReadFixedText(device.mac);
        // The statuses came with the row; folding them here is what the store's
        // GetOverallResult does, without a query per row.
        row.result =
            EvaluateResult(device.para_status, device.logo_status, device.antitheft_status);
        row.reason = FailureReason(row.mac, row.result);
        rows.push_back(std::move(row));
    }
    model_->Fill(rows, model_->SortColumn(), model_->SortAscending());
}

int CDevicesControlDlg::TickedCount() const {
    return model_->TickedCount();
}

int CDevicesControlDlg::HeaderTickState() const {
    return model_->HeaderTickState();
}

bool CDevicesControlDlg::RowTicked(int row) const {
    return model_->Ticked(row - 1);
}

QWidget* CDevicesControlDlg::InitialFocus() {
    return grid_;
}

void CDevicesControlDlg::OnGridClick(int row, int column) {
    if (row < 0 || row > model_->DeviceCount()) {
        return;
    }
    if (row == 0 && (column == kColumnMac || column == kColumnStatus)) {
        // Sorted in place: ticks and numbers stay with their devices.
        model_->Sort(column, sort_ascending_);
        RefreshDevices(false, sort_ascending_, column, QString());
        sort_ascending_ = !sort_ascending_;
    } else if (row == 0 && column == kColumnTick) {
        model_->SetAllTicked(model_->HeaderTickState() == kHeaderNone);
    } else if (row > 0 && column == kColumnTick) {
        model_->SetTicked(row - 1, !model_->Ticked(row - 1));
    }
}

void CDevicesControlDlg::OnTickKey(int row) {
    OnGridClick(row, kColumnTick);
}

void CDevicesControlDlg::OnTickAllKey() {
    model_->SetAllTicked(model_->HeaderTickState() != kHeaderAll);
}

void CDevicesControlDlg::ShowListCounts() {
    const int found = model_->PresentCount();
    list_counts_->SetText(FillPlaceholders(
        TrText(found == 1 ? kListCountsWords.one : kListCountsWords.many), QStringLiteral("%s"),
        {QString::number(found), QString::number(model_->TickedCount())}));
}

void CDevicesControlDlg::CollectSelectedDevices() {
    selected_ = model_->TickedMacs();
}

void CDevicesControlDlg::OnApply(PageId target) {
    CollectSelectedDevices();
    if (selected_.empty()) {
        ShowNote(TrText("Note"), TrText("Please select the devices!"), NoteButtons::kOkOnly, this);
        return;
    }
    CPageHost* host = Host();
    if (host == nullptr) {
        return;
    }
    host->ShowPage(target);
    if (CPage* page = host->Page(target)) {
        page->SetSelectedDevices(selected_);
    }
}

void CDevicesControlDlg::OnScanDevices() {
    if (!scan_idle_) {
        return;
    }
    StartScan();
}

void CDevicesControlDlg::StartScan() {
    WithdrawRetry();
    AcTransmitManage* manager = Services().transmit_manager;
    CSqlManagement* store = Services().store;
    if (manager == nullptr || store == nullptr) {
        verify_.reset();
        return;
    }
    verify_summary_->hide();
    scan_timer_.stop();
    scan_idle_ = false;
    EnableActions(false);
    // The listener of the adapter page's scan stays: same adapter, same segment.
    scan_ = std::make_unique<CScanRun>(*manager, *store);
    scan_->Start(CScanRun::Listener::kKeep);
    // A tick of the segment's clock: shorter in real time on a faster segment.
    scan_timer_.setInterval(scan_->RealTickInterval());
    scan_timer_.start();
}

void CDevicesControlDlg::OnScanTimer() {
    if (!scan_) {
        return;
    }
    const scan_tick_stu tick = scan_->Tick();
    if (!tick.done) {
        return;
    }
    scan_timer_.stop();
    scan_.reset();
    scan_idle_ = true;
    EnableActions(true);
    RefreshDevices(true, sort_ascending_, kColumnMac, QString());
    if (verify_) {
        FinishVerify();
    }
    OfferVerify();
    if (const std::string outcome = ScanOutcomeText(tick); !outcome.empty()) {
        ShowNote(TrText("Note"), QString::fromStdString(outcome), NoteButtons::kOkOnly, this);
    }
}

void CDevicesControlDlg::OnPageMessage(int message, QObject* sender) {
    if ((message != WM_ANTITHEFT_STARTED && message != WM_CUSTOMIZE_STARTED) || sender == nullptr) {
        return;
    }
    run_page_ = message == WM_ANTITHEFT_STARTED ? PAGE_ANTITHEFT : PAGE_CUSTOMIZE;
    WithdrawRetry();
    verify_summary_->hide();
    model_->ClearResults();
    EnableActions(false);
    // From now on the counters count the run, as its receipt will.
    counting_run_ = true;
    ShowCounters(0, 0);
    write_failures_shown_ = 0;
    // A tick of the segment's clock: shorter in real time on a faster segment.
    if (const CApplyRun* run = Services().apply_run) {
        poll_timer_.setInterval(run->RealTickInterval());
    }
    poll_timer_.start();
}

void CDevicesControlDlg::PollSelectedResults() {
    CApplyRun* run = Services().apply_run;
    if (run == nullptr || run->RunNumber() == 0) {
        // No engine, or the run could not start: nothing to follow.
        poll_timer_.stop();
        EnableActions(true);
        return;
    }
    const bool ended = run->Tick();
    ShowWriteFailures();
    ShowRunResults();
    if (ended) {
        FinishRun();
    }
}

void CDevicesControlDlg::ShowRunResults() {
    const CApplyRun* run = Services().apply_run;
    if (run == nullptr) {
        return;
    }
    std::vector<device_row_stu> rows;
    rows.reserve(run->Devices().size());
    for (const run_device_stu& device : run->Devices()) {
        rows.push_back(RunRow(device));
    }
    UpdateDevices(rows);
    const run_counts_stu counts = run->Counts();
    ShowCounters(static_cast<int>(counts.succeeded), static_cast<int>(counts.failed));
}

device_row_stu CDevicesControlDlg::RunRow(const run_device_stu& device) const {
    device_row_stu row;
    row.mac = device.mac;
    row.result = device.Result();
    row.percent = device.percent;
    row.reason = RunReasonText(device.reason, Services().apply_run->ReportWait(),
                               ReasonLanguage::Translated);
    return row;
}

std::string CDevicesControlDlg::FailureReason(const std::string& mac, int result) const {
    if (result != RESULT_FAILURE) {
        return std::string();
    }
    CSqlManagement* store = Services().store;
    if (store == nullptr) {
        return std::string();
    }
    for (DeviceOperation operation : kOperations) {
        int code = 0;
        std::string text;
        if (!store->GetOperationStatus(mac, operation, &code, &text) ||
            std::find(std::begin(kFailureStatuses), std::end(kFailureStatuses), code) ==
                std::end(kFailureStatuses)) {
            continue;
        }
        // Stored blank-padded to its column.
        const size_t end = text.find_last_not_of(' ');
        text.erase(end == std::string::npos ? 0 : end + 1);
        return text.empty() ? GetStatusText(code) : text;
    }
    return std::string();
}

void CDevicesControlDlg::UpdateDeviceRow(const std::string& mac, int result) {
    device_row_stu row;
    row.mac = mac;
    row.result = result;
    row.reason = FailureReason(mac, result);
    UpdateDevices({row});
}

void CDevicesControlDlg::UpdateDevices(const std::vector<device_row_stu>& rows) {
    model_->UpdateDevices(rows);
    // A polled run leaves nothing ticked, as each row update always did.
    ClearAllTicks();
}

void CDevicesControlDlg::ClearAllTicks() {
    if (model_->TickedCount() != 0) {
        model_->SetAllTicked(false);
    }
}

void CDevicesControlDlg::FinishRun() {
    poll_timer_.stop();
    FinishRunReceipt();
    ShowWriteFailures();
    CApplyRun* run = Services().apply_run;
    failed_ = run != nullptr ? run->FailedDevices() : std::vector<std::string>();
    retry_->setVisible(!failed_.empty());
    selected_.clear();
    OfferVerify();
    EnableActions(true);
    ++finished_runs_;
}

void CDevicesControlDlg::FinishRunReceipt() {
    CApplyRun* run = Services().apply_run;
    if (run == nullptr) {
        return;
    }
    std::string error;
    const std::string path = run->WriteReceipt(&error);
    if (path.empty()) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "receipt not written: %s", error.c_str());
        return;
    }
    receipt_path_ = path;
    if (run_page_ == PAGE_CUSTOMIZE) {
        customize_receipt_ = path;
    }
}

void CDevicesControlDlg::ShowWriteFailures() {
    AcTransmitManage* manager = Services().transmit_manager;
    CSqlManagement* store = Services().store;
    if (manager == nullptr) {
        return;
    }
    std::vector<write_failure_stu> fresh =
        manager->GetTransmitWorkers().Progress().WriteFailures().Since(write_failures_shown_);
    if (fresh.empty()) {
        return;
    }
    // Counted before the note: it runs a nested event loop in which the poll
    // comes again, and must not show the same failures twice.
    write_failures_shown_ += fresh.size();
    QString text = TrText("Some records of this run could not be written:");
    bool store_failed = false;
    for (const write_failure_stu& failure : fresh) {
        text += "\n" + QString::fromStdString(DescribeWriteFailure(failure));
        store_failed =
            store_failed || (store != nullptr && failure.path == store->GetDatabasePath());
    }
    if (store_failed) {
        // The statuses shown are no longer what the devices did: the run ends.
        if (CApplyRun* run = Services().apply_run) {
            run->Stop();
        } else {
            manager->GetTransmitWorkers().StopAll();
        }
        text += "\n" + TrText("The run was stopped.");
    }
    ShowNote(TrText("Note"), text, NoteButtons::kOkOnly, this);
}

void CDevicesControlDlg::OnExportReceipt() {
    if (receipt_path_.empty()) {
        return;
    }
    const QString name = QString::fromStdString(std::filesystem::path(receipt_path_).filename());
    // On the heap and opened, not exec'd: the page's timers keep running meanwhile.
    auto* dialog = new QFileDialog(this, TrText("Save receipt"), QDir::home().filePath(name),
                                   TrText("Receipts (*.csv)"));
    dialog->setObjectName(QStringLiteral("exportReceiptDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::fileSelected, this, &CDevicesControlDlg::SaveReceiptCopy);
    dialog->open();
}

void CDevicesControlDlg::SaveReceiptCopy(const QString& target) {
    std::string error;
    if (!CopyReceiptFile(receipt_path_, target.toStdString(), &error)) {
        WRITE_DIAGNOSTIC(DIAGNOSTIC_ERROR, "receipt copy to '%s' failed: %s",
                         target.toStdString().c_str(), error.c_str());
        ShowNote(TrText("Note"), TrText("The receipt could not be saved!"), NoteButtons::kOkOnly,
                 this);
    }
}

void CDevicesControlDlg::EnableActions(bool enable) {
    export_receipt_->setEnabled(enable && !receipt_path_.empty());
    customize_->setEnabled(enable);
    antitheft_->setEnabled(enable);
    // Ticks stay locked while work runs, but the list scrolls and hovers.
    grid_->SetTicksLocked(!enable);
    change_->setEnabled(enable);
    retry_->setEnabled(enable);
    verify_button_->setEnabled(enable);
    scan_button_->setEnabled(enable);
    scan_button_->setText(TrText(enable ? kScanCaption : kScanningCaption));
    busy_->setVisible(!enable);
    if (enable) {
        busy_->Stop();
    } else {
        busy_->Start();
    }
}

void CDevicesControlDlg::OnChange() {
    // The next scan may be of another segment.
    WithdrawRetry();
    CPageHost* host = Host();
    if (host != nullptr) {
        if (auto* adapters = dynamic_cast<CSelectAdapterDlg*>(host->Page(PAGE_ADAPTER))) {
            adapters->RefreshAdapterList();
        }
        host->ShowPage(PAGE_ADAPTER);
    }
    model_->SetAllTicked(false);
}

}  // namespace plindar
