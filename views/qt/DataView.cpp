/*
 * The watch list's table widget. The constructor builds the DocumentDataView core with a callback
 * that posts through ChangePoster, wraps the core's WatchList in a WatchListModel, and wires
 * header, selection and model signals back into the list. Notices from library threads reach
 * event(), which drains the poster's count on the user-interface thread with one ApplyNextChange
 * per notice. Keys, the row menu and double clicks funnel into RemoveSelected and WriteSelected,
 * and a drag is accepted only while the document's drop target names this view. The destructor
 * detaches the poster, then drops the model, then the core, in that order.
 */
#include "views/qt/DataView.h"

#include "dialogs/DigitDlg.h"
#include "dialogs/SelectColumns.h"
#include "document/DropDecoding.h"
#include "document/DropTarget.h"
#include "document/MonitorDoc.h"
#include "fen/Exception.h"
#include "resources/CommandTable.h"
#include "views/qt/ChangePoster.h"
#include "views/qt/QtText.h"
#include "views/qt/WatchListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <string_view>

namespace qv::views {
namespace {

// Ids whose labels the row menu takes from the command table.
constexpr std::uint32_t kRowMenuRemove = 32780;
constexpr std::uint32_t kRowMenuWrite = 32781;

QString MenuLabel(std::uint32_t commandId)
{
    // An id the table does not know yields an empty label rather than an error.
    return ToQString(resources::FindCommandLabel(commandId).value_or(""));
}

/// Shows the wait cursor while it lives.
class WaitCursor {
public:
    // Qt stacks override cursors, so each WaitCursor pushes one and its destructor pops that one,
    // even when the guarded call throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CDataView::CDataView(document::CMonitorDoc& document, QWidget* parent)
    : QTableView(parent), document_(document), poster_(ChangePoster::Create(this))
{
    // The lambda holds its own copy of the shared_ptr, so the poster outlives the view for any
    // thread still holding the callback; Detach in the destructor is what keeps that poster from
    // reaching the freed widget.
    core_ = std::make_unique<DocumentDataView>(document_, [poster = poster_] { poster->Post(); });
    // This is the default handler; SetWriteHandler can replace it, and an empty handler turns
    // writing off in both menus.
    writeHandler_ = [this](std::int32_t handle) { RunWriteDialog(handle); };
    // The model is parented to the view, but the destructor deletes it explicitly so that it goes
    // before the core that owns the list.
    model_ = new WatchListModel(List(), this);
    setModel(model_);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    // Tab leaves the list instead of walking its cells (and the selection).
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    // Fixed row heights keep scrolling and repainting independent of the
    // number of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 4 pixels; for example, a 14-pixel font gives 18-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // Each column starts with the list's width for it; a width of 0 or less hides the column.
    for (int column = 0; column < kColumnCount; ++column)
        ApplyColumnWidth(column, List().ColumnWidth(column));

    connect(model_, &WatchListModel::columnWidthChanged, this, &CDataView::ApplyColumnWidth);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &CDataView::rowCountChanged);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &CDataView::rowCountChanged);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CDataView::SortByColumn);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // While ApplyColumnWidth is pushing the list's own widths, they are not written back; a
        // zero width, which is what hiding gives, is never stored.
        if (!settingWidths_ && width > 0)
            List().SetColumnWidth(column, width);
    });
    // Qt's selection model stays the one the user changes, and the list receives a copy of each
    // change.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CDataView::MirrorSelection);
}

CDataView::~CDataView()
{
    // Detach comes first: once it returns, no Post is running, so no new change event can be
    // posted to the view while it is torn down.
    poster_->Detach();
    // The model reads the list: it goes before the list does.
    setModel(nullptr);
    delete model_;
    model_ = nullptr;
    // The core, and with it the list, is released only after the model that reads the list is
    // gone.
    core_.reset();
}

void CDataView::RegisterAsDropWindow()
{
    document_.RegisterDropHandler(this);
    // Whether drops are accepted depends on the target that RegisterDropHandler left in place, and
    // the viewport gets the same flag because drags arrive there.
    setAcceptDrops(IsDropWindow());
    viewport()->setAcceptDrops(IsDropWindow());
    setDropIndicatorShown(false);
}

bool CDataView::IsDropWindow() const
{
    const document::DropTarget* target = document_.GetDropTarget();
    // A missing target and a target that belongs to another window both mean this view refuses
    // drops.
    return target != nullptr && target->Window() == this;
}

bool CDataView::event(QEvent* event)
{
    // This runs ahead of every dispatch, so a ThreadSanitizer build sees the hand-over for every
    // event, not only for change events.
    ChangePoster::Received(event);
    if (event->type() == ChangePoster::EventType()) {
        // Returning true marks the posted event as handled, so QTableView never sees it.
        ApplyPendingChanges();
        return true;
    }
    return QTableView::event(event);
}

void CDataView::ApplyPendingChanges()
{
    // Take reads and resets the count: three notices since the last event give three
    // ApplyNextChange calls, and the next Post posts a new event.
    for (std::size_t notices = poster_->Take(); notices > 0; --notices)
        ApplyNextChange();
}

void CDataView::ApplyNextChange()
{
    // Only std::exception is caught, so ApplyPendingChanges goes on with the next notice after a
    // failure.
    try {
        List().ApplyNextChange();
    } catch (const std::exception&) {
        // The watch list already took the packet off its queue; a failure
        // only leaves that row as it was.
    }
}

