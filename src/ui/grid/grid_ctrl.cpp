// The grid's cell store, geometry, painting, hover highlight, clicks and in-place
// editor.
#include "ui/grid/grid_ctrl.h"

#include <QAccessible>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "ui/grid/grid_accessible.h"

namespace plindar {

namespace {

// Fixed rows nobody has coloured look like a header, data rows like paper.
constexpr QColor kFixedBkColour(240, 240, 240);
// Used for text and the sort marker whenever a cell has no valid foreground colour.
constexpr QColor kDefaultTextColour(0, 0, 0);

// Space between a cell's edge, its image and its text.
constexpr int kCellMargin = 4;

// The sort direction triangle: its width at the base, its height, and its gap to
// the right edge of the header cell.
constexpr int kSortMarkerWidth = 9;
constexpr int kSortMarkerHeight = 5;
constexpr int kSortMarkerGap = 8;
// A cell's progress bar: thin, and no wider than a status column needs.
constexpr int kProgressBarHeight = 6;
// The track is as wide as the content, up to this many pixels. A wide column still shows a short
// bar at its left.
constexpr int kProgressBarMaxWidth = 96;
constexpr QColor kProgressTrackColour(222, 222, 222);
constexpr QColor kProgressFillColour(0, 120, 215);

// Only the RGB bits are compared, so a white pixel goes fully transparent whatever its alpha was.
constexpr QRgb kTransparentKey = 0x00FFFFFF;
constexpr QRgb kRgbMask = 0x00FFFFFF;

// The image with every pure white pixel transparent. Done on the image rather than
// with a colour mask so that exactly 255,255,255 goes, and nothing near it.
QPixmap MaskWhite(const QPixmap& pixmap) {
    // A null pixmap is kept as is, so it still holds its slot and later indices keep pointing at
    // the same images.
    if (pixmap.isNull()) {
        return pixmap;
    }
    // Converting to ARGB32 makes each scan line an array of 32-bit QRgb values, which the cast and
    // the per-pixel loop rely on.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & kRgbMask) == kTransparentKey) {
                line[x] = 0;
            }
        }
    }
    return QPixmap::fromImage(image);
}

// Maps a cell's GridTextFormat bits to Qt alignment flags. Centre takes priority over Right, and
// VCentre over Bottom. Without kGridTextSingleLine the vertical bits are ignored and the text sits
// at the top. For example, 0x26 (right, vcentre, single line) gives AlignRight, TextSingleLine and
// AlignVCenter, while 0x06 gives only AlignRight and AlignTop.
int QtAlignment(unsigned format) {
    int flags = Qt::AlignLeft;
    if ((format & kGridTextCentre) != 0) {
        flags = Qt::AlignHCenter;
    } else if ((format & kGridTextRight) != 0) {
        flags = Qt::AlignRight;
    }
    if ((format & kGridTextSingleLine) == 0) {
        return flags | Qt::AlignTop;
    }
    flags |= Qt::TextSingleLine;
    if ((format & kGridTextVCentre) != 0) {
        return flags | Qt::AlignVCenter;
    }
    if ((format & kGridTextBottom) != 0) {
        return flags | Qt::AlignBottom;
    }
    return flags | Qt::AlignTop;
}

}  // namespace

// The accessibility factory is installed before any accessibility query can reach this widget.
CGridCtrl::CGridCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallGridAccessibleFactory();
    // The columns' widths are the grid's width; a frame would steal from them.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking on the viewport delivers mouseMoveEvent without a button held, and that is what
    // drives the hover row and the cursor.
    viewport()->setMouseTracking(true);
    // Every pixel is painted by paintEvent; letting Qt clear first only costs time.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Registered cell interfaces refer to this grid by position, so they are deleted together with it.
CGridCtrl::~CGridCtrl() {
    ForgetAccessibleCells();
}

// ---- shape ----

bool CGridCtrl::SetRowCount(int rows) {
    // Fewer rows than the fixed rows are refused. Shrinking goes through DeleteRow one row at a
    // time, so hover, focus cell and accessible cells are adjusted for each. Growing appends rows
    // of the default height, with one cell per column. Asking for the current count only discards
    // an open editor.
    if (rows < fixed_rows_) {
        return false;
    }
    // The edited cell may be about to vanish, so its text is dropped rather than written back.
    CloseEditor(EditorEnd::kDiscard);
    while (GetRowCount() > rows) {
        DeleteRow(GetRowCount() - 1);
    }
    if (GetRowCount() < rows) {
        rows_.reserve(static_cast<size_t>(rows));
        while (GetRowCount() < rows) {
            Row row;
            row.height = default_row_height_;
            row.cells.assign(column_widths_.size(), MakeCell());
            total_height_ += row.height;
            rows_.push_back(std::move(row));
        }
        ShapeChanged();
    }
    return true;
}

