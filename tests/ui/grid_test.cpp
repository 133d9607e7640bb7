// The device table (view, header and cell delegate over the device list's model)
// driven by real pointer and key events: hover row and cursor, click reports,
// scrolling under the header, no editor, locked ticks, the white-masked image list,
// cell and header painting, the sort marker and the focus ring.
#include "ui/grid/device_table_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QWidget>
#include <functional>

#include "ui/pages/device_list_model.h"
#include "ui/ui_test_support.h"

namespace plindar {
namespace {

using test::CountNear;
using test::Render;

// The look handed to the view in SetUp; CellPoint and the pixel boxes below work positions out
// from these values instead of asking the view, so a view that ignores the look puts its rows
// somewhere the tests do not expect.
constexpr int kHeaderHeight = 38;
constexpr int kRowHeight = 48;
// Pixel widths indexed by column, 763 in all (63 + 56 + 196 + 76 + 372), so
// ColumnLeft(kDeviceGridColumns) is the full row width.
constexpr int kWidths[kDeviceGridColumns] = {63, 56, 196, 76, 372};
constexpr int kTableHeight = 380;
const QPoint kTablePos(24, 96);

// Each painted part gets its own colour so that pixel counts with a tolerance of 0 can tell them
// apart; the reason-text scan in the cell test looks for red-dominant pixels because the text
// colour is pure red.
const QColor kHeaderBk(230, 230, 250);
const QColor kHeaderFg(0, 0, 128);
const QColor kLineColour(200, 0, 200);
const QColor kTextColour(255, 0, 0);
const QColor kIconBlue(0, 0, 255);
const QColor kIconGreen(0, 200, 0);

// Sums the widths of the columns before `column`; for example ColumnLeft(2) = 63 + 56 = 119, and
// ColumnLeft(4) = 391.
int ColumnLeft(int column) {
    int left = 0;
    for (int c = 0; c < column; ++c) {
        left += kWidths[c];
    }
    return left;
}

// 24 by 24 to match the icon boxes the tests count as 24 * 24 pixels.
QPixmap SolidPixmap(const QColor& colour) {
    QPixmap pixmap(24, 24);
    pixmap.fill(colour);
    return pixmap;
}

// Seventeen characters plus the terminator; the number becomes the last byte as two hex digits, so
// 10 gives "02:5A:00:00:00:0A" and MACs sort in the same order as their numbers.
std::string MacOf(int number) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "02:5A:00:00:00:%02X", number);
    return mac;
}

class DeviceTableTest : public ::testing::Test {
protected:
    // The model is attached before the tick column, hand-cursor columns and widths are set,
    // because header sections, and so setColumnWidth, only exist once the view has a model.
    void SetUp() override {
        page_.resize(817, 492);
        table_ = new CDeviceTableView(&page_);
        table_look_stu look;
        look.header_background = kHeaderBk;
        look.header_text = kHeaderFg;
        look.line = kLineColour;
        look.text = kTextColour;
        look.header_height = kHeaderHeight;
        look.row_height = kRowHeight;
        table_->SetLook(look);
        // Every icon index the model hands out draws something.
        table_->SetImageList({SolidPixmap(kIconBlue), SolidPixmap(kIconGreen),
                              SolidPixmap(kIconBlue), SolidPixmap(kIconGreen),
                              SolidPixmap(kIconBlue), SolidPixmap(kIconGreen)});
        model_.SetTitles({"", "No.", "MAC Address", "Status", "Reason"});
        table_->setModel(&model_);
        table_->SetTickColumn(kColumnTick);
        table_->AddHandCursorColumn(kColumnTick);
        table_->AddHandCursorColumn(kColumnStatus);
        int width = 0;
        for (int c = 0; c < kDeviceGridColumns; ++c) {
            table_->setColumnWidth(c, kWidths[c]);
            width += kWidths[c];
        }
        // Width is the columns plus the vertical scroll bar plus the frame on both sides, so all
        // five columns fit beside the bar and no horizontal bar is needed, which the scrolling
        // test checks.
        const int bar = table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        table_->setGeometry(
            QRect(kTablePos, QSize(width + bar + 2 * table_->frameWidth(), kTableHeight)));
        // A fatal failure here stops gtest from running the test body on a page that never became
        // active.
        ASSERT_TRUE(test::ShowActive(&page_));
    }

