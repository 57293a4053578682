#pragma once
/// \file
/// The watch list as a Qt table model: a column adapter over WatchList that
/// keeps no rows of its own. Cell changes are gathered and announced at most
/// once per frame (a lone change on the next event-loop turn), so a burst,
/// or a steady stream, of changes costs one repaint of the visible cells per
/// frame however many rows the list has.

#include "views/watchlist/WatchListObserver.h"

#include "views/qt/FramePacer.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QPersistentModelIndex>

#include <array>
#include <cstdint>
#include <vector>

namespace qv::views {

class WatchList;

class WatchListModel final : public QAbstractTableModel, private WatchListObserver {
    Q_OBJECT

public:
    /// Observes `list` until destroyed; `list` must outlive the model.
    explicit WatchListModel(WatchList& list, QObject* parent = nullptr);
    ~WatchListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Announces the cells changed since the last announcement, now.
    void FlushChanges();

signals:
    /// The watch list gave `column` a new width (0: hidden).
    void columnWidthChanged(int column, int width);

private:
    // WatchListObserver
    void RowWillBeInsertedAtTop() override;
    void RowInsertedAtTop() override;
    void RowsWillBeRemoved(int first, int last) override;
    void RowsRemoved(int first, int last) override;
    void CellsChanged(int row, std::uint32_t columns) override;
    void LayoutWillChange() override;
    void LayoutChanged() override;
    void ColumnWidthChanged(int column, int width) override;

    WatchList& list_;
    std::array<QIcon, 4> rowImages_;
    /// Bounds of the cells changed since the last announcement.
    int dirtyFirstRow_ = -1;
    int dirtyLastRow_ = -1;
    std::uint32_t dirtyColumns_ = 0;
    FramePacer flushPacer_;
    /// Handles of the persistent indexes (the selection among them) while
    /// the rows are reordered.
    QModelIndexList layoutIndexes_;
    std::vector<std::int32_t> layoutHandles_;
};

} // namespace qv::views
