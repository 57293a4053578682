/*
 * Presents a board snapshot as one flat table: the status lines, one per source, come first, then
 * the alarms, so alarm row r is alarms_[r - StatusCount()]. SetContents swaps the snapshot in with
 * a full reset when the row keys change, and otherwise updates only the records that differ.
 * Acknowledgement refusals reported by the control are kept apart from the records, keyed by
 * process and id, and merged into the tool tip and warning icon. Less provides the per-column
 * ordering that AlarmFilterModel sorts by.
 */
#include "controls/AlarmTableModel.h"

#include "fen/Exception.h"
#include "fen/osdep/TimeText.h"
#include "network/protocol/PeerText.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <tuple>

namespace qv::controls {
namespace {

using network::alarms::AlarmRecord;
using network::alarms::SourceRecord;

/// Local time with milliseconds, in the locale's date and time pictures.
QString TimeText(const fen::AbsTime& time)
{
    // A time that cannot be formatted shows as text instead of letting data() throw.
    try {
        const fen::WString text = fen::osdep::AbsTimeToString(time, nullptr, nullptr, 3, fen::osdep::kShowLocalTime,
                                                              false, nullptr, fen::osdep::kLocaleSeparator);
        return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const fen::exception::Exception&) {
        return QStringLiteral("invalid time");
    }
}

/// The State text; an unacknowledged raised alarm says so in words, so that
/// its colour is not the only cue.
QString StateText(const AlarmRecord& alarm)
{
    // A raised, unacknowledged, stale alarm reads "raised, unacknowledged (stale)". A cleared
    // alarm reads "cleared" whether or not it was acknowledged.
    QString text = !alarm.raised       ? QStringLiteral("cleared")
        : alarm.acknowledged           ? QStringLiteral("raised")
                                       : QStringLiteral("raised, unacknowledged");
    if (alarm.stale)
        text += QStringLiteral(" (stale)");
    return text;
}

QString AcknowledgedByText(const AlarmRecord& alarm)
{
    // An acknowledgement in flight takes priority over the acknowledged flag; an acknowledged
    // alarm with no user shows "acknowledged".
    if (alarm.acknowledging)
        return QStringLiteral("acknowledging...");
    if (!alarm.acknowledged)
        return QStringLiteral("not acknowledged");
    return alarm.user.empty() ? QStringLiteral("acknowledged") : QString::fromStdString(alarm.user);
}

/// What a status line says in its State column: the host's condition while
/// it cannot be read, else the process's.
QString StatusStateText(const SourceRecord& source)
{
    // A host that cannot be reached hides the process status.
    const std::string_view text = source.hostStatus != network::realtime::HostStatus::Reachable
        ? network::realtime::HostStatusText(source.hostStatus)
        : network::realtime::ProcessStatusText(source.processStatus);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// SetContents uses this to skip unchanged rows, so a field left out of this list would not trigger
// a refresh.
bool Same(const AlarmRecord& a, const AlarmRecord& b)
{
    const auto fields = [](const AlarmRecord& r) {
        return std::tie(r.processKey, r.host, r.process, r.id, r.raised, r.acknowledged, r.text, r.severity, r.time,
                        r.user, r.stale, r.acknowledging, r.problem);
    };
    return fields(a) == fields(b);
}

bool Same(const SourceRecord& a, const SourceRecord& b)
{
    const auto fields = [](const SourceRecord& r) {
        return std::tie(r.processKey, r.host, r.process, r.hostStatus, r.processStatus, r.problem);
    };
    return fields(a) == fields(b);
}

// Case is ignored, so "beta" sorts before "Gamma".
bool LessText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

const QColor kUnacknowledgedBackground(255, 200, 200);
const QColor kStaleForeground(128, 128, 128);

} // namespace

AlarmTableModel::AlarmTableModel(QObject* parent) : QAbstractTableModel(parent) {}

bool AlarmTableModel::Acknowledgeable(const AlarmRecord& alarm)
{
    // A cleared alarm that was never acknowledged can still be acknowledged.
    return !alarm.acknowledged && !alarm.acknowledging;
}

void AlarmTableModel::SetContents(network::alarms::AlarmBoard::Contents contents)
{
    // A failure is kept only while the new contents still hold that alarm unacknowledged; once it
    // is acknowledged or gone, the failure is dropped.
    std::erase_if(failures_, [&](const auto& failure) {
        return std::none_of(contents.alarms.begin(), contents.alarms.end(), [&](const AlarmRecord& alarm) {
            return !alarm.acknowledged && alarm.processKey == failure.first.first && alarm.id == failure.first.second;
        });
    });

    // The rows count as the same when the counts match and the keys match position by position.
    // Only then do the existing row positions, and with them the selection, stay valid; any
    // difference resets the model.
    const bool sameRows = contents.sources.size() == sources_.size() && contents.alarms.size() == alarms_.size()
        && std::equal(sources_.begin(), sources_.end(), contents.sources.begin(),
                      [](const SourceRecord& a, const SourceRecord& b) { return a.processKey == b.processKey; })
        && std::equal(alarms_.begin(), alarms_.end(), contents.alarms.begin(), [](const AlarmRecord& a, const AlarmRecord& b) {
               return a.processKey == b.processKey && a.id == b.id;
           });
    if (!sameRows) {
        beginResetModel();
        sources_ = std::move(contents.sources);
        alarms_ = std::move(contents.alarms);
        endResetModel();
        return;
    }

    // The same rows: announce the span of those that changed.
    int first = -1;
    int last = -1;
    const auto changed = [&](int row) {
        if (first < 0)
            first = row;
        last = row;
    };
    for (std::size_t i = 0; i < sources_.size(); ++i)
        if (!Same(sources_[i], contents.sources[i])) {
            sources_[i] = std::move(contents.sources[i]);
            changed(static_cast<int>(i));
        }
    for (std::size_t i = 0; i < alarms_.size(); ++i)
        if (!Same(alarms_[i], contents.alarms[i])) {
            alarms_[i] = std::move(contents.alarms[i]);
            changed(StatusCount() + static_cast<int>(i));
        }
    // Nothing is emitted when no record differs.
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

const AlarmRecord* AlarmTableModel::Alarm(int row) const
{
    // With StatusCount 2, row 1 gives -1 and returns null because it is a status line; row 2 gives
    // alarms_[0]; RowOf's -1 also returns null.
    const int at = row - StatusCount();
    if (at < 0 || at >= static_cast<int>(alarms_.size()))
        return nullptr;
    return &alarms_[static_cast<std::size_t>(at)];
}

QString AlarmTableModel::ShownId(const network::alarms::AlarmRecord& alarm)
{
    // The id passes through ShownPeerText with this limit, and sorting uses the same form the
    // table shows.
    constexpr std::size_t kLongestId = 200;
    return QString::fromStdString(network::protocol::ShownPeerText(alarm.id, kLongestId));
}

int AlarmTableModel::RowOf(const std::string& processKey, const std::string& id) const
{
    const auto found = std::find_if(alarms_.begin(), alarms_.end(), [&](const AlarmRecord& alarm) {
        return alarm.processKey == processKey && alarm.id == id;
    });
    // The row found includes the status-line offset; -1 means the key is not in the table.
    return found == alarms_.end() ? -1 : StatusCount() + static_cast<int>(found - alarms_.begin());
}

bool AlarmTableModel::AnyAcknowledging() const
{
    return std::any_of(alarms_.begin(), alarms_.end(), [](const AlarmRecord& alarm) { return alarm.acknowledging; });
}

void AlarmTableModel::SetAcknowledgeFailure(const std::string& processKey, const std::string& id, std::string why)
{
    const int row = RowOf(processKey, id);
    // No failure is stored for an alarm that is not in the table.
    if (row < 0)
        return;
    if (why.empty())
        failures_.erase({processKey, id});
    else
        failures_[{processKey, id}] = std::move(why);
    // The whole row is announced so that the tool tip and the icon refresh.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

QString AlarmTableModel::ProblemOf(const AlarmRecord& alarm) const
{
    QString problem = QString::fromStdString(alarm.problem);
    const auto failure = failures_.find({alarm.processKey, alarm.id});
    // The board may have noted the same refusal in the record.
    if (failure != failures_.end() && !problem.contains(QString::fromStdString(failure->second))) {
        // A refusal already contained in the record's problem is not repeated; otherwise it is
        // added on its own line.
        if (!problem.isEmpty())
            problem += QLatin1Char('\n');
        problem += QString::fromStdString(failure->second);
    }
    return problem;
}

bool AlarmTableModel::Less(int left, int right, int column) const
{
    const AlarmRecord* a = Alarm(left);
    const AlarmRecord* b = Alarm(right);
    // Status lines compare as not less here; AlarmFilterModel orders them before this is reached.
    if (a == nullptr || b == nullptr)
        return false;
    switch (column) {
    // Time and severity compare by value; the text columns compare their shown text ignoring case.
    case TimeColumn: return a->time < b->time;
    case ProcessColumn: return LessText(QString::fromStdString(a->processKey), QString::fromStdString(b->processKey));
    case AlarmColumn: return LessText(ShownId(*a), ShownId(*b));
    case StateColumn: return LessText(StateText(*a), StateText(*b));
    case SeverityColumn: return a->severity < b->severity;
    case TextColumn: return LessText(QString::fromStdString(a->text), QString::fromStdString(b->text));
    case AcknowledgedByColumn: return LessText(AcknowledgedByText(*a), AcknowledgedByText(*b));
    default: return false;
    }
}

int AlarmTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : StatusCount() + static_cast<int>(alarms_.size());
}

int AlarmTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AlarmTableModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects invalid indexes and child indexes before any vector is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() < StatusCount())
        return StatusData(sources_[static_cast<std::size_t>(index.row())], index.column(), role);
    // Alarm is not null here, because every valid row at or past StatusCount is an alarm row.
    return AlarmData(*Alarm(index.row()), index.column(), role);
}

QVariant AlarmTableModel::AlarmData(const AlarmRecord& alarm, int column, int role) const
{
    // Only a raised alarm not yet acknowledged is bold and pink; a cleared unacknowledged alarm
    // looks plain.
    const bool unacknowledged = alarm.raised && !alarm.acknowledged;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TimeColumn: return TimeText(alarm.time);
        case ProcessColumn: return QString::fromStdString(alarm.processKey);
        case AlarmColumn: return ShownId(alarm);
        case StateColumn: return StateText(alarm);
        case SeverityColumn: return static_cast<int>(alarm.severity);
        case TextColumn: return QString::fromStdString(alarm.text);
        case AcknowledgedByColumn: return AcknowledgedByText(alarm);
        default: return {};
        }
    case Qt::FontRole: {
        if (!unacknowledged)
            return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::BackgroundRole: return unacknowledged ? QVariant(QBrush(kUnacknowledgedBackground)) : QVariant();
    case Qt::ForegroundRole: return alarm.stale ? QVariant(QBrush(kStaleForeground)) : QVariant();
    case Qt::ToolTipRole: {
        const QString problem = ProblemOf(alarm);
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    case Qt::DecorationRole:
        // The warning icon appears only in the Text column, only for a row with a problem, and
        // only when an application style exists.
        if (column != TextColumn || ProblemOf(alarm).isEmpty() || QApplication::style() == nullptr)
            return {};
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // These roles let views and the proxy tell status lines and acknowledged alarms apart without
    // reading the records.
    case StatusLineRole: return false;
    case AcknowledgedRole: return alarm.acknowledged;
    default: return {};
    }
}

QVariant AlarmTableModel::StatusData(const SourceRecord& source, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ProcessColumn: return QString::fromStdString(source.processKey);
        case StateColumn: return StatusStateText(source);
        case TextColumn: return QString::fromStdString(source.problem);
        // Status lines show empty text in the columns they do not use.
        default: return QString();
        }
    case Qt::FontRole: {
        QFont font;
        font.setItalic(true);
        return font;
    }
    case Qt::ToolTipRole: return source.problem.empty() ? QVariant() : QVariant(QString::fromStdString(source.problem));
    case StatusLineRole: return true;
    case AcknowledgedRole: return false;
    default: return {};
    }
}

QVariant AlarmTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case TimeColumn: return QStringLiteral("Time");
        case ProcessColumn: return QStringLiteral("Process");
        case AlarmColumn: return QStringLiteral("Alarm");
        case StateColumn: return QStringLiteral("State");
        case SeverityColumn: return QStringLiteral("Severity");
        case TextColumn: return QStringLiteral("Text");
        case AcknowledgedByColumn: return QStringLiteral("Acknowledged by");
        default: return {};
        }
    case Qt::InitialSortOrderRole:
        // The first click on Time lists the newest first; on the others, A to Z.
        return section == TimeColumn ? Qt::DescendingOrder : Qt::AscendingOrder;
    default: return {};
    }
}

} // namespace qv::controls