    // Device i gets MacOf(i), so after filling, model row r holds device r + 1; processEvents lets
    // the view finish the layout and repaint that the refill queues before the test measures
    // anything.
    void Fill(int rows) {
        std::vector<device_row_stu> devices;
        for (int i = 1; i <= rows; ++i) {
            devices.push_back({MacOf(i), RESULT_NOT_STARTED, -1, ""});
        }
        model_.Fill(devices, kColumnMac, true);
        QCoreApplication::processEvents();
    }

    // The middle of a data cell (row of the model) in viewport coordinates, from
    // the layout rather than from the view's own geometry.
    static QPoint CellPoint(int row, int column, int scrolled = 0) {
        // For row 3 of column 4 this gives (391 + 186, 144 + 24) = (577, 168); with 240 pixels
        // scrolled, row 6 lands at y = 312 - 240 = 72.
        return {ColumnLeft(column) + kWidths[column] / 2,
                row * kRowHeight + kRowHeight / 2 - scrolled};
    }

    QWidget page_;
    CDeviceTableView* table_ = nullptr;
    CDeviceListModel model_;
};

// The hand cursor appears only over the tick and status columns registered in SetUp, and the hover
// row changes only when the pointer is over a data row.
TEST_F(DeviceTableTest, HoverHighlightFollowsDataRowsStaysOutsideAndIsPainted) {
    Fill(5);
    EXPECT_EQ(table_->HoverRow(), -1);
    QWidget* viewport = table_->viewport();
    const struct {
        QPoint at;
        int hover;
        Qt::CursorShape cursor;
    } steps[] = {
        {CellPoint(0, kColumnNumber), 0, Qt::ArrowCursor},
        {CellPoint(0, kColumnStatus), 0, Qt::PointingHandCursor},
        {CellPoint(1, kColumnTick), 1, Qt::PointingHandCursor},
        {CellPoint(3, kColumnMac), 3, Qt::ArrowCursor},
        {CellPoint(3, kColumnReason), 3, Qt::ArrowCursor},
        // Below the last row: no cell, no hand, and the highlight stays.
        {CellPoint(7, kColumnStatus), 3, Qt::ArrowCursor},
    };
    for (const auto& step : steps) {
        QTest::mouseMove(viewport, step.at);
        EXPECT_EQ(table_->HoverRow(), step.hover) << step.at.x() << "," << step.at.y();
        EXPECT_EQ(viewport->cursor().shape(), step.cursor) << step.at.x() << "," << step.at.y();
    }
    // The header keeps the pointing hand over all of its width, not just over the registered
    // columns.
    EXPECT_EQ(table_->horizontalHeader()->cursor().shape(), Qt::PointingHandCursor);

    const QImage image = Render(viewport);
    // A blank stretch of the reason column: the hovered row and its neighbour.
    const QRect hovered(ColumnLeft(kColumnReason) + 200, 3 * kRowHeight + 4, 100, 20);
    const QRect other(ColumnLeft(kColumnReason) + 200, 2 * kRowHeight + 4, 100, 20);
    // With tolerance 0, all 2000 pixels must be exactly the hover colour in row 3 and exactly the
    // plain row colour in row 2.
    EXPECT_EQ(CountNear(image, hovered, kTableHoverBkColour, 0), 100 * 20);
    EXPECT_EQ(CountNear(image, other, kTableRowBkColour, 0), 100 * 20);
}

