// CDeviceTableView: the device list's table on Qt's model/view: the device list's
// look, a hover row, hand-cursor columns, a current row moved by the arrows, Space
// and Ctrl+A for ticks, and ticks that can be locked while the list stays
// scrollable. Clicks and tick keys are reported; the page decides what they do.
#pragma once

#include <QTableView>
#include <set>
#include <vector>

#include "ui/grid/table_look.h"

namespace plindar {

class CDeviceTableView : public QTableView {
    Q_OBJECT

public:
    explicit CDeviceTableView(QWidget* parent = nullptr);

    void SetLook(const table_look_stu& look);
    const table_look_stu& Look() const { return look_; }

    // The images cells and header sections draw by index (kTableIconRole). Pure
    // white (255,255,255) pixels become transparent, as the skin's bitmaps expect.
    void SetImageList(std::vector<QPixmap> images);
    const QPixmap* Image(int index) const;

    // The column whose cells are tick boxes: Space ticks the current row's.
    void SetTickColumn(int column) { tick_column_ = column; }
    int TickColumn() const { return tick_column_; }
    // Over the data cells of these columns, and over the header, the pointer
    // becomes the hand cursor.
    void AddHandCursorColumn(int column) { hand_columns_.insert(column); }

    // While locked, clicks, Space and Ctrl+A report nothing, but the list still
    // scrolls, hovers and moves its current row.
    void SetTicksLocked(bool locked) { ticks_locked_ = locked; }
    bool TicksLocked() const { return ticks_locked_; }

    // The data row the pointer last crossed, or -1; leaving the table keeps it.
    int HoverRow() const { return hover_row_; }
    // The row the arrows move, or -1.
    int CurrentRow() const;

    // Geometry in viewport coordinates: a data cell, or a header cell (row -1)
    // in header coordinates.
    QRect CellRect(int row, int column) const;

    void setModel(QAbstractItemModel* model) override;

signals:
    // The left button was released over a cell. Row 0 is the header, data row r
    // of the model is row r + 1.
    void CellClicked(int row, int column);
    // Space on the current row: row as in CellClicked.
    void TickKeyPressed(int row);
    // Ctrl+A.
    void TickAllKeyPressed();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void OnHeaderClicked(int section);
    void OnModelReset();
    void UpdateHover(const QPoint& viewport_point);
    void UpdateRow(int row);

    table_look_stu look_;
    std::vector<QPixmap> images_;
    int tick_column_ = 0;
    std::set<int> hand_columns_;
    bool ticks_locked_ = false;
    int hover_row_ = -1;
};

}  // namespace plindar
