// CDeviceHeaderView: the device table's header row, drawn in the header look: the
// title at the top left, the header icon (tick-all box) and the sort marker.
#pragma once

#include <QHeaderView>

namespace plindar {

class CDeviceTableView;

class CDeviceHeaderView : public QHeaderView {
    Q_OBJECT

public:
    explicit CDeviceHeaderView(CDeviceTableView* view);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

private:
    CDeviceTableView* view_;
};

}  // namespace plindar
