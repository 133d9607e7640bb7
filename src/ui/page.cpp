// Pages of the main window and the one place that decides which class each is.
#include "ui/page.h"

#include <utility>

#include "ui/antitheft/antitheft_page.h"
#include "ui/customize/customize_page.h"
#include "ui/pages/adapter_page.h"
#include "ui/pages/devices_page.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

// What a screen reader says for each page: the pages are frameless children with
// no title of their own, so without this they would be announced as unnamed.
struct PageName {
    PageId id;
    const char* english;
};
constexpr PageName kPageNames[] = {
    {PAGE_ADAPTER, "Adapter selection"},
    {PAGE_DEVICES, "Device list"},
    {PAGE_CUSTOMIZE, "Customization"},
    {PAGE_ANTITHEFT, "Anti-theft protection"},
};

}  // namespace

CPage::CPage(PageId id, QSize size, page_services_stu services, CPageHost* host, QWidget* parent)
    : CTDialog(parent, DialogKind::kChildPage),
      id_(id),
      services_(std::move(services)),
      host_(host) {
    setFixedSize(size);
    setObjectName(QStringLiteral("page%1").arg(static_cast<int>(id)));
    for (const PageName& name : kPageNames) {
        if (name.id == id) {
            setAccessibleName(TrText(name.english));
        }
    }
    hide();
}

void PostPageMessage(CPageHost* host, int target, int message, QObject* sender) {
    CPage* page = host != nullptr ? host->Page(target) : nullptr;
    if (page == nullptr) {
        return;
    }
    QPointer<CPage> receiver = page;
    QPointer<QObject> from = sender;
    QMetaObject::invokeMethod(
        page,
        [receiver, from, message] {
            if (receiver != nullptr) {
                receiver->OnPageMessage(message, from.data());
            }
        },
        Qt::QueuedConnection);
}

CPage* CreatePage(PageId id, const page_services_stu& services, CPageHost* host, QWidget* parent) {
    switch (id) {
        case PAGE_ADAPTER:
            return new CSelectAdapterDlg(services, host, parent);
        case PAGE_DEVICES:
            return new CDevicesControlDlg(services, host, parent);
        case PAGE_ANTITHEFT:
            return new CAntiTheftProtectionDlg(services, host, parent);
        case PAGE_CUSTOMIZE:
            return new CDeviceCustomizationDlg(services, host, parent);
    }
    return nullptr;
}

}  // namespace plindar