// Missing rows are created first so that every fixed row exists. A hover row that becomes fixed is
// cleared, because fixed rows never take part in hover.
bool CGridCtrl::SetFixedRowCount(int rows) {
    if (rows < 0) {
        return false;
    }
    if (GetRowCount() < rows) {
        SetRowCount(rows);
    }
    fixed_rows_ = rows;
    if (hover_row_ >= 0 && hover_row_ < fixed_rows_) {
        hover_row_ = -1;
    }
    ShapeChanged();
    return true;
}

// New columns get kGridDefaultColumnWidth and a fresh cell in every row. A sort column that no
// longer exists is cleared, so no marker is drawn for it.
bool CGridCtrl::SetColumnCount(int columns) {
    if (columns < 0) {
        return false;
    }
    CloseEditor(EditorEnd::kDiscard);
    column_widths_.resize(static_cast<size_t>(columns), kGridDefaultColumnWidth);
    for (Row& row : rows_) {
        row.cells.resize(static_cast<size_t>(columns), MakeCell());
    }
    if (sort_column_ >= columns) {
        sort_column_ = -1;
    }
    ShapeChanged();
    return true;
}

// A width of 0 is allowed. Such a column is never painted visibly, and CellAt never reports it,
// since subtracting 0 cannot bring x below zero.
bool CGridCtrl::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount() || width < 0) {
        return false;
    }
    column_widths_[static_cast<size_t>(column)] = width;
    ShapeChanged();
    return true;
}

int CGridCtrl::GetColumnWidth(int column) const {
    if (column < 0 || column >= GetColumnCount()) {
        return 0;
    }
    return column_widths_[static_cast<size_t>(column)];
}

// total_height_ stays the sum of all row heights by adding only the difference: changing a row
// from 20 to 32 adds 12.
bool CGridCtrl::SetRowHeight(int row, int height) {
    if (row < 0 || row >= GetRowCount() || height < 0) {
        return false;
    }
    Row& r = rows_[static_cast<size_t>(row)];
    total_height_ += height - r.height;
    r.height = height;
    row_tops_dirty_ = true;
    ShapeChanged();
    return true;
}

int CGridCtrl::GetRowHeight(int row) const {
    if (row < 0 || row >= GetRowCount()) {
        return 0;
    }
    return rows_[static_cast<size_t>(row)].height;
}

// Only rows created afterwards use this height. A negative height becomes 0.
void CGridCtrl::SetDefaultRowHeight(int height) {
    default_row_height_ = std::max(0, height);
}

// ---- rows ----

int CGridCtrl::InsertRow(const QString& first_text, int before) {
    // -1 appends. A row cannot be inserted among the fixed rows, nor past the end. The hover index
    // moves down with its row, and the focus cell and accessible cells are dropped because
    // positions have shifted.
    if (before == -1) {
        before = GetRowCount();
    }
    if (before < fixed_rows_ || before > GetRowCount()) {
        return -1;
    }
    CloseEditor(EditorEnd::kDiscard);
    Row row;
    row.height = default_row_height_;
    row.cells.assign(column_widths_.size(), MakeCell());
    if (!row.cells.empty()) {
        row.cells.front().text = first_text;
    }
    total_height_ += row.height;
    rows_.insert(rows_.begin() + before, std::move(row));
    if (hover_row_ >= before) {
        ++hover_row_;
    }
    focus_cell_ = GridCellRef();
    ForgetAccessibleCells();
    ShapeChanged();
    return before;
}

// Fixed rows can be deleted too, which reduces the fixed count. The hover index is cleared if its
// row goes, and moves up if its row was below the deleted one.
bool CGridCtrl::DeleteRow(int row) {
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    CloseEditor(EditorEnd::kDiscard);
    total_height_ -= rows_[static_cast<size_t>(row)].height;
    rows_.erase(rows_.begin() + row);
    if (row < fixed_rows_) {
        --fixed_rows_;
    }
    if (hover_row_ == row) {
        hover_row_ = -1;
    } else if (hover_row_ > row) {
        --hover_row_;
    }
    focus_cell_ = GridCellRef();
    ForgetAccessibleCells();
    ShapeChanged();
    return true;
}

