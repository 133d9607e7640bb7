// A page of the main window, and the main window as the pages see it: pages plug
// into the window through this pair, so no page is a special case of the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <string>
#include <vector>

#include "ui/controls/t_dialog.h"
#include "ui/page_services.h"

namespace plindar {

class CPage;

// The four pages of the main window; the values only tell them apart.
enum PageId {
    PAGE_ADAPTER = 160,
    PAGE_DEVICES = 161,
    PAGE_CUSTOMIZE = 162,
    PAGE_ANTITHEFT = 163,
};

// Messages one page posts to another; each carries the page that sent it, and a
// message without a sender is ignored.
enum PageMessage {
    WM_ANTITHEFT_STARTED = 0x0400 + 100,  // an anti-theft run starts
    WM_CUSTOMIZE_STARTED = 0x0400 + 101,  // a customization run starts
};

// What a page may ask of the window that holds it.
class CPageHost {
public:
    virtual ~CPageHost() = default;
    // Hides every page and shows `page` with its background and title buttons.
    virtual void ShowPage(int page) = 0;
    // The page object of that id, or null.
    virtual CPage* Page(int page) = 0;
    // The window's own background, for pages that change it.
    virtual void SetBackgroundImage(const QString& path) = 0;
    // The page shown now.
    virtual int CurrentPage() const = 0;
    // The adapter the last scan ran on, as the adapter page chose it and the device
    // list names it; empty before the first scan.
    virtual void SetChosenAdapterName(const std::string& name) = 0;
    virtual const std::string& ChosenAdapterName() const = 0;
};

class CPage : public CTDialog {
    Q_OBJECT

public:
    // A child of the main window with its own fixed size, working with `services`
    // and asking `host` (null for a page tested on its own) for the rest.
    CPage(PageId id, QSize size, page_services_stu services, CPageHost* host, QWidget* parent);

    PageId Id() const { return id_; }
    const page_services_stu& Services() const { return services_; }
    // The window that holds the page, or null.
    CPageHost* Host() const { return host_; }

    // Where the keyboard focus goes each time the page is shown; null for none.
    virtual QWidget* InitialFocus() { return nullptr; }

    // The devices ticked on the device list, in row order, handed to the page
    // that will work on them when it is shown. Pages without devices ignore it.
    virtual void SetSelectedDevices(const std::vector<std::string>& macs) { (void)macs; }

    // The devices that failed in this page's last run, handed over for a retry:
    // the page puts back what that run sent, so one Apply sends it to them alone.
    // Pages without runs of their own take them as any selection.
    virtual void SetRetryDevices(const std::vector<std::string>& macs) { SetSelectedDevices(macs); }

    // A message posted by another page (PostPageMessage), on the UI thread.
    virtual void OnPageMessage(int message, QObject* sender) {
        (void)message;
        (void)sender;
    }

private:
    PageId id_;
    page_services_stu services_;
    CPageHost* host_;
};

// Queues `message` for the page `target` of `host`: it runs on the UI thread once
// the current event is done, as a posted window message would. Nothing happens
// when the host has no such page or it is gone by then.
void PostPageMessage(CPageHost* host, int target, int message, QObject* sender);

// Makes the page of that id as a hidden child of `parent` (its host), at its own
// size, working with `services`.
CPage* CreatePage(PageId id, const page_services_stu& services, CPageHost* host, QWidget* parent);

}  // namespace plindar
