/*
 * Shows an AlarmBoard's alarms in a table through a sort and filter proxy over AlarmTableModel.
 * Change notices from the board can arrive on any thread; they are collapsed into one queued
 * ReadBoard, which copies a snapshot into the model, restores the selection by alarm key and
 * settles outstanding acknowledgements. A timer keeps rereading while any alarm is still
 * acknowledging. The setters for login, followed processes and activity only set flags, and one
 * ApplyPending per event-loop turn hands them all to the board. Acknowledge sends each selected
 * alarm to the board and records refusals in the model and the status line.
 */
#include "controls/AlarmControl.h"

#include "controls/AlarmFilterModel.h"
#include "controls/AlarmTableModel.h"
#include "fen/String.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace qv::controls {
namespace {

using network::alarms::AlarmRecord;
using network::alarms::FollowedProcess;

/// Keys are the same process as the board and the pane count them.
bool SameKey(const std::string& a, const std::string& b)
{
    // Follow merges entries whose keys this comparison finds equal, so a process named twice stays
    // one entry.
    return fen::detail::CompareIgnoringCase(a, b) == 0;
}

/// How often the table is read again while an acknowledgement waits for its
/// answer, so that one that times out shows.
constexpr int kAcknowledgeRereadMs = 500;

} // namespace

AlarmControl::AlarmControl(network::alarms::AlarmBoardOptions options, QWidget* parent)
    : QWidget(parent),
      model_(new AlarmTableModel(this)),
      filter_(new AlarmFilterModel(model_, this)),
      table_(new QTableView(this)),
      status_(new QLabel(this)),
      acknowledge_(new QAction(QStringLiteral("Acknowledge"), this)),
      acknowledgeTimer_(new QTimer(this))
{
    // Zero margins let the table fill the control; the status label stays hidden until ShowStatus
    // gives it text.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_);
    layout->addWidget(status_);
    status_->setWordWrap(true);
    status_->hide();

    // The view shows the proxy, so view rows must go through mapToSource or mapFromSource before
    // they reach the model.
    table_->setModel(filter_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    // Rows as compact as the watch list's; the alarm text takes the room left.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    QHeaderView* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    // Widths are counted in average character widths: Time at 22 characters with a 7-pixel average
    // gets 154 pixels. Only the Text column stretches to fill the rest.
    for (const auto& [column, characters] : {std::pair{AlarmTableModel::TimeColumn, 22},
                                             {AlarmTableModel::ProcessColumn, 14},
                                             {AlarmTableModel::AlarmColumn, 18},
                                             {AlarmTableModel::StateColumn, 23},
                                             {AlarmTableModel::SeverityColumn, 8},
                                             {AlarmTableModel::AcknowledgedByColumn, 17}})
        header->resizeSection(column, table_->fontMetrics().averageCharWidth() * characters);
    header->setSectionResizeMode(AlarmTableModel::TextColumn, QHeaderView::Stretch);
    table_->setSortingEnabled(true);
    // The table starts newest first; SetNewestFirst changes the order later.
    table_->sortByColumn(AlarmTableModel::TimeColumn, Qt::DescendingOrder);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QTableView::customContextMenuRequested, this, &AlarmControl::ShowMenuAt);
    // Any change of selection rechecks whether Acknowledge can be offered.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AlarmControl::UpdateActions);

    // WidgetWithChildrenShortcut makes Ctrl+K work only while focus is inside this control.
    // addAction is what makes the shortcut active here.
    acknowledge_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    acknowledge_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(acknowledge_);
    connect(acknowledge_, &QAction::triggered, this, &AlarmControl::AcknowledgeSelected);

    // The timer is only started by ReadBoard, and only while some alarm is acknowledging.
    acknowledgeTimer_->setInterval(kAcknowledgeRereadMs);
    connect(acknowledgeTimer_, &QTimer::timeout, this, &AlarmControl::ReadBoard);

    // The notice may come from any thread: only post the reading to ours.
    board_ = std::make_unique<network::alarms::AlarmBoard>([this] { PostRead(); }, options);
    // With nothing selected yet, this disables Acknowledge.
    UpdateActions();
}

AlarmControl::~AlarmControl()
{
    // No notice runs once the board is gone; a read already posted dies
    // with this object's events. The table goes before the models it shows,
    // and tells nothing of its selection on the way.
    board_.reset();
    disconnect(table_->selectionModel(), nullptr, this, nullptr);
    delete table_;
}

void AlarmControl::PostRead()
{
    // exchange returns the old value, so only the first notice after a read posts one. Later
    // notices are absorbed until ReadBoard clears the flag. The flag is atomic because notices
    // come from any thread.
    if (!readPosted_.exchange(true))
        QMetaObject::invokeMethod(this, [this] { ReadBoard(); }, Qt::QueuedConnection);
}

