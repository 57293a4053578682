#pragma once
/// \file
/// The alarm table as shown: sorted by any column with the status lines
/// kept at the top in either order, and, on demand, only the alarms not
/// yet acknowledged.

#include <QSortFilterProxyModel>

namespace qv::controls {

class AlarmTableModel;

class AlarmFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit AlarmFilterModel(AlarmTableModel* source, QObject* parent = nullptr);

    /// Hides the acknowledged alarms (status lines stay).
    void SetUnacknowledgedOnly(bool only);
    bool UnacknowledgedOnly() const { return unacknowledgedOnly_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    AlarmTableModel* source_;
    bool unacknowledgedOnly_ = false;
};

} // namespace qv::controls