// The heights of the removed rows are subtracted before the resize drops them, so total_height_
// then equals the fixed rows' height.
void CGridCtrl::DeleteNonFixedRows() {
    CloseEditor(EditorEnd::kDiscard);
    for (size_t r = static_cast<size_t>(fixed_rows_); r < rows_.size(); ++r) {
        total_height_ -= rows_[r].height;
    }
    rows_.resize(static_cast<size_t>(fixed_rows_));
    hover_row_ = -1;
    focus_cell_ = GridCellRef();
    ForgetAccessibleCells();
    ShapeChanged();
}

// ---- cells ----

bool CGridCtrl::IsValid(int row, int column) const {
    return row >= 0 && row < GetRowCount() && column >= 0 && column < GetColumnCount();
}

// Null for a position outside the grid. The pointer refers into the row vectors, so it is only
// usable until rows are next inserted or removed.
const CGridCell* CGridCtrl::GetCell(int row, int column) const {
    if (!IsValid(row, column)) {
        return nullptr;
    }
    return &rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

// The cast is sound here: this is a non-const member, and the cell belongs to a non-const grid.
CGridCell* CGridCtrl::MutableCell(int row, int column) {
    return const_cast<CGridCell*>(GetCell(row, column));
}

// A new cell copies the widget's font at creation time. A later setFont on the grid does not reach
// existing cells.
CGridCell CGridCtrl::MakeCell() const {
    CGridCell cell;
    cell.font = font();
    return cell;
}

// One setter for every repainting cell field, through a pointer to member. It returns false for a
// position outside the grid, and true otherwise, whether or not the value changed.
template <typename T>
bool CGridCtrl::SetCellValue(int row, int column, T CGridCell::*member, const T& value) {
    CGridCell* cell = MutableCell(row, column);
    if (cell == nullptr) {
        return false;
    }
    // Unchanged values cost no repaint: pollers set the same icon again and again.
    if (!(cell->*member == value)) {
        cell->*member = value;
        RepaintRect(CellRect(row, column));
    }
    return true;
}

bool CGridCtrl::SetItemText(int row, int column, const QString& text) {
    return SetCellValue(row, column, &CGridCell::text, text);
}

bool CGridCtrl::SetItemFormat(int row, int column, unsigned format) {
    return SetCellValue(row, column, &CGridCell::format, format);
}

bool CGridCtrl::SetItemFont(int row, int column, const QFont& font) {
    return SetCellValue(row, column, &CGridCell::font, font);
}

bool CGridCtrl::SetItemFgColour(int row, int column, const QColor& colour) {
    return SetCellValue(row, column, &CGridCell::fg_colour, colour);
}

bool CGridCtrl::SetItemBkColour(int row, int column, const QColor& colour) {
    return SetCellValue(row, column, &CGridCell::bk_colour, colour);
}

// Any negative index is stored as kGridNoImage, so setting -5 where -1 is stored counts as no
// change and causes no repaint.
bool CGridCtrl::SetItemImage(int row, int column, int image) {
    return SetCellValue(row, column, &CGridCell::image, image < 0 ? kGridNoImage : image);
}

// Negative values clear the bar, and values over 100 are capped: 150 is stored as 100.
bool CGridCtrl::SetItemProgress(int row, int column, int percent) {
    return SetCellValue(row, column, &CGridCell::progress,
                        percent < 0 ? kGridNoProgress : std::min(percent, kGridFullProgress));
}

int CGridCtrl::GetItemProgress(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->progress : kGridNoProgress;
}

bool CGridCtrl::SetItemToolTip(int row, int column, const QString& text) {
    CGridCell* cell = MutableCell(row, column);
    if (cell == nullptr) {
        return false;
    }
    // Nothing to repaint: a tooltip is not drawn in the cell.
    cell->tooltip = text;
    return true;
}

QString CGridCtrl::GetItemToolTip(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->tooltip : QString();
}

QString CGridCtrl::GetItemText(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->text : QString();
}

unsigned CGridCtrl::GetItemFormat(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->format : kGridTextLeft;
}

QFont CGridCtrl::GetItemFont(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->font : QFont();
}

QColor CGridCtrl::GetItemFgColour(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->fg_colour : QColor();
}

QColor CGridCtrl::GetItemBkColour(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->bk_colour : QColor();
}

int CGridCtrl::GetItemImage(int row, int column) const {
    const CGridCell* cell = GetCell(row, column);
    return cell != nullptr ? cell->image : kGridNoImage;
}

// An exact text match in one column, searched downward from from_row, but never among the fixed
// rows. A column out of range or no match gives -1.
int CGridCtrl::FindRow(int column, const QString& text, int from_row) const {
    if (column < 0 || column >= GetColumnCount()) {
        return -1;
    }
    for (int r = std::max(from_row, fixed_rows_); r < GetRowCount(); ++r) {
        if (rows_[static_cast<size_t>(r)].cells[static_cast<size_t>(column)].text == text) {
            return r;
        }
    }
    return -1;
}

// ---- look ----

void CGridCtrl::SetImageList(std::vector<QPixmap> images) {
    // White is masked once when the list is set, not on every paint.
    for (QPixmap& image : images) {
        image = MaskWhite(image);
    }
    images_ = std::move(images);
    RepaintAll();
}

void CGridCtrl::SetGridBkColour(const QColor& colour) {
    grid_bk_colour_ = colour;
    RepaintAll();
}

void CGridCtrl::SetGridLineColour(const QColor& colour) {
    grid_line_colour_ = colour;
    RepaintAll();
}

// The mode is a bit set: 1 for horizontal, 2 for vertical, 3 for both. Anything outside 0 to 3 is
// refused and the old mode kept.
bool CGridCtrl::SetGridLines(int mode) {
    if (mode < kGridLinesNone || mode > kGridLinesBoth) {
        return false;
    }
    grid_lines_ = mode;
    RepaintAll();
    return true;
}

// Turning editing off drops any edit in progress without saving it.
void CGridCtrl::SetEditable(bool editable) {
    editable_ = editable;
    if (!editable_) {
        CloseEditor(EditorEnd::kDiscard);
    }
}

bool CGridCtrl::IsEditing() const {
    return editor_ != nullptr;
}

// An out-of-range column becomes -1, meaning no marker. Only row 0's old and new header cells are
// repainted. For -1, CellRect is empty and RepaintRect ignores it.
void CGridCtrl::SetSortColumn(int column) {
    const int old = sort_column_;
    sort_column_ = (column >= 0 && column < GetColumnCount()) ? column : -1;
    if (fixed_rows_ > 0 && old != sort_column_) {
        RepaintRect(CellRect(0, old));
        RepaintRect(CellRect(0, sort_column_));
    }
}

// Only the triangle's direction changes, so only the sorted header cell is repainted.
void CGridCtrl::SetSortAscending(bool ascending) {
    if (ascending != sort_ascending_) {
        sort_ascending_ = ascending;
        if (fixed_rows_ > 0) {
            RepaintRect(CellRect(0, sort_column_));
        }
    }
}

// ---- redraw and scroll bars ----

void CGridCtrl::SetRedraw(bool redraw) {
    // While redraw is off, shape changes and repaints are only noted. Turning it back on applies a
    // pending scroll bar adjustment, then repaints the whole viewport whether or not anything was
    // noted.
    redraw_ = redraw;
    if (!redraw_) {
        return;
    }
    if (shape_pending_) {
        shape_pending_ = false;
        AdjustScrollBars();
    }
    // The whole-viewport update below covers any repaint noted while redraw was off.
    repaint_pending_ = false;
    viewport()->update();
}

// Fixed rows never scroll, so both the range and the page size use only the height below them. For
// example, a 300 px viewport with a 20 px fixed row leaves 280. With 980 px of data rows, the
// range is 0 to 700. One step is the height of the first data row, or the default row height when
// there are no data rows.
void CGridCtrl::AdjustScrollBars() {
    const QSize view = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    const int data_view = std::max(0, view.height() - FixedHeight());
    vertical->setRange(0, std::max(0, ScrollableHeight() - data_view));
    vertical->setPageStep(std::max(1, data_view));
    const int step_row = fixed_rows_ < GetRowCount() ? fixed_rows_ : -1;
    vertical->setSingleStep(step_row >= 0 ? std::max(1, GetRowHeight(step_row))
                                          : default_row_height_);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, ContentWidth() - view.width()));
    horizontal->setPageStep(std::max(1, view.width()));
    horizontal->setSingleStep(kGridDefaultColumnWidth / 4);
}

