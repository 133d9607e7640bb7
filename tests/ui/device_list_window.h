// The main window opened on its device list with the store's devices listed, the
// starting point of the tests that drive a whole run through the window.
#pragma once

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "ui/grid/device_table_view.h"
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
    const CDeviceListModel* model = list->Model();
    if (model->DeviceCount() != static_cast<int>(count)) {
        ADD_FAILURE() << "listed " << model->DeviceCount() << " devices, not " << count;
        return nullptr;
    }
    macs->clear();
    for (int row = 0; row < static_cast<int>(count); ++row) {
        macs->push_back(model->Mac(row).toStdString());
    }
    return list;
}

// Waits for the list to follow the run just started to its end: the page's posted
// message arrives, and the run ends with the actions offered again. Only event
// processing here can take the message up, so the run counted at the start is
// the one before. False when that does not happen within `limit_ms`.
inline bool WaitForListRunToEnd(CDevicesControlDlg* list, int limit_ms) {
    const int before = list->FinishedRuns();
    return QTest::qWaitFor(
        [&] {
            return list->FinishedRuns() > before && list->CustomizeButton()->isEnabled() &&
                   list->AntiTheftButton()->isEnabled() && !list->PollTimer()->isActive();
        },
        limit_ms);
}

// A click where the operator clicks: the middle of the list's cell, row 0 the header
// and row r the list's r-th row, scrolled into view first.
inline void ClickListCell(CDeviceTableView* list, int row, int column) {
    if (row == 0) {
        QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          list->CellRect(-1, column).center());
        return;
    }
    list->scrollTo(list->model()->index(row - 1, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->CellRect(row - 1, column).center());
}

}  // namespace plindar::test
