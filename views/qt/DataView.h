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
    /// Who writes a value to the item of a handle: by default the write
    /// dialog that suits the item (RunWriteDialog).
    void SetWriteHandler(std::function<void(std::int32_t handle)> handler) { writeHandler_ = std::move(handler); }
    /// What the Help button of the write page opens.
    void SetWriteHelp(std::function<void()> help) { writeHelp_ = std::move(help); }

    /// Runs the dialog that collects a new value for the item of `handle`:
    /// True/False for a logical item, the bit array for one whose last
    /// value is a bit field, the text page otherwise. Nothing happens for an
    /// item without a record.
    void RunWriteDialog(std::int32_t handle);
    /// Writes `text` to the item of `handle` as a value of `type`: text
    /// types as text, a number as the decimal number the text starts with.
    /// A text that is not a number writes 0, after the type warning over
    /// `parent` when that option is on. False when the operator cancelled
    /// the warning (nothing is written); true otherwise.
    bool WriteValue(std::int32_t handle, std::uint16_t type, const std::string& text, QWidget* parent);
    /// Sends `value` to the item of `handle`; what became of it arrives as
    /// writeReported.
    void SendWrite(std::int32_t handle, const value::VarData& value);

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
    /// A write sent from this view has ended: `message` names the item
    /// and says what became of the write.
    void writeReported(const QString& message);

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
    std::function<void()> writeHelp_;
    bool settingWidths_ = false;
};

} // namespace qv::views