// Row tops are marked stale even while redraw is off, because CellAt and RowRect read them at any
// time. Only the scroll bar work and the repaint are put off.
void CGridCtrl::ShapeChanged() {
    row_tops_dirty_ = true;
    if (!redraw_) {
        shape_pending_ = true;
        return;
    }
    AdjustScrollBars();
    RepaintAll();
}

// The empty and offscreen checks come before the redraw check, so a change to a scrolled-away cell
// does not even mark a repaint as pending.
void CGridCtrl::RepaintRect(const QRect& rect) {
    // Most rows of a long list are scrolled away; they cost a comparison, no more.
    if (rect.isEmpty() || !rect.intersects(viewport()->rect())) {
        return;
    }
    if (!redraw_) {
        repaint_pending_ = true;
        return;
    }
    viewport()->update(rect);
}

void CGridCtrl::RepaintRow(int row) {
    RepaintRect(RowRect(row));
}

void CGridCtrl::RepaintAll() {
    RepaintRect(viewport()->rect());
}

void CGridCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    AdjustScrollBars();
}

// The base class would shift the viewport's pixels, but fixed rows stay put while data rows move,
// so the whole viewport is repainted instead.
void CGridCtrl::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    // An editor left where its cell was would sit over another row.
    CloseEditor(EditorEnd::kCommit);
    if (redraw_) {
        viewport()->update();
    } else {
        repaint_pending_ = true;
    }
}