// Header clicks are reported as row 0, so data rows are reported one higher than their model row:
// a click on model row 1 reports 2.
TEST_F(DeviceTableTest, ReleaseOverACellReportsItWithTheHeaderAsRowZero) {
    Fill(3);
    QSignalSpy clicks(table_, &CDeviceTableView::CellClicked);
    QWidget* header = table_->horizontalHeader()->viewport();
    const QPoint header_mac(ColumnLeft(kColumnMac) + 20, kHeaderHeight / 2);
    const struct {
        QWidget* target;
        QPoint at;
        Qt::MouseButton button;
        // The point (10, 10) on the header lies inside the 63-pixel tick column.
        int row;  // -1: no report
        int column;
    } cases[] = {
        {header, header_mac, Qt::LeftButton, 0, kColumnMac},
        {header, QPoint(10, 10), Qt::LeftButton, 0, kColumnTick},
        {table_->viewport(), CellPoint(1, kColumnTick), Qt::LeftButton, 2, kColumnTick},
        {table_->viewport(), CellPoint(2, kColumnStatus), Qt::LeftButton, 3, kColumnStatus},
        {table_->viewport(), CellPoint(0, kColumnMac), Qt::RightButton, -1, -1},
        {table_->viewport(), CellPoint(5, kColumnMac), Qt::LeftButton, -1, -1},
    };
    for (const auto& c : cases) {
        clicks.clear();
        QTest::mouseClick(c.target, c.button, Qt::NoModifier, c.at);
        // A right-button click and a click below the last of three rows (model row 5) must both
        // stay silent.
        if (c.row < 0) {
            EXPECT_EQ(clicks.count(), 0) << c.at.x() << "," << c.at.y();
        } else {
            ASSERT_EQ(clicks.count(), 1) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(clicks[0][0].toInt(), c.row);
            EXPECT_EQ(clicks[0][1].toInt(), c.column);
        }
    }

    // Locked: clicks, Space and Ctrl+A report nothing.
    table_->SetTicksLocked(true);
    QSignalSpy space(table_, &CDeviceTableView::TickKeyPressed);
    QSignalSpy all(table_, &CDeviceTableView::TickAllKeyPressed);
    clicks.clear();
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header_mac);
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier,
                      CellPoint(1, kColumnTick));
    // The keys below go straight to the table, which is given the focus so they are handled as
    // they would be from a user.
    table_->setFocus();
    QTest::keyClick(table_, Qt::Key_Space);
    QTest::keyClick(table_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(space.count(), 0);
    EXPECT_EQ(all.count(), 0);
    // Unlocking restores the key reports without any further click; the Space report carries the
    // current row in the same one-based numbering as CellClicked.
    table_->SetTicksLocked(false);
    QTest::keyClick(table_, Qt::Key_Space);
    QTest::keyClick(table_, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(space.count(), 1);
    EXPECT_EQ(space[0][0].toInt(), table_->CurrentRow() + 1);
    EXPECT_EQ(all.count(), 1);
}

TEST_F(DeviceTableTest, RowsScrollUnderTheHeaderAndClicksReportScrolledRows) {
    constexpr int kRows = 20;
    Fill(kRows);
    QScrollBar* bar = table_->verticalScrollBar();
    EXPECT_FALSE(table_->horizontalScrollBar()->isVisible());
    // The maximum is the 960 pixels of content less the viewport height, so the view scrolls by
    // pixel and not by whole rows.
    EXPECT_EQ(bar->maximum(), kRows * kRowHeight - table_->viewport()->height());
    QSignalSpy clicks(table_, &CDeviceTableView::CellClicked);
    const struct {
        int scroll;
        int row;
        int column;
    } cases[] = {
        {0, 3, kColumnMac},
        {5 * kRowHeight, 6, kColumnTick},
        {5 * kRowHeight + kRowHeight / 2, 10, kColumnStatus},
        {bar->maximum(), kRows - 1, kColumnNumber},
    };
    for (const auto& c : cases) {
        bar->setValue(c.scroll);
        // Fails if the bar clamps the requested value, which would make the computed click point
        // hit a different row.
        ASSERT_EQ(bar->value(), c.scroll);
        clicks.clear();
        const QPoint at = CellPoint(c.row, c.column, c.scroll);
        // The move comes first so the hover row follows the pointer before the click, as with a
        // real user.
        QTest::mouseMove(table_->viewport(), at);
        QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(clicks.count(), 1) << c.scroll;
        EXPECT_EQ(clicks[0][0].toInt(), c.row + 1) << c.scroll;
        EXPECT_EQ(clicks[0][1].toInt(), c.column) << c.scroll;
        EXPECT_EQ(table_->HoverRow(), c.row) << c.scroll;
    }
    // Scrolled to the end: the header still shows its own colour at the top.
    const QImage header = Render(table_->horizontalHeader());
    // x 541 to 600 and y 2 to 33: a blank stretch of the header's reason section away from its
    // borders and its text.
    const QRect area(ColumnLeft(kColumnReason) + 150, 2, 60, kHeaderHeight - 6);
    EXPECT_EQ(CountNear(header, area, kHeaderBk, 0), area.width() * area.height());
}

TEST_F(DeviceTableTest, DoubleClicksAndKeysOpenNoEditor) {
    Fill(3);
    // The first click gives the table the focus, so the key gestures below reach it just as they
    // would for a user.
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(1, kColumnMac));
    ASSERT_TRUE(table_->hasFocus());
    const std::function<void()> gestures[] = {
        [&] {
            QTest::mouseDClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier,
                               CellPoint(1, kColumnMac));
        },
        [&] {
            QTest::mouseDClick(table_->viewport(), Qt::LeftButton, Qt::NoModifier,
                               CellPoint(2, kColumnReason));
        },
        [&] { QTest::keyClick(table_, Qt::Key_F2); },
        [&] { QTest::keyClick(table_, Qt::Key_Return); },
        [&] { QTest::keyClicks(table_, "typed"); },
    };
    for (const auto& gesture : gestures) {
        gesture();
        // Each gesture in turn must leave the table with no line-edit child, which is the editor
        // an item view would open.
        EXPECT_TRUE(table_->findChildren<QLineEdit*>().isEmpty());
    }
    // Row 1 still holds device 2's MAC, so neither the typed text nor any of the other gestures
    // changed the data.
    EXPECT_EQ(model_.Mac(1).toStdString(), MacOf(2));
}

