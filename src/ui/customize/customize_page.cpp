// The customization page: choices, the batch sheet and the start of a run.
#include "ui/customize/customize_page.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMenu>
#include <QToolTip>
#include <bit>
#include <cstring>

#include "content/apply_jobs.h"
#include "content/apply_run.h"
#include "content/batch_rules.h"
#include "content/batch_sheet.h"
#include "content/config_xml.h"
#include "content/logo/logo_image.h"
#include "content/sheet_device_match.h"
#include "records/sql_management.h"
#include "ui/controls/color_line.h"
#include "ui/controls/skin_look.h"
#include "ui/controls/t_button_picture.h"
#include "ui/controls/t_static_gdiplus.h"
#include "ui/note_dlg.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

// The page with both name buttons shown; each hidden one takes kNameRowStep off.
constexpr QSize kFullPageSize(420, 324);
// 34 is the distance from a Select row down to its name row (58 to 92, and 170 to 204), so hiding
// a name button closes exactly the gap it left.
constexpr int kNameRowStep = 34;

// Which name buttons lie above a control: each of them that is hidden moves the
// control up by one step.
enum Below : unsigned {
    kBelowNothing = 0,
    kBelowLogoName = 1,
    kBelowConfigName = 2,
    kBelowBoth = kBelowLogoName | kBelowConfigName,
};

// Where a control sits and which hidden name buttons pull it up; RelayoutPage shifts the rect by
// one step per hidden button named in `below`.
struct control_place_stu {
    QRect rect;  // with both name buttons shown
    // An OR of Below flags. What counts is how many of them are hidden, not their values.
    unsigned below;
};

// Indexes into kPlaces, in the same order as its entries. A new control needs its value here and
// its entry at the same position there, before kPlaceCount.
enum PlacedControl {
    kPlaceTitle,
    kPlaceClose,
    kPlaceTopLine,
    kPlaceLogoLabel,
    kPlaceLogoSelect,
    kPlaceLogoName,
    kPlaceFormatsNote,
    kPlaceConfigLabel,
    kPlaceConfigSelect,
    kPlaceConfigName,
    kPlaceImportNote,
    kPlaceBottomLine,
    kPlaceCancel,
    kPlaceApply,
    // The size of kPlaces. std::array accepts fewer initialisers than this and leaves the rest as
    // empty rectangles, so a missing entry places its control at nothing rather than failing to
    // compile.
    kPlaceCount,
};

// Select buttons at the right edge of their row, each name button right under its
// Select button, so a section label has the rest of the row.
constexpr std::array<control_place_stu, kPlaceCount> kPlaces = {{
    {QRect(24, 14, 340, 26), kBelowNothing},     // title
    {QRect(388, 19, 16, 16), kBelowNothing},     // close
    {QRect(0, 47, 420, 3), kBelowNothing},       // separator under the title
    {QRect(24, 58, 270, 28), kBelowNothing},     // "Logo Customization"
    {QRect(301, 58, 99, 28), kBelowNothing},     // its Select
    {QRect(191, 92, 209, 28), kBelowNothing},    // logo name
    {QRect(24, 124, 376, 42), kBelowLogoName},   // formats note
    {QRect(24, 170, 270, 28), kBelowLogoName},   // "Default Configuration Modify"
    {QRect(301, 170, 99, 28), kBelowLogoName},   // its Select
    {QRect(191, 204, 209, 28), kBelowLogoName},  // configuration name
    {QRect(24, 236, 376, 42), kBelowBoth},       // import note
    {QRect(0, 278, 420, 3), kBelowBoth},         // separator above the buttons
    {QRect(246, 288, 71, 27), kBelowBoth},       // Cancel
    {QRect(329, 288, 67, 27), kBelowBoth},       // Apply
}};