// ---- geometry ----

const std::vector<int>& CGridCtrl::RowTops() const {
    // Row tops are a lazily rebuilt running sum of heights: heights 20, 24, 24 give tops 0, 20,
    // 44. They are rebuilt only after something marked them stale.
    if (row_tops_dirty_) {
        row_tops_.resize(rows_.size());
        int top = 0;
        for (size_t r = 0; r < rows_.size(); ++r) {
            row_tops_[r] = top;
            top += rows_[r].height;
        }
        row_tops_dirty_ = false;
    }
    return row_tops_;
}

// Summed on each call. The count check covers a moment where fixed_rows_ exceeds the number of
// rows.
int CGridCtrl::FixedHeight() const {
    int height = 0;
    for (int r = 0; r < fixed_rows_ && r < GetRowCount(); ++r) {
        height += rows_[static_cast<size_t>(r)].height;
    }
    return height;
}

int CGridCtrl::ContentWidth() const {
    int width = 0;
    for (int w : column_widths_) {
        width += w;
    }
    return width;
}

int CGridCtrl::ScrollableHeight() const {
    return total_height_ - FixedHeight();
}

// The callers here pass a column already checked by IsValid, or one within the width vector.
int CGridCtrl::ColumnLeft(int column) const {
    int left = 0;
    for (int c = 0; c < column; ++c) {
        left += column_widths_[static_cast<size_t>(c)];
    }
    return left;
}

// Fixed rows keep their unscrolled top, and data rows move up by the vertical scroll value. With
// tops 0, 20, 44, one fixed row and a scroll of 10, row 2 sits at 34. The rectangle spans all
// columns and shifts left by the horizontal scroll.
QRect CGridCtrl::RowRect(int row) const {
    if (row < 0 || row >= GetRowCount()) {
        return QRect();
    }
    const int top = RowTops()[static_cast<size_t>(row)] -
                    (row < fixed_rows_ ? 0 : verticalScrollBar()->value());
    return QRect(-horizontalScrollBar()->value(), top, ContentWidth(),
                 rows_[static_cast<size_t>(row)].height);
}

QRect CGridCtrl::CellRect(int row, int column) const {
    if (!IsValid(row, column)) {
        return QRect();
    }
    const QRect row_rect = RowRect(row);
    return QRect(row_rect.left() + ColumnLeft(column), row_rect.top(), GetColumnWidth(column),
                 row_rect.height());
}

// A point in the fixed band is matched against the fixed rows' tops as they stand. A point below
// it has the scroll added and is matched against the data rows. upper_bound minus one is the last
// row whose top is at or above the point's y. For example, tops 0, 20, 44, one fixed row, scroll
// 10 and y 30 give 40, which is row 1.
GridCellRef CGridCtrl::CellAt(const QPoint& point) const {
    if (!viewport()->rect().contains(point) || GetColumnCount() == 0) {
        return {};
    }
    const std::vector<int>& tops = RowTops();
    const int fixed_height = FixedHeight();
    int row = -1;
    if (point.y() < fixed_height) {
        const auto it = std::upper_bound(tops.begin(), tops.begin() + fixed_rows_, point.y());
        row = static_cast<int>(it - tops.begin()) - 1;
    } else {
        const int y = point.y() + verticalScrollBar()->value();
        const auto it = std::upper_bound(tops.begin() + fixed_rows_, tops.end(), y);
        row = static_cast<int>(it - tops.begin()) - 1;
        // With no data rows the search lands on the last fixed row. A y past the last row's bottom
        // lies below all cells. Both hit nothing.
        if (row < fixed_rows_ || y >= total_height_) {
            return {};
        }
    }
    if (row < 0) {
        return {};
    }
    // Columns are walked left to right, subtracting widths until x goes negative. A point right of
    // the last column hits nothing.
    int x = point.x() + horizontalScrollBar()->value();
    for (int c = 0; c < GetColumnCount(); ++c) {
        x -= column_widths_[static_cast<size_t>(c)];
        if (x < 0) {
            return {row, c};
        }
    }
    return {};
}

