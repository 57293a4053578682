#pragma once
/// \file
/// The watch list's widget: a table over WatchListModel that forwards the
/// operator's keys, clicks, menus and drops to the watch list and applies
/// one queued data change per posted event. It keeps no state of its own
/// beyond what Qt's view needs (the selection is mirrored into the list).

#include "views/watchlist/DocumentDataView.h"

#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>

namespace qv::document {
class CMonitorDoc;
}

namespace qv::views {

class ChangePoster;
class WatchListModel;

class CDataView final : public QTableView {
    Q_OBJECT

public:
    /// Registers the watch list with `document`, which must outlive the view.
    explicit CDataView(document::CMonitorDoc& document, QWidget* parent = nullptr);
    /// Stops the change events, then leaves the document (which withdraws
    /// its drop target).
    ~CDataView() override;

    DocumentDataView& Core() noexcept { return *core_; }
    WatchList& List() noexcept { return core_->List(); }
    WatchListModel& Model() noexcept { return *model_; }

    /// Accepts drops of listed items, for the document's drop target.
    void RegisterAsDropWindow();

    /// The Items menu's enabled states for the current selection.
    ItemsMenuState ItemsMenu();
    void RemoveSelected();
    /// Asks the write handler to write the one selected row, when it can be
    /// written; does nothing without a handler.
    void WriteSelected();
    /// Who writes a value to the item of a handle (the write dialogs).
    void SetWriteHandler(std::function<void(std::int32_t handle)> handler) { writeHandler_ = std::move(handler); }

    /// Sorts by `column` under the wait cursor; see WatchList::SortByColumn.
    void SortByColumn(int column);
    /// Runs the digits dialog and applies its answer.
    void SetDecimalPlaces();
    /// Runs the column chooser and applies its answer.
    void SelectColumns();
    void ToggleXXForBadQuality();
    void ToggleHexForRawData();

    /// The close step: stops applying changes, writes the options and
    /// auto-load files when `autoSave`, and ends every subscription.
    void Shutdown(bool autoSave);

signals:
    /// Rows were added or removed.
    void rowCountChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// Answers the notices counted so far, each with one ApplyNextChange, at
    /// once: what arrives shows without delay; only repaints are paced.
    void ApplyPendingChanges();
    void ApplyNextChange();
    void ApplyColumnWidth(int column, int width);
    void MirrorSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void SelectInView(int row);
    bool IsDropWindow() const;

    document::CMonitorDoc& document_;
    std::shared_ptr<ChangePoster> poster_;
    std::unique_ptr<DocumentDataView> core_;
    WatchListModel* model_ = nullptr;
    std::function<void(std::int32_t)> writeHandler_;
    bool settingWidths_ = false;
};

} // namespace qv::views