TEST_F(DeviceTableTest, ImagesLoseExactlyTheirPureWhite) {
    QPixmap icon(24, 24);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        // Pure white on the left 8 columns, near-white (one step off in red) on the next 4, blue
        // on the last 12.
        painter.fillRect(0, 0, 8, 24, QColor(255, 255, 255));
        painter.fillRect(8, 0, 4, 24, QColor(254, 255, 255));
        painter.fillRect(12, 0, 12, 24, kIconBlue);
    }
    // Index 0 is what an unticked tick cell draws.
    table_->SetImageList({icon});
    Fill(1);
    const QImage image = Render(table_->viewport());
    const int left = 4;
    // (48 - 24) / 2 = 12: the image is centred in the row, 4 pixels in from the cell's left edge.
    const int top = (kRowHeight - 24) / 2;
    // Behind the image: the row's own background.
    EXPECT_EQ(CountNear(image, QRect(left, top, 8, 24), kTableRowBkColour, 0), 8 * 24);
    EXPECT_EQ(CountNear(image, QRect(left + 8, top, 4, 24), QColor(254, 255, 255), 0), 4 * 24);
    EXPECT_EQ(CountNear(image, QRect(left + 12, top, 12, 24), kIconBlue, 0), 12 * 24);
}

TEST_F(DeviceTableTest, CellsDrawTheirIconOrBarAndOneLineOfTextAboveALineUnderTheRow) {
    // Row 0 fails with a two-line reason; row 1 is under way at 50.
    Fill(2);
    model_.UpdateDevices({{MacOf(1), RESULT_FAILURE, -1,
                           "Lockcode mismatch\nwith a second line that goes on and on past the "
                           "width of the reason column"},
                          {MacOf(2), RESULT_UNDER_WAY, 50, ""}});
    const QImage image = Render(table_->viewport());
    // Row 0: the error icon (index 4, blue) at the status cell's left.
    const QRect icon(ColumnLeft(kColumnStatus) + 4, 12, 24, 24);
    EXPECT_EQ(CountNear(image, icon, kIconBlue, 0), 24 * 24);
    // Row 1: half a bar instead of the icon.
    const int bar_top = kRowHeight + (kRowHeight - 6) / 2;
    // Row 1's bar sits at 48 + 21 = 69, and its 68 pixels are the status cell's 76 less 4 on each
    // side.
    const QRect bar(ColumnLeft(kColumnStatus) + 4, bar_top, 68, 6);
    EXPECT_GT(CountNear(image, bar, QColor(0, 120, 215), 0), 0);
    // Four rows of the icon's box, from y = 60, above the bar's top at 69, must show no green, so
    // the bar replaces the icon rather than being drawn over it.
    EXPECT_EQ(CountNear(image, QRect(ColumnLeft(kColumnStatus) + 4, kRowHeight + 12, 24, 4),
                        kIconGreen, 0),
              0);

    // The reason: one line, vertically centred, kept inside its cell.
    const QRect cell(ColumnLeft(kColumnReason), 0, kWidths[kColumnReason], kRowHeight - 1);
    // Finds the bounding box of the red text pixels in row 0's reason cell.
    int min_y = INT_MAX, max_y = -1, max_x = -1;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) {
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
                max_x = std::max(max_x, x);
            }
        }
    }
    ASSERT_GE(max_y, 0) << "no reason text drawn";
    // Less than half a row high means only one line is drawn; the centre must be within 4 pixels
    // of 24, and the rightmost pixel must stay 2 pixels short of the cell's right edge.
    EXPECT_LT(max_y - min_y, kRowHeight / 2);
    EXPECT_LE(std::abs((min_y + max_y) / 2 - kRowHeight / 2), 4);
    EXPECT_LT(max_x, cell.right() - 2);

    // Lines along each row's bottom (row 1's: row 0 is current, in its ring), none
    // between the columns.
    const int width = ColumnLeft(kDeviceGridColumns);
    // All 763 pixels of y = 95, the bottom line of row 1, must be the line colour.
    EXPECT_EQ(CountNear(image, QRect(0, 2 * kRowHeight - 1, width, 1), kLineColour, 0), width);
    // The column at x = 118, the boundary between the number and MAC columns, must have no line
    // pixels between y 2 and 45.
    EXPECT_EQ(
        CountNear(image, QRect(ColumnLeft(kColumnMac) - 1, 2, 1, kRowHeight - 4), kLineColour, 0),
        0);
}