void CDataView::ApplyColumnWidth(int column, int width)
{
    // The flag brackets the change so that the sectionResized handler does not write this width
    // back to the list.
    settingWidths_ = true;
    // A width of 0 or less hides the column and leaves its last Qt width as it was.
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
    settingWidths_ = false;
}

void CDataView::MirrorSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Deselections are applied before selections, so a row named in both ends up selected in the
    // list.
    for (const QItemSelectionRange& range : deselected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            List().SelectRow(row, false);
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            List().SelectRow(row, true);
}

void CDataView::SelectInView(int row)
{
    // This adds the whole row to the selection without clearing the rest; the selectionChanged
    // signal then mirrors it into the list at once.
    selectionModel()->select(model_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

ItemsMenuState CDataView::ItemsMenu()
{
    ItemsMenuState state = List().ItemsMenu();
    // Writing is offered only when the list allows it and a write handler is set.
    state.writeEnabled = state.writeEnabled && writeHandler_;
    return state;
}

void CDataView::RemoveSelected()
{
    List().RemoveSelected();
}

void CDataView::WriteSelected()
{
    const std::optional<std::int32_t> handle = List().WriteTarget();
    // Nothing happens when the list names no write target or when no handler is set.
    if (!handle || !writeHandler_)
        return;
    try {
        writeHandler_(*handle);
    } catch (const std::exception&) {
        // The write handler reports its own failures; none may leave a key,
        // mouse or menu handler.
    }
}

void CDataView::SortByColumn(int column)
{
    const WaitCursor wait;
    List().SortByColumn(column);
    const std::int32_t state = List().SortState();
    // A negative sort state hides the indicator; a state of 100 or more shows ascending order, and
    // 0 to 99 shows descending.
    horizontalHeader()->setSortIndicatorShown(state >= 0);
    horizontalHeader()->setSortIndicator(column, state >= 100 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CDataView::SetDecimalPlaces()
{
    // The dialog starts from the current number of digits, and only an accepted dialog changes it.
    dialogs::DigitDlg dialog(List().Options().decimalDigits, this);
    if (dialog.exec() == QDialog::Accepted)
        List().SetDecimalPlaces(dialog.Digits());
}

void CDataView::SelectColumns()
{
    const std::uint8_t current = List().Options().columnMask;
    dialogs::CSelectColumns dialog(current, this);
    // An accepted but unchanged mask is not passed to the list.
    if (dialog.exec() == QDialog::Accepted && dialog.Mask() != current)
        List().ApplyColumnMask(dialog.Mask());
}

void CDataView::ToggleXXForBadQuality()
{
    List().ToggleXXForBadQuality();
}

void CDataView::ToggleHexForRawData()
{
    List().ToggleHexForRawData();
}

void CDataView::Shutdown(bool autoSave)
{
    core_->Shutdown(autoSave);
}

void CDataView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is removed so that Delete and Enter on the numeric keypad count as
    // unmodified keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Any real modifier, for example Shift+Delete, leaves the key to QTableView.
    if (modifiers != Qt::NoModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
        RemoveSelected();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        WriteSelected();
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

void CDataView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened by the mouse targets the row under the pointer, and one opened from the
    // keyboard targets the current row; rowAt gives -1 below the last row, and RowMenu decides
    // whether any menu is shown.
    const int row = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : currentIndex().row();
    const std::optional<ItemsMenuState> state = List().RowMenu(row);
    if (!state)
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(MenuLabel(kRowMenuRemove));
    QAction* write = menu.addAction(MenuLabel(kRowMenuWrite));
    remove->setEnabled(state->removeEnabled);
    // As in ItemsMenu, the write entry also needs a write handler.
    write->setEnabled(state->writeEnabled && writeHandler_);
    // A dismissed menu returns null, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == remove)
        RemoveSelected();
    else if (chosen == write)
        WriteSelected();
}

void CDataView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double clicks with other buttons are swallowed and not passed on to QTableView.
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().toPoint().y());
    // Only a row the list agrees to open is selected and written; the selection reaches the list
    // synchronously, so WriteSelected already sees the row.
    if (List().OpenRow(row)) {
        SelectInView(row);
        WriteSelected();
    }
}

void CDataView::dragEnterEvent(QDragEnterEvent* event)
{
    // The same test runs on enter and on every move, and a failure on either ignores the drag.
    if (IsDropWindow() && event->mimeData()->hasFormat(QString::fromLatin1(document::kDropMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDataView::dragMoveEvent(QDragMoveEvent* event)
{
    if (IsDropWindow() && event->mimeData()->hasFormat(QString::fromLatin1(document::kDropMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CDataView::dropEvent(QDropEvent* event)
{
    // The target is fetched again here instead of relying on the checks made during the drag.
    document::DropTarget* target = document_.GetDropTarget();
    const QString format = QString::fromLatin1(document::kDropMimeType);
    if (target == nullptr || target->Window() != this || !event->mimeData()->hasFormat(format)) {
        event->ignore();
        return;
    }
    const QByteArray block = event->mimeData()->data(format);
    try {
        // The block is passed with its own length, so zero bytes inside it are kept.
        target->Drop(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
    } catch (const std::exception&) {
        // A drop that cannot be taken adds nothing; the list stays as it was.
    }
    // The drop is accepted even when Drop threw.
    event->acceptProposedAction();
}

} // namespace qv::views
