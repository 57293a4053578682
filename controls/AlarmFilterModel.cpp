/*
 * Filters and sorts AlarmTableModel rows for the view. A row with no alarm record is a status
 * line: filtering always keeps it, and sorting puts it first in either direction. Comparisons
 * between two alarms are handed to the model's Less.
 */
#include "controls/AlarmFilterModel.h"

#include "controls/AlarmTableModel.h"

namespace qv::controls {

AlarmFilterModel::AlarmFilterModel(AlarmTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source)
{
    setSourceModel(source);
}

void AlarmFilterModel::SetUnacknowledgedOnly(bool only)
{
    // Filtering is only redone when the setting changes.
    if (only == unacknowledgedOnly_)
        return;
    unacknowledgedOnly_ = only;
    invalidateRowsFilter();
}

bool AlarmFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!unacknowledgedOnly_)
        return true;
    const auto* alarm = source_->Alarm(sourceRow);
    return alarm == nullptr || !alarm->acknowledged;
}

bool AlarmFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const bool leftIsStatus = source_->Alarm(left.row()) == nullptr;
    const bool rightIsStatus = source_->Alarm(right.row()) == nullptr;
    if (leftIsStatus || rightIsStatus) {
        // The view reverses the comparison for a descending order; answer so
        // that a status line still comes first.
        if (leftIsStatus == rightIsStatus)
            return false;
        // Ascending with a status line on the left returns true, putting it first. Descending with
        // a status line on the right also returns true, and the view's reversed order then puts
        // that status line first as well.
        return (sortOrder() == Qt::AscendingOrder) == leftIsStatus;
    }
    return source_->Less(left.row(), right.row(), left.column());
}

} // namespace qv::controls