// Only data rows are handled, since fixed rows are always shown. The scroll bars are updated first
// so the needed value is within range. The scroll moves as little as possible: a row above the
// view is aligned to the top, and a row below it is aligned to the bottom.
void CGridCtrl::EnsureRowVisible(int row) {
    if (row < fixed_rows_ || row >= GetRowCount()) {
        return;
    }
    AdjustScrollBars();
    QScrollBar* vertical = verticalScrollBar();
    // Converts the row's top into scroll coordinates, where 0 is the first data row's top.
    const int top = RowTops()[static_cast<size_t>(row)] - FixedHeight();
    const int bottom = top + GetRowHeight(row);
    const int data_view = std::max(0, viewport()->height() - FixedHeight());
    if (top < vertical->value()) {
        vertical->setValue(top);
    } else if (bottom > vertical->value() + data_view) {
        vertical->setValue(bottom - data_view);
    }
}

// ---- painting ----

void CGridCtrl::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, grid_bk_colour_);
    if (GetColumnCount() == 0 || rows_.empty()) {
        return;
    }
    const std::vector<int>& tops = RowTops();
    const int fixed_height = FixedHeight();
    const int dx = -horizontalScrollBar()->value();
    const auto paint_row = [&](int row, int top) {
        const int height = rows_[static_cast<size_t>(row)].height;
        if (top > area.bottom() || top + height <= area.top()) {
            return;
        }
        int left = dx;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int width = column_widths_[static_cast<size_t>(c)];
            const QRect rect(left, top, width, height);
            if (rect.intersects(area)) {
                PaintCell(painter, row, c, rect);
            }
            left += width;
        }
    };
    const QRect data_area = area & QRect(0, fixed_height, viewport()->width(),
                                         std::max(0, viewport()->height() - fixed_height));
    if (!data_area.isEmpty() && fixed_rows_ < GetRowCount()) {
        painter.save();
        painter.setClipRect(data_area);
        const int dy = verticalScrollBar()->value();
        // Only the rows the damaged area reaches are visited, however many there are.
        const auto first =
            std::upper_bound(tops.begin() + fixed_rows_, tops.end(), data_area.top() + dy);
        int row = std::max(fixed_rows_, static_cast<int>(first - tops.begin()) - 1);
        for (; row < GetRowCount(); ++row) {
            const int top = tops[static_cast<size_t>(row)] - dy;
            // Rows below the damaged area are not visited at all.
            if (top > data_area.bottom()) {
                break;
            }
            paint_row(row, top);
        }
        painter.restore();
    }
    for (int row = 0; row < fixed_rows_ && row < GetRowCount(); ++row) {
        paint_row(row, tops[static_cast<size_t>(row)]);
    }
}