// Texts.
constexpr char kTitleText[] = "Device Customization";
// The labels are made with these English texts; NameControls calls TranslateDialog once all
// controls exist.
constexpr char kLogoLabelText[] = "Logo Customization";
constexpr char kConfigLabelText[] = "Default Configuration Modify";
// The blanks keep the caption clear of the folder icon at the button's left.
constexpr char kSelectCaption[] = "          Select";
// Written with escaped line breaks, as the language files keep them, so that they
// can be looked up; the lookup turns them into line breaks.
constexpr char kFormatsNoteText[] = "Supported formats: JPG, PNG, JPEG |\\nMaximum size: 10KB";
constexpr char kImportNoteText[] = "Import pre-configured file for batch\\ndeployment";
// A name button shows these blanks before the file name, clear of its icon.
constexpr char kNamePrefix[] = "      ";
// A name button's caption is only the file's name: a screen reader says what it is.
constexpr char kLogoFileName[] = "Logo file";
// Accessible names for the two name buttons, looked up through TrText.
constexpr char kConfigFileName[] = "Configuration file";
// The menus are built once with these English texts and translated again each time PopUpMenu shows
// one.
constexpr char kMenuTitle[] = "Operate";
// Asked under the sheet rows that name other devices than the ones they feed.
constexpr char kSendDespiteMismatchText[] = "Send the batch sheet to the selected devices anyway?";
constexpr char kEditItem[] = "Edit";
constexpr char kDeleteItem[] = "Delete";
// Pairs of a description and its patterns, separated by bars and ended by a double bar. The text
// is translated, then passed through QtFileFilter before the file chooser gets it.
constexpr char kImageFilter[] =
    "图片文件 (*.png;*.jpg;*.jpeg;*.bmp)|*.png;*.jpg;*.jpeg;*.bmp|PNG 文件 (*.png)|*.png|"
    "JPEG 文件 (*.jpg;*.jpeg)|*.jpg;*.jpeg|BMP 文件 (*.bmp)|*.bmp||";
constexpr char kXmlFilter[] = "Files (*.xml)|*.xml||";
// EditConfigFile compares the name button's extension to this exactly, case included.
constexpr char kXmlExtension[] = ".xml";

// Fonts and colours.
constexpr int kTitleHeight = 17;
constexpr int kLabelHeight = 17;
constexpr int kNoteHeight = 16;
constexpr int kButtonTextHeight = 14;
constexpr int kNameTextHeight = 13;
// Passed to the name buttons' SetCaptionMargin, so the file name clears the icon, which the blank
// prefix alone does not.
constexpr int kNameCaptionMargin = 8;
const QColor kLabelColour(68, 68, 79);
const QColor kNoteColour(181, 181, 190);
const QColor kLineColour(235, 237, 237);
const QColor kNameDisabledColour(181, 181, 190);

// The name buttons' tooltips appear after this wait under the page's own timer; eventFilter
// swallows Qt's own tooltip event for them.
constexpr std::chrono::milliseconds kTooltipDelay{500};

// A white menu, whose hovered item is light blue with blue text.
const char* const kMenuStyle =
    "QMenu { background-color: white; }"
    "QMenu::item:selected { background-color: rgb(235, 244, 255); color: rgb(20, 80, 200); }";

