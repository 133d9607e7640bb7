// The roles through which a device table's model tells the view what to draw, and
// the look (fonts, colours, sizes) the view draws it in.
#pragma once

#include <QColor>
#include <QFont>
#include <Qt>

namespace plindar {

// Model roles beyond Qt's own. Ticks travel as Qt::CheckStateRole, so that
// accessibility reports them as checked states.
enum TableRole : int {
    // An index into the view's image list, drawn at the cell's left; kTableNoIcon for
    // none. On a horizontal header section: the header's own icon (the tick-all box).
    kTableIconRole = Qt::UserRole + 1,
    // A percentage drawn as a thin bar in place of the icon; kTableNoProgress for none.
    kTableProgressRole,
    // On a horizontal header section: the Qt::SortOrder the rows are sorted in by
    // that column; no value for a column the rows are not sorted by.
    kTableSortRole,
};

constexpr int kTableNoIcon = -1;
constexpr int kTableNoProgress = -1;
constexpr int kTableFullProgress = 100;

// What the view draws with; the page fills it from the look settings.
struct table_look_stu {
    QFont header_font;
    QFont body_font;
    QColor header_text{Qt::black};
    QColor header_background{240, 240, 240};
    QColor text{Qt::black};
    QColor background{Qt::white};
    QColor line{192, 192, 192};
    int header_height = 38;
    int row_height = 48;
};

// A data row's background, and the one under the pointer.
constexpr QColor kTableRowBkColour(255, 255, 255);
constexpr QColor kTableHoverBkColour(242, 242, 242);
// The ring around the current row while the table has the keyboard focus.
constexpr QColor kTableFocusColour(0, 120, 215);
constexpr int kTableFocusWidth = 2;

}  // namespace plindar
