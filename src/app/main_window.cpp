// The main window: pages, title-bar buttons, tray, exit confirmations, about box.
#include "app/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <chrono>

#include "app/about_dlg.h"
#include "app/program_icon.h"
#include "records/language.h"
#include "ui/controls/skin_look.h"
#include "ui/controls/t_button_picture.h"
#include "ui/note_dlg.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

constexpr QSize kWindowSize(817, 540);
constexpr QRect kMinimiseButton(763, 16, 16, 16);
constexpr QRect kCloseButton(784, 16, 16, 16);

// Where each page sits, in the order the pages are made.
struct page_place_stu {
    PageId id;
    QPoint top_left;
};
constexpr std::array<page_place_stu, 4> kPagePlaces = {{
    {PAGE_ADAPTER, QPoint(247, 126)},
    {PAGE_DEVICES, QPoint(0, 48)},
    {PAGE_ANTITHEFT, QPoint(198, 57)},
    {PAGE_CUSTOMIZE, QPoint(200, 142)},
}};

// What showing a page does to the window around it.
enum class ButtonShow {
    kHidden,
    kShown,
    kUnchanged,
};
// What the window shows around a page: a skin image, or the device list the page
// works on, dimmed, so the operator still sees which devices they ticked. A fixed
// picture of a list would show statuses that are not the devices'.
enum class Backdrop {
    kSkinImage,
    kDimmedList,
};
struct page_look_stu {
    PageId id;
    Backdrop backdrop;
    SkinImage background;  // for kSkinImage
    ButtonShow minimise;
    ButtonShow close;
    int close_style;
};
constexpr std::array<page_look_stu, 4> kPageLooks = {{
    {PAGE_ADAPTER, Backdrop::kSkinImage, SKIN_MAIN_BK_PNG, ButtonShow::kHidden,
     ButtonShow::kUnchanged, CLOSE_STYLE_ADAPTER},
    {PAGE_DEVICES, Backdrop::kSkinImage, SKIN_MAIN_BK_JPG, ButtonShow::kShown, ButtonShow::kShown,
     CLOSE_STYLE_DEVICES},
    {PAGE_CUSTOMIZE, Backdrop::kDimmedList, SKIN_MAIN_BK_JPG, ButtonShow::kHidden,
     ButtonShow::kHidden, CLOSE_STYLE_DEVICES},
    {PAGE_ANTITHEFT, Backdrop::kDimmedList, SKIN_MAIN_BK_JPG, ButtonShow::kHidden,
     ButtonShow::kHidden, CLOSE_STYLE_DEVICES},
}};

// Laid over the device list behind a page: as dark as the shipped backdrop
// picture was (white becomes 135, 135, 135).
const QColor kBackdropDimming(0, 0, 0, 120);

// How often a window hidden to the tray checks that the tray is still there.
constexpr std::chrono::milliseconds kTrayWatchPeriod{1000};

const page_look_stu* LookOf(int page) {
    for (const page_look_stu& candidate : kPageLooks) {
        if (candidate.id == page) {
            return &candidate;
        }
    }
    return nullptr;
}

// The close button's normal image per style; hover, pressed and disabled are shared.
SkinImage CloseNormalImage(int style) {
    return style == CLOSE_STYLE_ADAPTER ? SKIN_BTN_CLOSE_NORMAL2 : SKIN_BTN_CLOSE_NORMAL;
}

// The about item of the window menu; an empty text leaves the menu without it.
constexpr char kAboutItemText[] = "About Plindar(&A)...";

void Apply(ButtonShow show, QWidget* button) {
    if (show != ButtonShow::kUnchanged) {
        button->setVisible(show == ButtonShow::kShown);
    }
}

}  // namespace

