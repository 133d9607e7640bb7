// The device list's table model: devices by MAC, their ticks, sort and results.
#include "ui/pages/device_list_model.h"

#include <algorithm>

#include "ui/grid/table_look.h"
#include "ui/translate_window.h"

namespace plindar {

namespace {

// What the status cell says to accessibility, by overall result.
const char* ResultWord(int result) {
    // Returns nullptr for RESULT_NOT_STARTED and any other value, so StatusData then gives the
    // status cell an empty accessible text.
    switch (result) {
        case RESULT_SUCCESS:
            return "Succeeded";
        case RESULT_FAILURE:
            return "Failed";
        case RESULT_UNDER_WAY:
            return "Operating";
        default:
            return nullptr;
    }
}

constexpr char kTickName[] = "Tick";
// The header's tick cell shows no title, only the icon; a screen reader needs a name.
constexpr char kTickAllName[] = "Tick all";
constexpr char kTransferred[] = "Transferred";

}  // namespace

CDeviceListModel::CDeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CDeviceListModel::SetTitles(const QStringList& titles) {
    titles_ = titles;
    // headerData reads titles_ by section, so every column's header is announced as changed; a
    // list shorter than kDeviceGridColumns leaves the remaining titles empty.
    emit headerDataChanged(Qt::Horizontal, 0, kDeviceGridColumns - 1);
}

// Used by StatusData and StatusIcon only when no transfer runs; while percent is 0 or more the
// cell shows a bar instead of an icon.
int CDeviceListModel::IconOfResult(int result) {
    switch (result) {
        case RESULT_SUCCESS:
            return kIconSuccess;
        case RESULT_FAILURE:
            return kIconError;
        case RESULT_UNDER_WAY:
            return kIconOperating;
        default:
            return kIconNone;  // not started, or a value the store should not hold
    }
}

// Numbers follow the order of `rows`, starting at 1, and stay with each device through later
// sorts. Every device starts unticked and present, so both counters restart at zero. The sort
// column is only recorded, not applied.
void CDeviceListModel::Fill(const std::vector<device_row_stu>& rows, int sort_column,
                            bool ascending) {
    beginResetModel();
    devices_.clear();
    devices_.reserve(rows.size());
    int number = 1;
    for (const device_row_stu& row : rows) {
        device entry;
        entry.mac = QString::fromStdString(row.mac);
        entry.mac_key = row.mac;
        entry.number = number++;
        entry.result = row.result;
        entry.percent = row.percent;
        entry.reason = QString::fromStdString(row.reason);
        devices_.push_back(std::move(entry));
    }
    ticked_count_ = 0;
    absent_count_ = 0;
    sort_column_ = sort_column;
    sort_ascending_ = ascending;
    // The MAC lookup must hold the new rows before endResetModel, because views may call data and
    // RowOf as soon as the reset ends.
    RebuildRows();
    endResetModel();
    // Refreshes the sort indicator and the header tick, which now reads "none".
    emit headerDataChanged(Qt::Horizontal, 0, kDeviceGridColumns - 1);
    emit CountsChanged();
}

// Empty input returns early, so no empty insert or header signal is emitted.
void CDeviceListModel::AppendAbsent(const std::vector<device_row_stu>& rows) {
    if (rows.empty()) {
        return;
    }
    // Numbering continues from the highest number, not from the row count. For example, after a
    // fill of 3 devices sorted as 3, 1, 2, two absent devices get 4 and 5.
    int number = 0;
    for (const device& entry : devices_) {
        number = std::max(number, entry.number);
    }
    // Called before devices_ grows, so DeviceCount() is still the old count; with 3 rows and 2 new
    // ones the range is rows 3 to 4.
    beginInsertRows(QModelIndex(), DeviceCount(),
                    DeviceCount() + static_cast<int>(rows.size()) - 1);
    for (const device_row_stu& row : rows) {
        device entry;
        entry.mac = QString::fromStdString(row.mac);
        entry.mac_key = row.mac;
        entry.number = ++number;
        entry.result = row.result;
        entry.percent = row.percent;
        entry.reason = QString::fromStdString(row.reason);
        // Absent rows raise absent_count_ but not PresentCount, so they never count toward "all
        // ticked".
        entry.absent = true;
        devices_.push_back(std::move(entry));
        ++absent_count_;
    }
    RebuildRows();
    endInsertRows();
    emit headerDataChanged(Qt::Horizontal, kColumnTick, kColumnTick);
    emit CountsChanged();
}

bool CDeviceListModel::Absent(int row) const {
    return Valid(row) && devices_[static_cast<size_t>(row)].absent;
}

// row_of_mac_ stores row indices, so it must be rebuilt after every fill, insert or reorder.
// emplace leaves an existing key untouched, which keeps the first row of a repeated MAC.
void CDeviceListModel::RebuildRows() {
    row_of_mac_.clear();
    row_of_mac_.reserve(devices_.size());
    for (size_t i = 0; i < devices_.size(); ++i) {
        // The first row of a MAC wins, as a lookup by text in row order would.
        row_of_mac_.emplace(devices_[i].mac_key, static_cast<int>(i));
    }
}

// Unknown MACs and rows whose result, percent and reason are unchanged are skipped. first and last
// span the changed rows: if rows 2 and 7 change, one dataChanged covers rows 2 to 7 from the
// status column through the reason column, including the unchanged rows between them. Ticks and
// absence are left as they are.
void CDeviceListModel::UpdateDevices(const std::vector<device_row_stu>& rows) {
    int first = -1;
    int last = -1;
    for (const device_row_stu& row : rows) {
        const auto found = row_of_mac_.find(row.mac);
        if (found == row_of_mac_.end()) {
            continue;
        }
        device& entry = devices_[static_cast<size_t>(found->second)];
        const QString reason = QString::fromStdString(row.reason);
        if (entry.result == row.result && entry.percent == row.percent && entry.reason == reason) {
            continue;
        }
        entry.result = row.result;
        entry.percent = row.percent;
        entry.reason = reason;
        first = first < 0 ? found->second : std::min(first, found->second);
        last = std::max(last, found->second);
    }
    // first stays -1 when nothing changed, so no signal is sent.
    if (first >= 0) {
        emit dataChanged(index(first, kColumnStatus), index(last, kColumnReason));
    }
}

void CDeviceListModel::ClearResults() {
    for (device& entry : devices_) {
        // Percent -1 means no bar, and RESULT_NOT_STARTED maps to kIconNone, so the status cell
        // becomes blank.
        entry.result = RESULT_NOT_STARTED;
        entry.percent = -1;
        entry.reason.clear();
    }
    // With no rows, index(-1, ...) would be invalid, so nothing is emitted.
    if (!devices_.empty()) {
        emit dataChanged(index(0, kColumnStatus), index(DeviceCount() - 1, kColumnReason));
    }
}

void CDeviceListModel::Sort(int column, bool ascending) {
    // Any other column returns before the layout signals, leaving the order and sort_column_ as
    // they were.
    if (column != kColumnMac && column != kColumnStatus) {
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index (for example the current row) is remembered by the MAC of its device
    // before the reorder, so it can follow that device afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::string> macs_before;
    macs_before.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before) {
        macs_before.push_back(Valid(index.row()) ? devices_[size_t(index.row())].mac_key
                                                 : std::string());
    }
    // Ties keep the devices' own numbers in order, whichever the direction.
    const auto key_less = [column](const device& a, const device& b) {
        // Results compare as plain ints, so the status order is the order of the RESULT_ values.
        return column == kColumnMac ? a.mac_key < b.mac_key : a.result < b.result;
    };
    // Differing keys are ordered by the direction. Equal keys fall back to ascending number in
    // both directions: sorted descending by status, two failures numbered 5 and 2 come out as 2,
    // then 5.
    std::stable_sort(devices_.begin(), devices_.end(), [&](const device& a, const device& b) {
        if (key_less(a, b) || key_less(b, a)) {
            return ascending ? key_less(a, b) : key_less(b, a);
        }
        return a.number < b.number;
    });
    sort_column_ = column;
    sort_ascending_ = ascending;
    RebuildRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Invalid indexes were recorded with an empty MAC, which is normally absent from the map,
        // so they map to an invalid index. A repeated MAC resolves to its first row.
        const int row = RowOf(macs_before[size_t(i)]);
        after.push_back(row >= 0 ? index(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    // Lets headerData's kTableSortRole move the sort indicator to the new column and direction.
    emit headerDataChanged(Qt::Horizontal, 0, kDeviceGridColumns - 1);
}

bool CDeviceListModel::Ticked(int row) const {
    return Valid(row) && devices_[static_cast<size_t>(row)].ticked;
}

void CDeviceListModel::TicksChanged(int first, int last) {
    // SetAllTicked and SetTickedMacs pass (0, -1) on an empty list; the guard skips that range,
    // but the header and counts are still announced.
    if (first <= last) {
        emit dataChanged(index(first, kColumnTick), index(last, kColumnTick),
                         {Qt::CheckStateRole, kTableIconRole});
    }
    emit headerDataChanged(Qt::Horizontal, kColumnTick, kColumnTick);
    emit CountsChanged();
}

void CDeviceListModel::SetTicked(int row, bool ticked) {
    // Returning on an unchanged or absent row keeps ticked_count_ equal to the number of ticked
    // present devices.
    if (!Valid(row) || devices_[static_cast<size_t>(row)].ticked == ticked ||
        devices_[static_cast<size_t>(row)].absent) {
        return;
    }
    devices_[static_cast<size_t>(row)].ticked = ticked;
    ticked_count_ += ticked ? 1 : -1;
    TicksChanged(row, row);
}

void CDeviceListModel::SetAllTicked(bool ticked) {
    for (device& entry : devices_) {
        // Absent rows stay unticked, so the count of a full tick is PresentCount, not DeviceCount.
        entry.ticked = ticked && !entry.absent;
    }
    ticked_count_ = ticked ? PresentCount() : 0;
    TicksChanged(0, DeviceCount() - 1);
}

// Clears every tick first. The !ticked check counts a MAC listed twice only once.
void CDeviceListModel::SetTickedMacs(const std::vector<std::string>& macs) {
    for (device& entry : devices_) {
        entry.ticked = false;
    }
    ticked_count_ = 0;
    for (const std::string& mac : macs) {
        const int row = RowOf(mac);
        if (row >= 0 && !devices_[static_cast<size_t>(row)].ticked &&
            !devices_[static_cast<size_t>(row)].absent) {
            devices_[static_cast<size_t>(row)].ticked = true;
            ++ticked_count_;
        }
    }
    TicksChanged(0, DeviceCount() - 1);
}

// With no present devices the count is 0, so the result is "none", never "all".
HeaderTick CDeviceListModel::HeaderTickState() const {
    if (ticked_count_ == 0) {
        return kHeaderNone;
    }
    return ticked_count_ == PresentCount() ? kHeaderAll : kHeaderSome;
}

std::vector<std::string> CDeviceListModel::TickedMacs() const {
    std::vector<std::string> macs;
    macs.reserve(static_cast<size_t>(ticked_count_));
    for (const device& entry : devices_) {
        if (entry.ticked) {
            macs.push_back(entry.mac_key);
        }
    }
    return macs;
}

int CDeviceListModel::RowOf(const std::string& mac) const {
    const auto found = row_of_mac_.find(mac);
    return found != row_of_mac_.end() ? found->second : -1;
}

QString CDeviceListModel::Mac(int row) const {
    return Valid(row) ? devices_[static_cast<size_t>(row)].mac : QString();
}

int CDeviceListModel::Number(int row) const {
    return Valid(row) ? devices_[static_cast<size_t>(row)].number : 0;
}

int CDeviceListModel::Result(int row) const {
    return Valid(row) ? devices_[static_cast<size_t>(row)].result : RESULT_NOT_STARTED;
}

int CDeviceListModel::Percent(int row) const {
    return Valid(row) ? devices_[static_cast<size_t>(row)].percent : -1;
}

QString CDeviceListModel::Reason(int row) const {
    return Valid(row) ? devices_[static_cast<size_t>(row)].reason : QString();
}

// A row with a running transfer (percent 0 or more) has no icon, because the bar takes the cell.
int CDeviceListModel::StatusIcon(int row) const {
    return Valid(row) && devices_[static_cast<size_t>(row)].percent < 0
               ? IconOfResult(devices_[static_cast<size_t>(row)].result)
               : kIconNone;
}

int CDeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DeviceCount();
}

int CDeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kDeviceGridColumns;
}

// Percent 40 gives "Transferred: 40%", with the translated word and the percent added after
// translation. The progress role passes percent through, -1 included.
QVariant CDeviceListModel::StatusData(const device& entry, int role) const {
    const bool transferring = entry.percent >= 0;
    const QString progress = transferring
                                 ? TrText(kTransferred) + QStringLiteral(": %1%").arg(entry.percent)
                                 : QString();
    switch (role) {
        case kTableIconRole:
            return transferring ? kIconNone : IconOfResult(entry.result);
        case kTableProgressRole:
            return entry.percent;
        case Qt::ToolTipRole:
            return transferring ? progress : entry.reason;
        case Qt::AccessibleTextRole: {
            if (transferring) {
                return progress;
            }
            const char* word = ResultWord(entry.result);
            return word != nullptr ? TrText(word) : QString();
        }
        case Qt::AccessibleDescriptionRole:
            return entry.reason;
        default:
            return QVariant();
    }
}

QVariant CDeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !Valid(index.row())) {
        return QVariant();
    }
    const device& entry = devices_[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case kColumnTick:
            // Giving no check state and no icon is what leaves an absent row without a tick box;
            // only its MAC remains for screen readers.
            if (entry.absent) {
                // No tick box: the row only says what became of the device.
                return role == Qt::AccessibleDescriptionRole ? QVariant(entry.mac) : QVariant();
            }
            if (role == Qt::CheckStateRole) {
                return entry.ticked ? Qt::Checked : Qt::Unchecked;
            }
            if (role == kTableIconRole) {
                return entry.ticked ? kIconSelect : kIconUnselect;
            }
            if (role == Qt::AccessibleTextRole) {
                return TrText(kTickName);
            }
            if (role == Qt::AccessibleDescriptionRole) {
                return entry.mac;
            }
            return QVariant();
        case kColumnNumber:
            // The device's own number, not the row index, so it stays with the device after a
            // sort.
            return role == Qt::DisplayRole ? QVariant(QString::number(entry.number)) : QVariant();
        case kColumnMac:
            return role == Qt::DisplayRole ? QVariant(entry.mac) : QVariant();
        case kColumnStatus:
            return StatusData(entry, role);
        case kColumnReason:
            return role == Qt::DisplayRole || role == Qt::ToolTipRole ? QVariant(entry.reason)
                                                                      : QVariant();
        default:
            return QVariant();
    }
}

QVariant CDeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kDeviceGridColumns) {
        // Vertical headers and out-of-range sections fall back to the base class.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
        case Qt::DisplayRole:
            return section < titles_.size() ? titles_[section] : QString();
        case Qt::AccessibleTextRole:
            return section == kColumnTick ? QVariant(TrText(kTickAllName)) : QVariant();
        case kTableIconRole:
            if (section != kColumnTick) {
                return QVariant();
            }
            switch (HeaderTickState()) {
                case kHeaderAll:
                    return kIconSelect;
                case kHeaderSome:
                    return kIconPartSelect;
                default:
                    return kIconUnselect;
            }
        case kTableSortRole:
            // Only the sorted column reports an order, as a Qt::SortOrder cast to int; every other
            // column gives none.
            return section == sort_column_
                       ? QVariant(int(sort_ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder))
                       : QVariant();
        default:
            return QVariant();
    }
}

Qt::ItemFlags CDeviceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Must agree with data(): absent rows get no check state, so they are not made checkable
    // either.
    if (index.column() == kColumnTick && !Absent(index.row())) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

}  // namespace plindar
