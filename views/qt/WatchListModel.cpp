/*
 * Presents WatchList rows as a read-only Qt table without copying them: data and headerData read
 * the list on every call. As the list's observer, it gathers changed cells into one row span and
 * one column bitmask, and FramePacer announces them as a single dataChanged. Before rows are
 * inserted, removed or reordered, the pending changes are flushed so that their bounds still name
 * the right rows. A reorder records the row handle behind each persistent index and maps it back
 * afterwards, which keeps the selection on the same items.
 */
#include "views/qt/WatchListModel.h"

#include "resources/icons/Icons.h"
#include "views/qt/QtText.h"
#include "views/watchlist/WatchList.h"

#include <algorithm>
#include <bit>

namespace qv::views {

WatchListModel::WatchListModel(WatchList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), flushPacer_([this] { FlushChanges(); })
{
    for (int image = 0; image < static_cast<int>(rowImages_.size()); ++image)
        rowImages_[image] = resources::RowImage(image);
    // From here on the list calls the observer methods; the destructor clears the observer so the
    // list cannot call a destroyed model.
    list_.SetObserver(this);
}

WatchListModel::~WatchListModel()
{
    list_.SetObserver(nullptr);
}

int WatchListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : list_.RowCount();
}

int WatchListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant WatchListModel::data(const QModelIndex& index, int role) const
{
    // A row at or past the list's current count gives an empty value.
    if (!index.isValid() || index.row() >= list_.RowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ToQString(list_.CellText(index.row(), index.column()));
    case Qt::DecorationRole:
        if (index.column() == Column::FullName)
            return rowImages_[static_cast<std::size_t>(list_.IconAt(index.row())) % rowImages_.size()];
        return {};
    case Qt::ToolTipRole:
        if (index.column() == Column::FullName || index.column() == Column::ShortName)
            return ToQString(list_.CellText(index.row(), Column::FullName));
        return {};
    default:
        return {};
    }
}

QVariant WatchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return ToQString(ColumnHeader(section));
}

Qt::ItemFlags WatchListModel::flags(const QModelIndex& index) const
{
    // Only the root accepts drops; items are selectable but never editable.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void WatchListModel::FlushChanges()
{
    if (dirtyColumns_ == 0)
        return;
    // A direct flush also counts as a run, so the pacer's waiting timer is dropped.
    flushPacer_.Ran();
    // The last row is clipped to the current count: dirty rows 5 to 9 with 7 rows left announce
    // rows 5 to 6, and nothing is announced once the first dirty row is gone.
    const int lastRow = std::min(dirtyLastRow_, list_.RowCount() - 1);
    // The columns become one span from the lowest set bit to the highest: mask 0b10010 announces
    // columns 1 to 4.
    const int firstColumn = std::countr_zero(dirtyColumns_);
    const int lastColumn = 31 - std::countl_zero(dirtyColumns_);
    const int firstRow = dirtyFirstRow_;
    dirtyColumns_ = 0;
    dirtyFirstRow_ = dirtyLastRow_ = -1;
    if (firstRow <= lastRow)
        emit dataChanged(index(firstRow, firstColumn), index(lastRow, lastColumn), {Qt::DisplayRole});
}

void WatchListModel::CellsChanged(int row, std::uint32_t columns)
{
    // Bits beyond the column count are dropped; with 8 columns only bits 0 to 7 remain.
    columns &= (1u << kColumnCount) - 1;
    if (columns == 0)
        return;
    // An empty column mask means nothing is pending, so the first change sets both row bounds to
    // its own row.
    dirtyFirstRow_ = dirtyColumns_ == 0 ? row : std::min(dirtyFirstRow_, row);
    dirtyLastRow_ = dirtyColumns_ == 0 ? row : std::max(dirtyLastRow_, row);
    dirtyColumns_ |= columns;
    flushPacer_.Request();
}

// Rows move when rows come and go: the gathered bounds are announced first,
// while they still name the right rows.
void WatchListModel::RowWillBeInsertedAtTop()
{
    FlushChanges();
    beginInsertRows({}, 0, 0);
}

void WatchListModel::RowInsertedAtTop()
{
    endInsertRows();
}

void WatchListModel::RowsWillBeRemoved(int first, int last)
{
    FlushChanges();
    beginRemoveRows({}, first, last);
}

void WatchListModel::RowsRemoved(int /*first*/, int /*last*/)
{
    endRemoveRows();
}

void WatchListModel::LayoutWillChange()
{
    FlushChanges();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes include the view's selection, and each one is tied to the handle of
    // its row before the rows move.
    layoutIndexes_ = persistentIndexList();
    layoutHandles_.clear();
    layoutHandles_.reserve(static_cast<std::size_t>(layoutIndexes_.size()));
    for (const QModelIndex& index : layoutIndexes_)
        layoutHandles_.push_back(list_.HandleAt(index.row()));
}

void WatchListModel::LayoutChanged()
{
    QModelIndexList moved;
    moved.reserve(layoutIndexes_.size());
    for (qsizetype i = 0; i < layoutIndexes_.size(); ++i) {
        // A handle that is no longer in the list maps to an invalid index, which removes that
        // index, and any selection on it.
        const auto row = list_.RowOf(layoutHandles_[static_cast<std::size_t>(i)]);
        moved.push_back(row ? index(*row, layoutIndexes_[i].column()) : QModelIndex());
    }
    changePersistentIndexList(layoutIndexes_, moved);
    layoutIndexes_.clear();
    layoutHandles_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void WatchListModel::ColumnWidthChanged(int column, int width)
{
    emit columnWidthChanged(column, width);
}

} // namespace qv::views