CApplicationDlg::CApplicationDlg(const page_services_stu& services, TrayMode tray,
                                 const page_factory_fn& make_page)
    : CTDialog(nullptr, DialogKind::kWindow) {
    // A top-level window of its own (taskbar entry, minimisable), drawn without
    // the window manager's frame.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Plindar"));
    if (QString about = QString::fromUtf8(kAboutItemText); !about.isEmpty()) {
        // A frameless window has no window menu here: the item goes into the
        // background's context menu instead.
        window_menu_ = new QMenu(this);
        window_menu_->setObjectName(QStringLiteral("windowMenu"));
        about_ = window_menu_->addAction(about);
        connect(about_, &QAction::triggered, this, &CApplicationDlg::OnAbout);
        TranslateMenu(window_menu_);
    }
    setWindowIcon(ProgramIcon());

    minimise_ = new CTButtonPicture(this);
    minimise_->setObjectName(QStringLiteral("minimiseButton"));
    close_ = new CTButtonPicture(this);
    close_->setObjectName(QStringLiteral("closeButton"));

    TranslateDialog(this);

    SetFillColour(SkinLook().Colour(&app_settings_stu::ChildBkColor, Qt::white));
    SetFill(true);
    SetDrag(true);

    setFixedSize(kWindowSize);
    minimise_->setGeometry(kMinimiseButton);
    close_->setGeometry(kCloseButton);

    minimise_->setToolTip(TrText("Min"));
    close_->setToolTip(TrText("Close"));

    minimise_->SetImages(SkinImagePath(SKIN_BTN_MIN_NORMAL), SkinImagePath(SKIN_BTN_MIN_OVER),
                         SkinImagePath(SKIN_BTN_MIN_DOWN), SkinImagePath(SKIN_BTN_MIN_DOWN));
    SetCloseButtonStyle(CLOSE_STYLE_DEVICES);
    connect(minimise_, &QAbstractButton::clicked, this, &CApplicationDlg::OnMinimise);
    connect(close_, &QAbstractButton::clicked, this, &CApplicationDlg::OnClose);

    switch (tray) {
        case TrayMode::kDetect:
            tray_probe_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
            break;
        case TrayMode::kTray:
            tray_probe_ = [] { return true; };
            break;
        case TrayMode::kNoTray:
            tray_probe_ = [] { return false; };
            break;
    }
    tray_watch_.setInterval(kTrayWatchPeriod);
    connect(&tray_watch_, &QTimer::timeout, this, &CApplicationDlg::CheckTrayWhileHidden);
    AddTrayIcon(tray_probe_());

    CentreOnScreen(this, nullptr);

    CreatePages(services, make_page);
    ShowPage(PAGE_ADAPTER);
}

CApplicationDlg::~CApplicationDlg() {
    RemoveTrayIcon();
}

void CApplicationDlg::CreatePages(const page_services_stu& services,
                                  const page_factory_fn& make_page) {
    for (size_t i = 0; i < kPagePlaces.size(); ++i) {
        CPage* page = make_page(kPagePlaces[i].id, services, this, this);
        page->move(kPagePlaces[i].top_left);
        page->hide();
        pages_[i] = page;
    }
}

CPage* CApplicationDlg::Page(int page) {
    for (CPage* candidate : pages_) {
        if (candidate != nullptr && candidate->Id() == page) {
            return candidate;
        }
    }
    return nullptr;
}

void CApplicationDlg::HidePagesBut(CPage* shown) {
    for (CPage* each : pages_) {
        if (each != shown) {
            each->hide();
        }
    }
}

QPixmap CApplicationDlg::ListBackdrop() {
    const page_look_stu* list = LookOf(PAGE_DEVICES);
    CPage* devices = Page(PAGE_DEVICES);
    if (list == nullptr || devices == nullptr) {
        return QPixmap();
    }
    // The window as the device list shows it, whichever page is up now.
    HidePagesBut(devices);
    SetBackgroundImage(SkinImagePath(list->background));
    // Without the title buttons: the page in front hides them, and a dimmed
    // picture of them would look like buttons that do nothing.
    minimise_->hide();
    close_->hide();
    devices->show();
    QPixmap picture = grab();
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()),
                         kBackdropDimming);
    }  // done painting before the picture is handed on
    return picture;
}