TEST_F(DeviceTableTest, TheHeaderShowsTheTickAllStateAndPointsTheWayOfTheSort) {
    Fill(3);
    QHeaderView* header = table_->horizontalHeader();
    // The sort marker's top and bottom lines tell an upward triangle from a downward.
    const auto marker_lines = [&](int column) {
        const QImage image = Render(header);
        // For column 2: 119 + 196 - 1 - 8 = 306, so the box spans x 298 to 306 and y 15 to 23.
        const int right = ColumnLeft(column) + kWidths[column] - 1 - 8;
        const QRect box(right - 8, kHeaderHeight / 2 - 4, 9, 9);
        int top = -1, bottom = -1;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const int n = CountNear(image, QRect(box.left(), y, box.width(), 1), kHeaderFg, 0);
            if (n > 0 && top < 0) {
                top = n;
            }
            if (n > 0) {
                bottom = n;
            }
        }
        return std::make_pair(top, bottom);
    };
    for (const auto& [column, ascending] :
         {std::pair{kColumnMac, true}, std::pair{kColumnMac, false}, std::pair{kColumnStatus, true},
          std::pair{kColumnStatus, false}}) {
        model_.Sort(column, ascending);
        const auto [top, bottom] = marker_lines(column);
        ASSERT_GT(top, 0) << column;
        // An upward triangle is narrow at the top and wide at the bottom, so for an ascending sort
        // the top count is smaller than the bottom one.
        if (ascending) {
            EXPECT_LT(top, bottom) << column;
        } else {
            EXPECT_GT(top, bottom) << column;
        }
        const int other = column == kColumnMac ? kColumnStatus : kColumnMac;
        // Only the sorted column shows a marker; the other column's box has no text-coloured
        // pixels at all.
        EXPECT_EQ(marker_lines(other).first, -1) << other;
    }

    // The tick-all box: unticked (blue), all (green), some (blue again).
    const QRect box(4, (kHeaderHeight - 24) / 2, 24, 24);
    const struct {
        std::vector<int> ticked;
        HeaderTick state;
        QColor drawn;
    } cases[] = {
        {{}, kHeaderNone, kIconBlue},
        {{0, 1, 2}, kHeaderAll, kIconGreen},
        {{1}, kHeaderSome, kIconBlue},
    };
    for (const auto& c : cases) {
        // Every case starts from all rows unticked so the ticks from the previous case do not
        // carry over.
        model_.SetAllTicked(false);
        for (int row : c.ticked) {
            model_.SetTicked(row, true);
        }
        EXPECT_EQ(model_.HeaderTickState(), c.state);
        EXPECT_EQ(CountNear(Render(header), box, c.drawn, 0), 24 * 24) << c.state;
    }
}

