// CDeviceListModel: the devices of the device list as a table model: per device its
// tick, its own number, MAC, status (icon or transfer bar) and the reason of its
// result. Ticks and numbers belong to devices, so sorting carries them along.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/device_result.h"

namespace plindar {

// The list's columns; the MAC and status columns are also its sort columns.
enum DeviceGridColumn {
    kColumnTick = 0,
    kColumnNumber = 1,
    kColumnMac = 2,
    kColumnStatus = 3,
    kColumnReason = 4,
    kDeviceGridColumns = 5,
};

// Icons of the list's image list, by index.
enum DeviceGridIcon {
    kIconUnselect = 0,
    kIconSelect = 1,
    kIconPartSelect = 2,
    kIconSuccess = 3,
    kIconError = 4,
    kIconOperating = 5,
    kIconNone = -1,
};

// The header tick cell: none, all or some devices ticked.
enum HeaderTick {
    kHeaderNone = 0,
    kHeaderAll = 1,
    kHeaderSome = 2,
};

// What a run says about one device: its overall result (OverallResult), how much
// of its transfer is acknowledged (or -1 when none runs) and why it ended as it did.
struct device_row_stu {
    std::string mac;
    int result = RESULT_NOT_STARTED;
    int percent = -1;
    std::string reason;
};

class CDeviceListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit CDeviceListModel(QObject* parent = nullptr);

    // Header titles, already translated, one per column.
    void SetTitles(const QStringList& titles);

    // Replaces every device: numbered 1.. in this order, unticked. The rows are
    // taken as sorted by `sort_column` in that direction.
    void Fill(const std::vector<device_row_stu>& rows, int sort_column, bool ascending);
    // Adds devices the scan did not find, after the others and numbered on from
    // them, so that what is said of them shows beside the devices found. They
    // cannot be ticked: nothing can be sent to a device that is not there.
    void AppendAbsent(const std::vector<device_row_stu>& rows);
    // Results, bars and reasons of the devices named, by MAC; unknown MACs are
    // skipped. One dataChanged covers every row touched.
    void UpdateDevices(const std::vector<device_row_stu>& rows);
    // Every device back to no icon, no bar and no reason.
    void ClearResults();
    // Reorders the devices by MAC or by status (then by number); ticks, numbers and
    // the current row go with their devices.
    void Sort(int column, bool ascending);
    int SortColumn() const { return sort_column_; }
    bool SortAscending() const { return sort_ascending_; }

    // Ticks, by row of the current order.
    bool Ticked(int row) const;
    void SetTicked(int row, bool ticked);
    void SetAllTicked(bool ticked);
    // Ticks exactly these devices (unknown MACs skipped).
    void SetTickedMacs(const std::vector<std::string>& macs);
    int TickedCount() const { return ticked_count_; }
    HeaderTick HeaderTickState() const;
    // The ticked devices' MACs in row order.
    std::vector<std::string> TickedMacs() const;

    // Every row; the devices the scan found (every row but the absent ones).
    int DeviceCount() const { return static_cast<int>(devices_.size()); }
    int PresentCount() const { return DeviceCount() - absent_count_; }
    bool Absent(int row) const;
    // The row of a device, or -1.
    int RowOf(const std::string& mac) const;
    QString Mac(int row) const;
    int Number(int row) const;
    int Result(int row) const;
    int Percent(int row) const;
    QString Reason(int row) const;
    // The status icon of a row (DeviceGridIcon).
    int StatusIcon(int row) const;
    static int IconOfResult(int result);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The number of devices or of ticked devices changed.
    void CountsChanged();

private:
    struct device {
        QString mac;
        std::string mac_key;
        int number = 0;
        int result = RESULT_NOT_STARTED;
        int percent = -1;
        QString reason;
        bool ticked = false;
        bool absent = false;
    };

    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(devices_.size()); }
    QVariant StatusData(const device& entry, int role) const;
    void RebuildRows();
    void TicksChanged(int first, int last);

    std::vector<device> devices_;
    std::unordered_map<std::string, int> row_of_mac_;
    QStringList titles_;
    int ticked_count_ = 0;
    int absent_count_ = 0;
    int sort_column_ = kColumnMac;
    bool sort_ascending_ = true;
};

}  // namespace plindar
