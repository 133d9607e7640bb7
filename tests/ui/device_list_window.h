// The main window opened on its device list with the store's devices listed, the
// starting point of the tests that drive a whole run through the window.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "ui/grid/grid_ctrl.h"
#include "ui/pages/devices_page.h"

namespace plindar::test {

// Shows `window` on its device list filled from the store; `macs` gets the listed
// MACs in row order. Null, with the failure recorded, when the list does not show
// `count` devices.
inline CDevicesControlDlg* ShowDeviceList(CApplicationDlg& window, size_t count,
                                          std::vector<std::string>* macs) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* list = dynamic_cast<CDevicesControlDlg*>(window.Page(PAGE_DEVICES));
    if (list == nullptr) {
        ADD_FAILURE() << "the window has no device list";
        return nullptr;
    }
    window.ShowPage(PAGE_DEVICES);
    list->RefreshDevices(true, true, kColumnMac, QString());
    CGridCtrl* grid = list->Grid();
    if (grid->GetRowCount() != static_cast<int>(count) + 1) {
        ADD_FAILURE() << "listed " << grid->GetRowCount() - 1 << " devices, not " << count;
        return nullptr;
    }
    macs->clear();
    for (int row = 1; row <= static_cast<int>(count); ++row) {
        macs->push_back(grid->GetItemText(row, kColumnMac).toStdString());
    }
    return list;
}

}  // namespace plindar::test