void AlarmControl::ReadBoard()
{
    // The flag is cleared before reading, so a notice that arrives during the read queues a fresh
    // read instead of being lost.
    readPosted_ = false;
    if (!board_)
        return;
    try {
        board_->AcknowledgeChanges();
        if (active_) {
            // The selection is saved by alarm key because a reset of the model would lose it.
            const std::vector<AlarmKey> selected = SelectedAlarms();
            model_->SetContents(board_->Read());
            // A reset of the rows loses the selection; choose the same alarms again.
            if (SelectedAlarms() != selected)
                Select(selected);
            // This runs after SetContents, so pending acknowledgements are judged against the
            // fresh records.
            NoteAcknowledgeAnswers();
        }
    } catch (const std::exception& error) {
        ShowStatus(QStringLiteral("The alarms cannot be read: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    // An acknowledgement sent at time 0 makes the table reread every 500 ms until no row says
    // acknowledging. An inactive control never runs the timer.
    if (active_ && model_->AnyAcknowledging()) {
        if (!acknowledgeTimer_->isActive())
            acknowledgeTimer_->start();
    } else {
        acknowledgeTimer_->stop();
    }
    UpdateActions();
}

void AlarmControl::NoteAcknowledgeAnswers()
{
    for (auto at = pending_.begin(); at != pending_.end();) {
        // RowOf gives -1 for an alarm that has left the table; Alarm then returns null and the
        // entry is dropped without a message.
        const AlarmRecord* alarm = model_->Alarm(model_->RowOf(at->first, at->second));
        // An entry stays only while its record still says acknowledging. Once answered, it is
        // reported if the record carries a problem, and then erased.
        if (alarm != nullptr && alarm->acknowledging) {
            ++at;
            continue;
        }
        if (alarm != nullptr && !alarm->problem.empty())
            ShowStatus(QStringLiteral("Alarm %1 of %2 was not acknowledged: %3")
                           .arg(AlarmTableModel::ShownId(*alarm), QString::fromStdString(alarm->processKey), QString::fromStdString(alarm->problem)));
        at = pending_.erase(at);
    }
}

// Every call here is on the user-interface thread, so a plain flag is enough.
void AlarmControl::PostApply()
{
    if (applyPosted_)
        return;
    applyPosted_ = true;
    // A zero-delay timer runs ApplyPending on a later turn of the event loop. ForgetAll followed
    // by FollowAlarms in the same turn therefore reach the board as one SetFollowed.
    QTimer::singleShot(0, this, &AlarmControl::ApplyPending);
}

void AlarmControl::ApplyPending()
{
    applyPosted_ = false;
    // Each flag is cleared before its call, so a setter run during the apply posts again. reload
    // is read before the try, so the table is reread even if SetLogin or SetFollowed throws.
    const bool reload = std::exchange(reloadWanted_, false);
    try {
        if (std::exchange(loginChanged_, false))
            board_->SetLogin(user_, password_);
        if (std::exchange(followedChanged_, false))
            board_->SetFollowed(followed_);
        if (reload)
            board_->Reload();
    } catch (const std::exception& error) {
        ShowStatus(QStringLiteral("The alarms cannot be followed: %1").arg(QString::fromLocal8Bit(error.what())));
    }
    if (reload)
        ReadBoard();
}

void AlarmControl::SetNewestFirst(int newestFirst)
{
    // Any nonzero value means newest first; 2 acts like 1.
    table_->sortByColumn(AlarmTableModel::TimeColumn, newestFirst != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void AlarmControl::SetUnacknowledgedOnly(bool only)
{
    // Filtering can hide selected rows, so whether Acknowledge is offered is checked again.
    filter_->SetUnacknowledgedOnly(only);
    UpdateActions();
}

void AlarmControl::SetActive(bool active)
{
    // Setting the same value again does nothing, so a repeated true does not reload.
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        // Reactivating reloads through PostApply, so the reload is batched with any login or
        // follow change made in the same turn.
        reloadWanted_ = true;
        PostApply();
        return;
    }
    // Deactivating cancels a reload asked for earlier in the turn, forgets acknowledgements still
    // waiting and empties the table.
    reloadWanted_ = false;
    pending_.clear();
    acknowledgeTimer_->stop();
    model_->SetContents({});
    UpdateActions();
}

void AlarmControl::SetUserName(const std::string& user)
{
    // User and password are sent together by SetLogin, so setting both in one turn sends a single
    // login.
    user_ = user;
    loginChanged_ = true;
    PostApply();
}

void AlarmControl::SetPassword(const std::string& password)
{
    password_ = password;
    loginChanged_ = true;
    PostApply();
}

void AlarmControl::SetAcknowledgeEnabled(bool enabled)
{
    acknowledgeEnabled_ = enabled;
    UpdateActions();
}

void AlarmControl::Follow(const std::string& processKey, bool alarms, bool runState)
{
    const auto found = std::find_if(followed_.begin(), followed_.end(),
                                    [&](const FollowedProcess& process) { return SameKey(process.processKey, processKey); });
    // Flags are only ever OR'ed in: FollowAlarms(k) then FollowRunState(k) leaves one entry with
    // both true. Only ForgetAll clears them.
    if (found == followed_.end()) {
        followed_.push_back({processKey, alarms, runState});
    } else {
        found->alarms = found->alarms || alarms;
        found->runState = found->runState || runState;
    }
    followedChanged_ = true;
    PostApply();
}

void AlarmControl::FollowAlarms(const std::string& processKey)
{
    Follow(processKey, true, false);
}

void AlarmControl::FollowRunState(const std::string& processKey)
{
    Follow(processKey, false, true);
}

void AlarmControl::ForgetAll()
{
    // The list is emptied here, but the board sees only the list that stands at the end of the
    // turn.
    followed_.clear();
    followedChanged_ = true;
    PostApply();
}

std::vector<FollowedProcess> AlarmControl::Followed() const
{
    // This reads the board's list, not followed_, so changes not yet applied are not included.
    return board_->Followed();
}

std::vector<AlarmControl::AlarmKey> AlarmControl::SelectedAlarms() const
{
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The rows are sorted by view row, which puts the result in display order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<AlarmKey> alarms;
    for (const QModelIndex& row : rows)
        if (const AlarmRecord* alarm = model_->Alarm(filter_->mapToSource(row).row()))
            alarms.emplace_back(alarm->processKey, alarm->id);
    return alarms;
}

void AlarmControl::Select(const std::vector<AlarmKey>& alarms)
{
    QItemSelection selection;
    for (const auto& [processKey, id] : alarms) {
        // A key with no row gives index(-1, 0), which is invalid, and a row hidden by the filter
        // maps to an invalid index; both are skipped.
        const QModelIndex row = filter_->mapFromSource(model_->index(model_->RowOf(processKey, id), 0));
        if (row.isValid())
            selection.select(row, row);
    }
    // ClearAndSelect replaces the whole selection with the rows found.
    table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void AlarmControl::UpdateActions()
{
    bool any = false;
    // The action is enabled only when acknowledging is allowed and at least one selected alarm is
    // neither acknowledged nor acknowledging.
    if (acknowledgeEnabled_)
        for (const auto& [processKey, id] : SelectedAlarms()) {
            const AlarmRecord* alarm = model_->Alarm(model_->RowOf(processKey, id));
            if (alarm != nullptr && AlarmTableModel::Acknowledgeable(*alarm)) {
                any = true;
                break;
            }
        }
    acknowledge_->setEnabled(any);
}

void AlarmControl::AcknowledgeSelected()
{
    if (!acknowledgeEnabled_ || !board_)
        return;
    QStringList failures;
    // Status lines, vanished alarms and alarms already acknowledged or acknowledging are skipped.
    for (const auto& [processKey, id] : SelectedAlarms()) {
        const AlarmRecord* alarm = model_->Alarm(model_->RowOf(processKey, id));
        if (alarm == nullptr || !AlarmTableModel::Acknowledgeable(*alarm))
            continue;
        std::string why;
        try {
            // An empty answer means the acknowledgement was sent; any other text is the refusal,
            // and an exception is turned into the same kind of reason.
            why = board_->Acknowledge(processKey, id);
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (why.empty())
            pending_.emplace(processKey, id);
        else
            failures << QStringLiteral("%1 of %2: %3").arg(QString::fromStdString(id), QString::fromStdString(processKey), QString::fromStdString(why));
        // An empty reason clears that alarm's earlier failure in the model, removing its tool tip.
        model_->SetAcknowledgeFailure(processKey, id, std::move(why));
    }
    // The status line is replaced on every call, so a round without failures hides the text of an
    // earlier one.
    ShowStatus(failures.isEmpty() ? QString() : QStringLiteral("Not acknowledged: ") + failures.join(QStringLiteral("; ")));
    UpdateActions();
}

void AlarmControl::ShowMenuAt(const QPoint& position)
{
    const QModelIndex index = table_->indexAt(position);
    // Right-clicking an unselected row selects only that row; right-clicking a selected row keeps
    // a multiple selection.
    if (index.isValid() && !table_->selectionModel()->isSelected(index))
        table_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UpdateActions();
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed. It shares acknowledge_, so it shows the same enabled
    // state as the shortcut.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(acknowledge_);
    menu->popup(table_->viewport()->mapToGlobal(position));
}

void AlarmControl::ShowStatus(const QString& text)
{
    status_->setText(text);
    // Empty text hides the label.
    status_->setVisible(!text.isEmpty());
}

QString AlarmControl::StatusText() const
{
    return status_->text();
}

} // namespace qv::controls
