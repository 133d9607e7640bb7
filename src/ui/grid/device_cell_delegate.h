// CDeviceCellDelegate: draws one cell of the device table as the device list looks:
// the row's background (hover highlight), an image or a progress bar, one line of
// text, and the line under the row.
#pragma once

#include <QStyledItemDelegate>

namespace plindar {

class CDeviceTableView;

class CDeviceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CDeviceCellDelegate(CDeviceTableView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Ticks change through the page, never through a click the delegate sees.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    CDeviceTableView* view_;
};

}  // namespace plindar