// The label is a child of `parent`, so Qt deletes it with the page. Its text is the English key;
// translation happens later, in NameControls.
CTStaticGdiplus* MakeLabel(QWidget* parent, const char* text, int height, int weight,
                           const QColor& colour, const char* name) {
    auto* label = new CTStaticGdiplus(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->SetFace(SkinFace());
    label->SetFont(height, weight);
    label->SetColour(colour);
    label->SetShrinkToFit(true);
    return label;
}

// The caption is English until NameControls translates the page; images and fonts come later, in
// SkinControls.
CTButtonPicture* MakeButton(QWidget* parent, const char* caption, const char* name) {
    auto* button = new CTButtonPicture(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setText(QString::fromUtf8(caption));
    return button;
}

// Each item's data holds its command id. ConnectActions hands that id from QMenu::triggered to
// OnMenuCommand, whose switch chooses the action.
QMenu* MakeMenu(QWidget* parent, const char* name, int edit_command, int delete_command) {
    auto* menu = new QMenu(QString::fromUtf8(kMenuTitle), parent);
    menu->setObjectName(QString::fromUtf8(name));
    menu->setStyleSheet(QString::fromUtf8(kMenuStyle));
    menu->addAction(QString::fromUtf8(kEditItem))->setData(edit_command);
    menu->addAction(QString::fromUtf8(kDeleteItem))->setData(delete_command);
    return menu;
}

// Only the file's name is shown; the full path is kept as the button's tooltip. For "dir/logo.jpg"
// the caption is six blanks and "logo.jpg".
QString NameCaption(const QString& path) {
    return QString::fromUtf8(kNamePrefix) + QFileInfo(path).fileName();
}

}  // namespace

// The setup calls run in a fixed order. Controls must exist before they are translated, listed,
// skinned or connected, and placed_ must be filled before RelayoutPage walks it. RelayoutPage
// comes last, because it sizes the page from which name buttons have text.
CDeviceCustomizationDlg::CDeviceCustomizationDlg(const page_services_stu& services, CPageHost* host,
                                                 QWidget* parent)
    : CPage(PAGE_CUSTOMIZE, kFullPageSize, services, host, parent),
      crop_([folder = services.program_folder](const QString& source, QWidget* owner) {
          return RunCropDialog(source, folder, owner);
      }),
      opener_(std::make_unique<CBatchSheetOpener>(this)) {
    SetFillColour(Qt::white);
    SetFill(true);
    MakeControls();
    NameControls();
    ListPlaces();
    SkinControls();
    ConnectActions();
    SetUpTooltipTimer();
    RelayoutPage();
}

// Every control is a child of the page and is deleted with it. The member pointers set here are
// used by every later setup step.
void CDeviceCustomizationDlg::MakeControls() {
    title_ = MakeLabel(this, kTitleText, kTitleHeight, kWeightSemiBold, kLabelColour, "title");
    logo_label_ =
        MakeLabel(this, kLogoLabelText, kLabelHeight, kWeightNormal, kLabelColour, "logoLabel");
    config_label_ =
        MakeLabel(this, kConfigLabelText, kLabelHeight, kWeightNormal, kLabelColour, "configLabel");
    formats_note_ =
        MakeLabel(this, kFormatsNoteText, kNoteHeight, kWeightNormal, kNoteColour, "formatsNote");
    import_note_ =
        MakeLabel(this, kImportNoteText, kNoteHeight, kWeightNormal, kNoteColour, "importNote");
    // The two notes hold two lines each, so they are read from the top left rather than centred.
    for (CTStaticGdiplus* note : {formats_note_, import_note_}) {
        note->SetTextAlignment(kStaticTopLeft);
    }
    // The close button has only an image, so it gets an accessible name to stand for its missing
    // caption.
    close_ = MakeButton(this, "", "closeButton");
    close_->setAccessibleName(QStringLiteral("Close"));
    logo_select_ = MakeButton(this, kSelectCaption, "logoSelectButton");
    logo_name_ = MakeButton(this, "", "logoNameButton");
    config_select_ = MakeButton(this, kSelectCaption, "configSelectButton");
    config_name_ = MakeButton(this, "", "configNameButton");
    cancel_ = MakeButton(this, "Cancel", "cancelButton");
    apply_ = MakeButton(this, "Apply", "applyButton");
    top_line_ = new CColorLine(this);
    bottom_line_ = new CColorLine(this);
    // The object names are the ones the menus' translations are kept under; the items' command ids
    // tell the two menus apart.
    logo_menu_ = MakeMenu(this, "menu131", ID_LOGO_EDIT, ID_LOGO_DELETE);
    config_menu_ = MakeMenu(this, "menu134", ID_CONFIG_EDIT, ID_CONFIG_DELETE);
}

// Runs after TranslateDialog, so the accessible names use the translated texts.
void CDeviceCustomizationDlg::NameControls() {
    TranslateDialog(this);
    // The blanks before "Select" make room for the icon; a screen reader should
    // not read them out.
    for (CTButtonPicture* select : {logo_select_, config_select_}) {
        select->setAccessibleName(select->text().trimmed());
    }
    // A name button's caption becomes a file name, so its accessible name is set apart from the
    // caption and says what kind of file it holds.
    logo_name_->setAccessibleName(TrText(kLogoFileName));
    config_name_->setAccessibleName(TrText(kConfigFileName));
}

// Only widgets listed here get a geometry from RelayoutPage; a control left out keeps its default
// position.
void CDeviceCustomizationDlg::ListPlaces() {
    placed_ = {
        {title_, kPlaceTitle},
        {close_, kPlaceClose},
        {top_line_, kPlaceTopLine},
        {logo_label_, kPlaceLogoLabel},
        {logo_select_, kPlaceLogoSelect},
        {logo_name_, kPlaceLogoName},
        {formats_note_, kPlaceFormatsNote},
        {config_label_, kPlaceConfigLabel},
        {config_select_, kPlaceConfigSelect},
        {config_name_, kPlaceConfigName},
        {import_note_, kPlaceImportNote},
        {bottom_line_, kPlaceBottomLine},
        {cancel_, kPlaceCancel},
        {apply_, kPlaceApply},
    };
}

void CDeviceCustomizationDlg::SkinControls() {
    for (CColorLine* line : {top_line_, bottom_line_}) {
        line->SetColour(kLineColour);
    }
    // The same image for all four states, so close, Select and the name buttons do not change on
    // hover or press.
    const QString child_close = SkinImagePath(SKIN_BTN_CHILD_CLOSE);
    close_->SetImages(child_close, child_close, child_close, child_close);
    const QString choose = SkinImagePath(SKIN_CHOOSE_BTN_NORMAL);
    for (CTButtonPicture* select : {logo_select_, config_select_}) {
        select->SetImages(choose, choose, choose, choose);
        select->SetCaptionFont(SkinFace(), kButtonTextHeight, kWeightNormal);
        select->SetCaptionColours(Qt::white, Qt::white, Qt::white);
    }
    const QString picture_file = SkinImagePath(SKIN_BTN_PIC_FILE);
    logo_name_->SetImages(picture_file, picture_file, picture_file, picture_file);
    const QString ini_file = SkinImagePath(SKIN_BTN_INI_FILE);
    config_name_->SetImages(ini_file, ini_file, ini_file, ini_file);
    for (CTButtonPicture* name : {logo_name_, config_name_}) {
        name->SetCaptionFont(SkinFace(), kNameTextHeight, kWeightNormal);
        name->SetCaptionColours(kLabelColour, kLabelColour, kNameDisabledColour);
        name->SetCaptionAlignment(kCaptionLeft);
        // The blanks before the name alone are narrower than the icon in this face.
        name->SetCaptionMargin(kNameCaptionMargin);
        // With a custom menu policy, a right click sends customContextMenuRequested, which
        // ConnectActions links to PopUpMenu.
        name->setContextMenuPolicy(Qt::CustomContextMenu);
        // The page watches the name buttons' events, so eventFilter can run the tooltip delay for
        // them.
        name->installEventFilter(this);
    }
    // Cancel reuses its normal image as its disabled one; Apply has an image of its own for the
    // disabled state.
    cancel_->SetImages(SkinImagePath(SKIN_CANCEL_BTN_NORMAL), SkinImagePath(SKIN_CANCEL_BTN_OVER),
                       SkinImagePath(SKIN_CANCEL_BTN_DOWN), SkinImagePath(SKIN_CANCEL_BTN_NORMAL));
    cancel_->SetCaptionFont(SkinFace(), kButtonTextHeight, kWeightNormal);
    cancel_->SetCaptionColours(kLabelColour, kLabelColour, kNoteColour);
    apply_->SetImages(SkinImagePath(SKIN_APPLY_BTN_NORMAL), SkinImagePath(SKIN_APPLY_BTN_OVER),
                      SkinImagePath(SKIN_APPLY_BTN_DOWN), SkinImagePath(SKIN_APPLY_BTN_DISABLE));
    apply_->SetCaptionFont(SkinFace(), kButtonTextHeight, kWeightNormal);
    apply_->SetCaptionColours(Qt::white, Qt::white, Qt::white);
    ApplyRoundCorners(this);
}

void CDeviceCustomizationDlg::ConnectActions() {
    // Close and Cancel both go back to the device list. They keep the logo and configuration
    // choices, so these are still there when the page is shown again.
    connect(close_, &QAbstractButton::clicked, this, &CDeviceCustomizationDlg::ReturnToDevices);
    connect(cancel_, &QAbstractButton::clicked, this, &CDeviceCustomizationDlg::ReturnToDevices);
    connect(logo_select_, &QAbstractButton::clicked, this, &CDeviceCustomizationDlg::ChooseLogo);
    connect(logo_name_, &QAbstractButton::clicked, this, &CDeviceCustomizationDlg::EditLogo);
    connect(config_select_, &QAbstractButton::clicked, this,
            &CDeviceCustomizationDlg::ChooseConfigFile);
    connect(config_name_, &QAbstractButton::clicked, this,
            &CDeviceCustomizationDlg::EditConfigFile);
    connect(apply_, &QAbstractButton::clicked, this, &CDeviceCustomizationDlg::ApplyCustomization);
    connect(logo_name_, &QWidget::customContextMenuRequested, this,
            [this] { PopUpMenu(logo_menu_); });
    connect(config_name_, &QWidget::customContextMenuRequested, this,
            [this] { PopUpMenu(config_menu_); });
    for (QMenu* menu : {logo_menu_, config_menu_}) {
        connect(menu, &QMenu::triggered, this,
                [this](QAction* action) { OnMenuCommand(action->data().toInt()); });
    }
    // The opener reports how the spreadsheet program ended; only a failure to open it is told
    // again here.
    connect(opener_.get(), &CBatchSheetOpener::Ended, this,
            &CDeviceCustomizationDlg::OnSheetEditorEnded);
}

void CDeviceCustomizationDlg::SetUpTooltipTimer() {
    // One shot per Enter; the timeout shows the tip only if the pointer is still over the same
    // button.
    tooltip_timer_.setSingleShot(true);
    tooltip_timer_.setInterval(kTooltipDelay);
    connect(&tooltip_timer_, &QTimer::timeout, this, [this] {
        if (tooltip_for_ != nullptr && tooltip_for_->underMouse()) {
            QToolTip::showText(QCursor::pos(), tooltip_for_->toolTip(), tooltip_for_);
        }
    });
}

CDeviceCustomizationDlg::~CDeviceCustomizationDlg() = default;

// A new selection from the device list. Sheet rows are matched to these devices by their position.
void CDeviceCustomizationDlg::SetSelectedDevices(const std::vector<std::string>& macs) {
    selected_ = macs;
    rows_by_mac_ = false;
}

// A retry of the last run: sheet rows are matched by MAC, and the last run's choices are put back.
// After a logo-only run, for example, the configuration path is empty, so its name button hides
// and the layout shrinks.
void CDeviceCustomizationDlg::SetRetryDevices(const std::vector<std::string>& macs) {
    selected_ = macs;
    rows_by_mac_ = true;
    if (!last_run_) {
        return;
    }
    // The choices may have changed since the run without being sent.
    logo_path_ = last_run_->logo_path;
    SetLogoName(logo_path_);
    config_path_ = last_run_->config_path;
    SetConfigName(config_path_);
    sheet_path_ = last_run_->sheet_path;
    template_ = last_run_->templ;
    wireless_columns_ = last_run_->wireless_columns;
    RelayoutPage();
}

// Records only what the run sent. A configuration-only run leaves the logo path empty, so a retry
// shows no logo.
void CDeviceCustomizationDlg::RememberRun() {
    sent_choice_stu sent;
    if (run_mode_ != kRunConfig) {
        sent.logo_path = logo_path_;
    }
    if (run_mode_ != kRunLogo) {
        sent.config_path = config_path_;
        sent.sheet_path = sheet_path_;
    }
    sent.templ = template_;
    sent.wireless_columns = wireless_columns_;
    last_run_ = sent;
}

// The caption decides whether a logo is chosen, not logo_path_. Deleting the logo clears only the
// caption, which is enough to leave it out of a run.
bool CDeviceCustomizationDlg::LogoChosen() const {
    return !logo_name_->text().isEmpty();
}

bool CDeviceCustomizationDlg::ConfigChosen() const {
    return !config_name_->text().isEmpty();
}

// Worked example: logo chosen, no configuration. Then hidden is kBelowConfigName (2). The import
// note (below 3) moves up one step, from y 236 to 202, and Cancel from 288 to 254. The page
// becomes 420 by 290 and is centred again.
void CDeviceCustomizationDlg::RelayoutPage() {
    const bool logo_shown = LogoChosen();
    const bool config_shown = ConfigChosen();
    logo_name_->setVisible(logo_shown);
    config_name_->setVisible(config_shown);
    const unsigned hidden =
        (logo_shown ? 0u : kBelowLogoName) | (config_shown ? 0u : kBelowConfigName);
    for (const auto& [widget, index] : placed_) {
        const control_place_stu& place = kPlaces[static_cast<size_t>(index)];
        const int steps = std::popcount(place.below & hidden);
        widget->setGeometry(place.rect.translated(0, -steps * kNameRowStep));
    }
    const int hidden_rows = std::popcount(hidden);
    setFixedSize(kFullPageSize.width(), kFullPageSize.height() - hidden_rows * kNameRowStep);
    CentreInParent(this);
}

void CDeviceCustomizationDlg::SetLogoName(const QString& path) {
    // An empty path gives an empty caption. That hides the button at the next RelayoutPage and
    // makes LogoChosen false.
    logo_name_->setText(path.isEmpty() ? QString() : NameCaption(path));
    logo_name_->setToolTip(path);
}

void CDeviceCustomizationDlg::SetConfigName(const QString& path) {
    config_name_->setText(path.isEmpty() ? QString() : NameCaption(path));
    config_name_->setToolTip(path);
}

// While this page is hidden, for example during cropping, notes are owned by the window instead.
QWidget* CDeviceCustomizationDlg::NoteOwner() {
    return isVisible() ? this : window();
}

void CDeviceCustomizationDlg::Note(const QString& text) {
    ShowNote(TrText("Note"), text, NoteButtons::kOkOnly, NoteOwner());
}

bool CDeviceCustomizationDlg::Confirm(const QString& text) {
    // True only when OK was pressed; a dialog closed any other way counts as a refusal.
    return ShowNote(TrText("Note"), text, NoteButtons::kOkCancel, NoteOwner()) == kNoteOk;
}

void CDeviceCustomizationDlg::ReturnToDevices() {
    if (CPageHost* host = Host()) {
        host->ShowPage(PAGE_DEVICES);
    }
}

// A cancelled file chooser changes nothing. A cancelled crop clears the logo's caption, so the
// earlier logo is no longer chosen either.
void CDeviceCustomizationDlg::ChooseLogo() {
    const std::optional<QString> chosen = choose_file_(this, QtFileFilter(TrText(kImageFilter)));
    if (!chosen) {
        return;
    }
    const QString& path = *chosen;
    if (NeedsCrop(path.toStdString())) {
        logo_path_ = path;
        // The page is hidden while the modal crop dialog runs, with the window as that dialog's
        // owner.
        hide();
        const std::optional<QString> cropped = crop_(path, window());
        show();
        if (!cropped) {
            SetLogoName(QString());
            RelayoutPage();
            return;
        }
        logo_path_ = *cropped;
    } else {
        // A file that is no image would reach the devices as their logo: it is
        // refused here, and the earlier choice stays. One that is no plain JPEG is
        // re-encoded, and the new file is the logo shown and sent.
        const logo_result_stu logo =
            PrepareLogo(Services().program_folder, path.toStdString(), std::nullopt);
        if (!logo.ok) {
            Note(QString::fromStdString(logo.message));
            return;
        }
        logo_path_ = QString::fromStdString(logo.path);
    }
    SetLogoName(logo_path_);
    RelayoutPage();
}

// Crops logo_path_ again, which after a first crop is the cropped output itself. A cancelled crop
// drops the logo choice, as in ChooseLogo.
void CDeviceCustomizationDlg::EditLogo() {
    hide();
    const std::optional<QString> cropped = crop_(logo_path_, window());
    if (cropped) {
        logo_path_ = *cropped;
        SetLogoName(logo_path_);
    } else {
        SetLogoName(QString());
    }
    RelayoutPage();
    show();
}

// logo_path_ stays set, but it is not sent, because LogoChosen reads the caption.
void CDeviceCustomizationDlg::DeleteLogo() {
    SetLogoName(QString());
    RelayoutPage();
}

// A new XML file does not clear sheet_path_; only DeleteConfigFile does.
void CDeviceCustomizationDlg::ChooseConfigFile() {
    const std::optional<QString> chosen = choose_file_(this, QtFileFilter(TrText(kXmlFilter)));
    if (!chosen) {
        return;
    }
    config_path_ = *chosen;
    SetConfigName(config_path_);
    RelayoutPage();
}

// Clearing the sheet as well means a later configuration run is sent without per-device rows.
void CDeviceCustomizationDlg::DeleteConfigFile() {
    SetConfigName(QString());
    sheet_path_.clear();
    RelayoutPage();
}

void CDeviceCustomizationDlg::EditConfigFile() {
    if (!ConfigChosen()) {
        Note(TrText("Please select the xml file"));
        return;
    }
    // For "setup.xml" the text from the last dot, ".xml", is compared. A name with no dot is
    // compared whole and so refused.
    const QString name = config_name_->text();
    const qsizetype dot = name.lastIndexOf('.');
    // Compared as written: "CONFIG.XML" is refused here, although Apply sends it.
    if ((dot < 0 ? name : name.mid(dot)) != QString::fromUtf8(kXmlExtension)) {
        Note(TrText("Modify file is not .xml file!"));
        return;
    }
    if (!Confirm(TrText("Are you sure you want to modify configration?"))) {
        return;
    }
    const page_services_stu& services = Services();
    if (services.program_folder.empty()) {
        return;  // no program folder to build the sheet in
    }
    // The template starts at zero, so any field the XML does not set reads as zero.
    std::memset(&template_, 0, sizeof(template_));
    std::string message;
    if (!ParseTemplateXml(config_path_.toStdString(), &template_, &message)) {
        Note(QString::fromStdString(message));
        return;
    }
    CSqlManagement* store = services.store;
    // With no store, the device record is zeroed and the read reports failure for every MAC.
    const device_row_reader_fn read_row = [store](const std::string& mac, ap_info_stu* device) {
        if (store == nullptr) {
            std::memset(device, 0, sizeof(*device));
            return false;
        }
        return store->GetDeviceByMac(mac, device);
    };
    batch_sheet_creation_stu created = CreateBatchSheet(
        services.resource_folder, services.program_folder, template_, selected_, read_row);
    // The path is the new sheet's from the moment the template was copied.
    if (!created.path.empty()) {
        sheet_path_ = created.path;
    }
    if (!created.ok) {
        if (!created.message.empty()) {
            Note(QString::fromStdString(created.message));
        }
        Note(TrText("Create excel fields Info error!"));
        return;
    }
    // Kept only when the sheet was built; ReadSheetForRun and the run's columns read it.
    wireless_columns_ = created.wirelessColumns;
    OpenBatchSheet();
}

void CDeviceCustomizationDlg::OpenBatchSheet() {
    // The opener ignores a request while a program it started is still running.
    opener_->Open(QString::fromStdString(sheet_path_));
}

void CDeviceCustomizationDlg::OnSheetEditorEnded(CBatchSheetOpener::End how) {
    // A sheet handed to a running spreadsheet program is open: Apply reads it once
    // the operator has saved it, so there is no failure to report.
    if (how == CBatchSheetOpener::End::kCouldNotOpen) {
        Note(TrText("Unable to open excel file!"));
    }
}

// The sheet's rows are checked in this order: readable, one row for each device, rows meant for
// other devices confirmed, then values. records_ is replaced only once the match has passed.
bool CDeviceCustomizationDlg::ReadSheetForRun() {
    sheet_for_devices_stu sheet =
        ReadBatchSheetForDevices(sheet_path_, template_, selected_, wireless_columns_,
                                 rows_by_mac_ ? SHEET_ROWS_BY_MAC : SHEET_ROWS_BY_POSITION);
    batch_sheet_reading_stu& reading = sheet.reading;
    if (reading.result != BATCH_READ_OK) {
        // The message names the file, sheet, row and column where it can.
        Note(reading.message.empty() ? TrText("Obtaining excel format information is incorrect!")
                                     : QString::fromStdString(reading.message));
        // A column or a value the operator can put right in the sheet: open it again,
        // as for a value that breaks its rule.
        if (reading.result != BATCH_READ_NO_WORKBOOK) {
            OpenBatchSheet();
        }
        return false;
    }
    if (!reading.note.empty()) {
        Note(QString::fromStdString(reading.note));
    }
    // Before the values: a device without a row would be sent an empty one, which no
    // answer makes right, and a row meant for another device is the worse mistake.
    if (const std::string missing = MissingSheetRowsText(sheet.match); !missing.empty()) {
        Note(QString::fromStdString(missing));
        return false;
    }
    const sheet_match_stu others = RowsForOtherDevices(sheet.match);
    if (!others.mismatches.empty() && !AcceptSheetMismatch(SheetMismatchText(others))) {
        return false;
    }
    records_ = std::move(reading.records);
    const batch_check check = CheckBatchValues(records_, template_, wireless_columns_);
    if (!check.ok) {
        Note(QString::fromStdString(check.message));
        // The operator corrects the sheet and applies again.
        OpenBatchSheet();
        return false;
    }
    return true;
}

bool CDeviceCustomizationDlg::AcceptSheetMismatch(const std::string& mismatches) {
    // The QPointer becomes null if the page is deleted while the question is open.
    QPointer<CDeviceCustomizationDlg> self = this;
    const bool send = Confirm(QString::fromStdString(mismatches) + QStringLiteral("\n\n") +
                              TrText(kSendDespiteMismatchText));
    // The question ran a nested event loop; the page may be gone.
    return send && self != nullptr;
}

// The run mode follows from the two captions; for example, a logo alone gives kRunLogo, and the
// sheet is ignored. run_mode_ is set before the question, and RememberRun reads it only after the
// checks have passed.
void CDeviceCustomizationDlg::ApplyCustomization() {
    const bool logo = LogoChosen();
    const bool config = ConfigChosen();
    int mode = kRunNone;
    const char* question = nullptr;
    if (config && logo) {
        mode = kRunBoth;
        question = "Are you sure you want to submit logo and configration?";
    } else if (config) {
        mode = kRunConfig;
        question = "Are you sure you want to submit configration?";
    } else if (logo) {
        mode = kRunLogo;
        question = "Are you sure you want to submit logo?";
    } else {
        Note(TrText("Please choose xml or logo info!"));
        return;
    }
    run_mode_ = mode;
    if (!Confirm(TrText(question))) {
        return;
    }
    // Personalised rows only when the configuration is sent and a batch sheet was built for it.
    const bool personalised = mode != kRunLogo && !sheet_path_.empty();
    if (personalised && !ReadSheetForRun()) {
        return;
    }

    CApplyRun* apply_run = Services().apply_run;
    if (apply_run == nullptr) {
        return;  // no engine to send with
    }
    customize_run run;
    run.program_folder = Services().program_folder;
    run.chosen_xml = mode != kRunLogo ? config_path_.toStdString() : std::string();
    run.logo_path = mode != kRunConfig ? logo_path_.toStdString() : std::string();
    run.mode = mode;
    run.sheet_generated = personalised;
    run.dual_band = template_.dualBand;
    if (personalised) {
        run.records = records_;
        run.columns = SheetColumnsOf(template_, wireless_columns_);
    }
    // A file the run would refuse is refused here, while the page is still shown.
    if (const std::string refused = CheckCustomizeRun(run, selected_); !refused.empty()) {
        Note(QString::fromStdString(refused));
        return;
    }

    // The run is remembered before it starts, so a retry can restore these choices even if
    // starting fails.
    RememberRun();
    CPageHost* host = Host();
    // The devices page is told the run is starting before it is shown, and before StartCustomize
    // is called.
    PostPageMessage(host, PAGE_DEVICES, WM_CUSTOMIZE_STARTED, this);
    if (host != nullptr) {
        host->ShowPage(PAGE_DEVICES);
    }
    // Notes from here on use NoteOwner, which gives the window if the page switch hid this page.
    const apply_start start = apply_run->StartCustomize(selected_, run);
    if (!start.ok) {
        Note(QString::fromStdString(start.message));
        return;
    }
    // Per-device problems do not stop the run; they are told once, together.
    QStringList problems;
    for (const std::string& warning : start.warnings) {
        problems << QString::fromStdString(warning);
    }
    for (const std::string& mac : start.failed) {
        problems << QString::fromStdString(mac) + QStringLiteral(": ") +
                        TrText("Nothing was sent to this device.");
    }
    for (const std::string& mac : start.not_started) {
        problems << QString::fromStdString(mac) + QStringLiteral(": ") +
                        TrText("The transfer could not be started!");
    }
    if (!problems.isEmpty()) {
        Note(problems.join('\n'));
    }
}

void CDeviceCustomizationDlg::PopUpMenu(QMenu* menu) {
    // Translated at each popup, so the menu follows the current language.
    TranslateMenu(menu);
    // Non-blocking; the chosen item arrives through QMenu::triggered.
    menu->popup(QCursor::pos());
}

void CDeviceCustomizationDlg::OnMenuCommand(int command) {
    switch (command) {
        case ID_LOGO_EDIT:
            EditLogo();
            break;
        case ID_LOGO_DELETE:
            DeleteLogo();
            break;
        case ID_CONFIG_EDIT:
            EditConfigFile();
            break;
        case ID_CONFIG_DELETE:
            DeleteConfigFile();
            break;
        default:
            break;
    }
}

// Enter starts the delay; Leave stops it and hides any tip shown. The ToolTip event is consumed,
// so Qt shows no tip of its own. Every event still goes on to CPage unless consumed.
bool CDeviceCustomizationDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == logo_name_ || widget == config_name_) {
        switch (event->type()) {
            case QEvent::Enter:
                tooltip_for_ = widget;
                tooltip_timer_.start();
                break;
            case QEvent::Leave:
                tooltip_timer_.stop();
                tooltip_for_ = nullptr;
                QToolTip::hideText();
                break;
            case QEvent::ToolTip:
                return true;  // the page's own delay decides
            default:
                break;
        }
    }
    return CPage::eventFilter(watched, event);
}

// The first of the page's controls to take the keyboard is the logo's Select button.
QWidget* CDeviceCustomizationDlg::InitialFocus() {
    return logo_select_;
}

}  // namespace plindar