void CApplicationDlg::ShowPage(int page) {
    const page_look_stu* look = LookOf(page);
    CPage* shown = Page(page);
    if (look == nullptr || shown == nullptr) {
        return;  // not a page of this window
    }
    current_page_ = page;
    if (look->backdrop == Backdrop::kDimmedList) {
        SetBackgroundPixmap(ListBackdrop());
    } else {
        SetBackgroundImage(SkinImagePath(look->background));
    }
    HidePagesBut(nullptr);
    SetCloseButtonStyle(look->close_style);
    Apply(look->minimise, minimise_);
    Apply(look->close, close_);
    shown->show();
    shown->raise();
    if (QWidget* focus = shown->InitialFocus()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

void CApplicationDlg::SetCloseButtonStyle(int style) {
    close_style_ = style;
    close_->SetImages(SkinImagePath(CloseNormalImage(style)), SkinImagePath(SKIN_BTN_CLOSE_OVER),
                      SkinImagePath(SKIN_BTN_CLOSE_DOWN), SkinImagePath(SKIN_BTN_CLOSE_DOWN));
}

void CApplicationDlg::AddTrayIcon(bool with_tray) {
    tray_menu_ = new QMenu(this);
    tray_menu_->setObjectName(QStringLiteral("trayMenu"));
    show_utility_ = tray_menu_->addAction(QStringLiteral("Show Utility"));
    exit_ = tray_menu_->addAction(QStringLiteral("Exit"));
    TranslateMenu(tray_menu_);
    connect(show_utility_, &QAction::triggered, this, [this] { show(); });
    connect(exit_, &QAction::triggered, this, &CApplicationDlg::OnTrayExit);
    // Without a tray now the menu's actions still serve the window's own buttons;
    // the icon is made at the first minimise that finds a tray.
    if (with_tray) {
        CreateTrayIcon();
    }
}

void CApplicationDlg::CreateTrayIcon() {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(TrText("Plindar").left(127));
    tray_->setContextMenu(tray_menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) {
            ShowFromTray();
        }
    });
    tray_->show();
}

void CApplicationDlg::RemoveTrayIcon() {
    if (tray_ != nullptr) {
        tray_->hide();
    }
}

void CApplicationDlg::ShowFromTray() {
    showNormal();
    raise();
    activateWindow();
}

bool CApplicationDlg::TrayIconShown() {
    if (!tray_probe_ || !tray_probe_()) {
        return false;
    }
    if (tray_ == nullptr) {
        CreateTrayIcon();
    } else if (!tray_->isVisible()) {
        tray_->show();
    }
    return tray_->isVisible();
}

void CApplicationDlg::OnMinimise() {
    // Without an icon in a tray a hidden window could not be reached again: the
    // taskbar keeps it instead.
    if (TrayIconShown()) {
        hide();
        tray_watch_.start();
    } else {
        showMinimized();
    }
}

void CApplicationDlg::CheckTrayWhileHidden() {
    if (!isHidden()) {
        tray_watch_.stop();
        return;
    }
    if (!TrayIconShown()) {
        tray_watch_.stop();
        showMinimized();
    }
}

void CApplicationDlg::OnClose() {
    if (ShowNote(TrText("Confirm Exit"), TrText("Are you sure you want to exit Plindar?"),
                 NoteButtons::kOkCancel, this) == kNoteOk) {
        done(QDialog::Accepted);
    }
}

void CApplicationDlg::OnTrayExit() {
    if (ShowNote(TrText("Note"), TrText("Are you sure close program?"), NoteButtons::kOkCancel,
                 this) == kNoteOk) {
        done(QDialog::Accepted);
    }
}

void CApplicationDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (window_menu_ != nullptr) {
        window_menu_->popup(event->globalPos());
    }
}

void CApplicationDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

}  // namespace plindar