TEST_F(DeviceTableTest, TheCurrentRowHasAVisibleRingWhileTheTableHasTheFocus) {
    Fill(4);
    // Another widget takes the focus first, so the table's setFocus below is a real focus change
    // with the tab reason.
    auto* other = new QLineEdit(&page_);
    other->show();
    other->setFocus();
    ASSERT_FALSE(table_->hasFocus());
    table_->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table_->hasFocus());
    // Tabbed into, the table starts at its first row.
    EXPECT_EQ(table_->CurrentRow(), 0);
    QTest::keyClick(table_, Qt::Key_Down);
    QTest::keyClick(table_, Qt::Key_Down);
    ASSERT_EQ(table_->CurrentRow(), 2);
    const auto ring_pixels = [&](int row) {
        const QImage image = Render(table_->viewport());
        // Along the row's top edge, across the reason column's blank stretch.
        const QRect edge(ColumnLeft(kColumnReason) + 150, row * kRowHeight, 100, kTableFocusWidth);
        return CountNear(image, edge, kTableFocusColour, 0);
    };
    EXPECT_EQ(ring_pixels(2), 100 * kTableFocusWidth);
    // Row 1's top edge, at y = 48, must show none of the ring colour: the ring marks only the
    // current row.
    EXPECT_EQ(ring_pixels(1), 0);
    // Without the focus no ring.
    other->setFocus();
    ASSERT_FALSE(table_->hasFocus());
    EXPECT_EQ(ring_pixels(2), 0);
    // A refill forgets the current row; a focused list shows its first one then.
    table_->setFocus(Qt::OtherFocusReason);
    // Refilling while the table has the focus must set the current row back to 0 and move the ring
    // there.
    Fill(4);
    EXPECT_EQ(table_->CurrentRow(), 0);
    EXPECT_EQ(ring_pixels(0), 100 * kTableFocusWidth);
}

}  // namespace
}  // namespace plindar
