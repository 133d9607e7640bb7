// The main window: borderless, 817 x 540, one page at a time on that page's
// background, its own minimise and close buttons, and the tray icon.
#pragma once

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "ui/controls/t_dialog.h"
#include "ui/page.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace plindar {

class CTButtonPicture;

// Whether the desktop offers a tray. Tests force either answer.
enum class TrayMode {
    kDetect,
    kTray,
    kNoTray,
};

// Asks whether a tray is there to show the icon now; trays come and go while the
// program runs (a panel started later, or restarted).
using tray_probe_fn = std::function<bool()>;

// The two image sets of the close button.
enum CloseButtonStyle {
    CLOSE_STYLE_DEVICES = 1,  // on the device list's title band
    CLOSE_STYLE_ADAPTER = 2,  // on the adapter page's background
};

// Makes the page of an id, working with the services and hosted by the window, as
// a hidden child of the window (CreatePage by default; tests plug in pages of
// their own).
using page_factory_fn =
    std::function<CPage*(PageId, const page_services_stu&, CPageHost*, QWidget*)>;

class CApplicationDlg : public CTDialog, public CPageHost {
    Q_OBJECT

public:
    // The pages are made at once and handed `services`, with this window as their
    // host.
    explicit CApplicationDlg(const page_services_stu& services, TrayMode tray = TrayMode::kDetect,
                             const page_factory_fn& make_page = CreatePage);
    ~CApplicationDlg() override;

    void ShowPage(int page) override;
    CPage* Page(int page) override;
    void SetBackgroundImage(const QString& path) override { CTDialog::SetBackgroundImage(path); }
    int CurrentPage() const override { return current_page_; }
    void SetChosenAdapterName(const std::string& name) override { adapter_name_ = name; }
    const std::string& ChosenAdapterName() const override { return adapter_name_; }
    void SetCloseButtonStyle(int style);

    bool HasTray() const { return tray_ != nullptr; }
    CTButtonPicture* MinimiseButton() const { return minimise_; }
    CTButtonPicture* CloseButton() const { return close_; }
    QAction* ShowUtilityAction() const { return show_utility_; }
    QAction* ExitAction() const { return exit_; }
    QAction* AboutAction() const { return about_; }
    QMenu* TrayMenu() const { return tray_menu_; }
    QMenu* WindowMenu() const { return window_menu_; }
    // The image set the close button shows now.
    int CloseButtonStyleInUse() const { return close_style_; }

    // Tray double click: shown and brought to the front.
    void ShowFromTray();

    // Replaces the question "is a tray there now?" (tests play a tray that comes
    // and goes).
    void SetTrayProbe(tray_probe_fn probe) { tray_probe_ = std::move(probe); }
    // Watches, while the window is hidden to the tray, that the tray is still there.
    QTimer* TrayWatch() { return &tray_watch_; }
    // Whether the icon is in a tray now: asked at each minimise, since a window
    // hidden without one could not be reached again.
    bool TrayIconShown();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreatePages(const page_services_stu& services, const page_factory_fn& make_page);
    // The tray menu always; the icon only `with_tray`.
    void AddTrayIcon(bool with_tray);
    void CreateTrayIcon();
    void RemoveTrayIcon();
    // The tray went away while the window was hidden to it: back to the taskbar.
    void CheckTrayWhileHidden();
    // The device list as the window shows it, dimmed: what lies behind a page that
    // works on the ticked devices.
    QPixmap ListBackdrop();
    void HidePagesBut(CPage* shown);
    void OnMinimise();
    void OnClose();
    void OnTrayExit();
    void OnAbout();

    std::array<CPage*, 4> pages_{};
    int current_page_ = PAGE_ADAPTER;
    std::string adapter_name_;
    CTButtonPicture* minimise_ = nullptr;
    CTButtonPicture* close_ = nullptr;
    int close_style_ = 0;
    QSystemTrayIcon* tray_ = nullptr;
    tray_probe_fn tray_probe_;
    QTimer tray_watch_;
    QMenu* tray_menu_ = nullptr;
    QAction* show_utility_ = nullptr;
    QAction* exit_ = nullptr;
    QMenu* window_menu_ = nullptr;
    QAction* about_ = nullptr;
};

}  // namespace plindar