// Drawing order: background, then the sort marker (row 0 of the sort column only), then either the
// progress bar or the image, then text in the remaining width, then grid lines on top. When a cell
// has both progress and an image, progress wins.
void CGridCtrl::PaintCell(QPainter& painter, int row, int column, const QRect& rect) {
    const CGridCell& cell = rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
    const bool fixed = row < fixed_rows_;
    // An invalid colour falls back by row kind. The hover highlight works by writing
    // kGridHoverBkColour into this same field.
    const QColor background =
        cell.bk_colour.isValid() ? cell.bk_colour : (fixed ? kFixedBkColour : kGridRowBkColour);
    painter.fillRect(rect, background);

    QRect content = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    const QColor text_colour = cell.fg_colour.isValid() ? cell.fg_colour : kDefaultTextColour;
    if (fixed && row == 0 && column == sort_column_) {
        const int right = rect.right() - kSortMarkerGap;
        const int mid = rect.center().y();
        const int half = kSortMarkerHeight / 2;
        QPolygon triangle;
        if (sort_ascending_) {
            triangle << QPoint(right - kSortMarkerWidth / 2, mid - half)
                     << QPoint(right, mid + half)
                     << QPoint(right - kSortMarkerWidth + 1, mid + half);
        } else {
            triangle << QPoint(right - kSortMarkerWidth + 1, mid - half)
                     << QPoint(right, mid - half)
                     << QPoint(right - kSortMarkerWidth / 2, mid + half);
        }
        painter.setPen(text_colour);
        painter.setBrush(text_colour);
        painter.drawPolygon(triangle);
        painter.setBrush(Qt::NoBrush);
        content.setRight(right - kSortMarkerWidth - kCellMargin);
    }

    if (cell.progress != kGridNoProgress && content.width() > 0) {
        // Content 200 px wide at 40 percent gives a 96 px track and 96 * 40 / 100 = 38 px of fill,
        // using integer division.
        const int width = std::min(content.width(), kProgressBarMaxWidth);
        const QRect track(content.left(), rect.top() + (rect.height() - kProgressBarHeight) / 2,
                          width, kProgressBarHeight);
        painter.fillRect(track, kProgressTrackColour);
        painter.fillRect(QRect(track.topLeft(),
                               QSize(width * cell.progress / kGridFullProgress, track.height())),
                         kProgressFillColour);
        // Text starts one margin after the track's right end, not after the whole content width.
        content.setLeft(track.right() + 1 + kCellMargin);
    } else if (cell.image >= 0 && cell.image < static_cast<int>(images_.size())) {
        const QPixmap& image = images_[static_cast<size_t>(cell.image)];
        if (!image.isNull()) {
            const int top = rect.top() + (rect.height() - image.height()) / 2;
            painter.drawPixmap(content.left(), top, image);
            content.setLeft(content.left() + image.width() + kCellMargin);
        }
    }

    if (!cell.text.isEmpty() && content.width() > 0) {
        // The font is set only when it differs, since neighbouring cells mostly share one.
        if (painter.font() != cell.font) {
            painter.setFont(cell.font);
        }
        painter.setPen(text_colour);
        painter.drawText(content, QtAlignment(cell.format), cell.text);
    }

    // Each cell draws only its bottom and right edges, so neighbouring cells share one line, and
    // the first row and first column have no outer top or left line.
    if ((grid_lines_ & kGridLinesHorizontal) != 0 || (grid_lines_ & kGridLinesVertical) != 0) {
        painter.setPen(grid_line_colour_);
        if ((grid_lines_ & kGridLinesHorizontal) != 0) {
            painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        }
        if ((grid_lines_ & kGridLinesVertical) != 0) {
            painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        }
    }
}

// ---- pointer ----

void CGridCtrl::UpdateHover(const QPoint& point) {
    // The hand cursor shows over any header cell and over data cells of hand columns. The
    // highlight writes the hover colour into every cell of the new row and kGridRowBkColour into
    // the old one, replacing any background a caller set on those rows.
    const GridCellRef cell = CellAt(point);
    const bool header = cell.IsValid() && cell.row < fixed_rows_;
    const bool hand = header || (cell.IsValid() && IsHandCursorColumn(cell.column));
    if (hand) {
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
    // Over a header, outside all cells, or on the row already lit, the current highlight stays as
    // it is.
    if (!cell.IsValid() || header || cell.row == hover_row_) {
        return;
    }
    const auto paint_row = [this](int row, const QColor& colour) {
        for (CGridCell& c : rows_[static_cast<size_t>(row)].cells) {
            c.bk_colour = colour;
        }
        RepaintRow(row);
    };
    // The old row is reset only while it is still a data row.
    if (hover_row_ >= fixed_rows_ && hover_row_ < GetRowCount()) {
        paint_row(hover_row_, kGridRowBkColour);
    }
    paint_row(cell.row, kGridHoverBkColour);
    hover_row_ = cell.row;
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
    UpdateHover(event->position().toPoint());
}

// Only the focus cell moves on press, and only for data cells. Header presses leave it alone. The
// click itself is reported on release.
void CGridCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const GridCellRef cell = CellAt(event->position().toPoint());
    if (cell.IsValid() && cell.row >= fixed_rows_) {
        focus_cell_ = cell;
    }
}

// Header cells are reported too. The press and the release may fall on different cells, and only
// the release position counts.
void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const GridCellRef cell = CellAt(event->position().toPoint());
    if (cell.IsValid()) {
        // Last thing done here: the receiver may refill the grid.
        emit CellClicked(cell.row, cell.column);
    }
}

// Double clicks on data cells open the editor with the text selected, and only while the grid is
// editable.
void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !editable_) {
        return;
    }
    const GridCellRef cell = CellAt(event->position().toPoint());
    if (cell.IsValid() && cell.row >= fixed_rows_) {
        focus_cell_ = cell;
        OpenEditor(cell.row, cell.column, GetItemText(cell.row, cell.column),
                   EditorText::kSelected);
    }
}

// F2 edits the focus cell with its text selected. A printable key without Ctrl or Alt starts an
// edit that replaces the text with that key, with the caret after it. Shift is allowed, so
// capitals work.
void CGridCtrl::keyPressEvent(QKeyEvent* event) {
    const bool can_edit =
        editable_ && IsValid(focus_cell_.row, focus_cell_.column) && focus_cell_.row >= fixed_rows_;
    if (can_edit && event->key() == Qt::Key_F2) {
        OpenEditor(focus_cell_.row, focus_cell_.column,
                   GetItemText(focus_cell_.row, focus_cell_.column), EditorText::kSelected);
        return;
    }
    const QString typed = event->text();
    if (can_edit && !typed.isEmpty() && typed.front().isPrint() &&
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
        OpenEditor(focus_cell_.row, focus_cell_.column, typed, EditorText::kCaretAtEnd);
        return;
    }
    // Page and arrow keys scroll, as the base class does for its scroll bars.
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- in-place editor ----

void CGridCtrl::OpenEditor(int row, int column, const QString& seed, EditorText start) {
    // Any open editor is committed first. The row is scrolled into view before the editor is
    // placed, because scrolling moves the cell. Return or loss of focus (editingFinished) commits
    // the edit, and Escape, through the event filter, discards it.
    CloseEditor(EditorEnd::kCommit);
    EnsureRowVisible(row);
    auto* editor = new QLineEdit(viewport());
    editor->setObjectName(QStringLiteral("grid_cell_editor"));
    editor->setFrame(false);
    editor->setFont(GetItemFont(row, column));
    editor->setText(seed);
    if (start == EditorText::kSelected) {
        editor->selectAll();
    }
    editor->setGeometry(CellRect(row, column));
    editor->installEventFilter(this);
    // The editor is a viewport child, so it moves with nothing else. scrollContentsBy closes it
    // instead.
    connect(editor, &QLineEdit::editingFinished, this, [this] { CloseEditor(EditorEnd::kCommit); });
    editor_ = editor;
    editor_cell_ = {row, column};
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

// editor_ is cleared first, so a nested call finds no editor and returns. The text is read before
// the editor goes. deleteLater is used because this can run from the editor's own editingFinished
// signal. A commit writes back, and emits CellEdited, only when the text changed and the cell
// still exists.
void CGridCtrl::CloseEditor(EditorEnd end) {
    if (editor_ == nullptr) {
        return;
    }
    QLineEdit* editor = editor_;
    editor_ = nullptr;
    // No second close from the focus loss that hiding it causes.
    editor->disconnect(this);
    editor->removeEventFilter(this);
    const GridCellRef cell = editor_cell_;
    editor_cell_ = GridCellRef();
    const QString text = editor->text();
    editor->hide();
    editor->deleteLater();
    if (end == EditorEnd::kCommit && IsValid(cell.row, cell.column) &&
        text != GetItemText(cell.row, cell.column)) {
        SetItemText(cell.row, cell.column, text);
        emit CellEdited(cell.row, cell.column);
    }
    // The grid takes the focus back so the keyboard keeps working on cells once the editor is
    // gone.
    setFocus(Qt::OtherFocusReason);
}

// Each cell has its own tooltip. A cell without one hides any tooltip already shown. Passing the
// cell's rectangle makes Qt hide the tip once the pointer leaves that cell. The event is consumed
// in both cases.
bool CGridCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const GridCellRef cell = CellAt(help->pos());
        const QString text = cell.IsValid() ? GetItemToolTip(cell.row, cell.column) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(),
                               CellRect(cell.row, cell.column));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Only Escape is taken from the editor. All other keys, Return included, reach it as usual.
bool CGridCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseEditor(EditorEnd::kDiscard);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- hand cursor ----

void CGridCtrl::AddHandCursorColumn(int column) {
    // Negative columns are ignored. There is no upper bound, so a column can be marked before it
    // exists.
    if (column >= 0) {
        hand_columns_.insert(column);
    }
}

// ---- accessibility ----

void CGridCtrl::ForgetAccessibleCells() {
    // The map is emptied before any interface is deleted, so nothing reached during deletion finds
    // a stale id in it. A model reset is then announced so that clients query the table again.
    if (accessible_cells_.empty()) {
        return;
    }
    const auto cells = std::move(accessible_cells_);
    accessible_cells_.clear();
    for (const auto& entry : cells) {
        QAccessible::deleteAccessibleInterface(entry.second);
    }
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
    }
}

}  // namespace plindar
