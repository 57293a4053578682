#pragma once
/// \file
/// The alarm table as a Qt item model: a column adapter over snapshots of
/// an AlarmBoard. A line for each process whose alarms cannot be read comes
/// first, then the alarms in the order the board first read them; sorting
/// and filtering are left to AlarmFilterModel.

#include "network/alarms/AlarmBoard.h"

#include <QAbstractTableModel>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::controls {

class AlarmTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        TimeColumn,
        ProcessColumn,
        AlarmColumn,
        StateColumn,
        SeverityColumn,
        TextColumn,
        AcknowledgedByColumn,
        ColumnCount
    };

    enum Role {
        /// Whether the row is a status line rather than an alarm (bool).
        StatusLineRole = Qt::UserRole + 1,
        /// Whether the alarm is acknowledged (bool; false for status lines).
        AcknowledgedRole,
    };

    explicit AlarmTableModel(QObject* parent = nullptr);

    /// Shows `contents` in place of what was shown. Rows that stay in place
    /// are updated without a reset, so views keep their selection.
    void SetContents(network::alarms::AlarmBoard::Contents contents);

    /// The alarm in `row`; null for a status line or a row out of range.
    const network::alarms::AlarmRecord* Alarm(int row) const;
    /// The row of alarm `id` of `processKey`; -1 when it is not shown.
    /// The alarm's id as the table shows it: its control characters as
    /// spaces, a long one cut. Acknowledgements use the id itself.
    static QString ShownId(const network::alarms::AlarmRecord& alarm);
    int RowOf(const std::string& processKey, const std::string& id) const;
    /// Whether any alarm waits for the answer to an acknowledgement.
    bool AnyAcknowledging() const;

    /// An alarm that can be acknowledged: not yet acknowledged, nor waiting
    /// for the answer to an acknowledgement.
    static bool Acknowledgeable(const network::alarms::AlarmRecord& alarm);
    /// Why sending an acknowledgement of alarm `id` of `processKey` failed,
    /// shown in its row until the alarm goes or is acknowledged; empty
    /// forgets it.
    void SetAcknowledgeFailure(const std::string& processKey, const std::string& id, std::string why);

    /// Whether row `left` sorts before row `right` by `column`, in ascending
    /// order (status lines aside).
    bool Less(int left, int right, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    using AlarmKey = std::pair<std::string, std::string>;

    QVariant AlarmData(const network::alarms::AlarmRecord& alarm, int column, int role) const;
    QVariant StatusData(const network::alarms::SourceRecord& source, int column, int role) const;
    QString ProblemOf(const network::alarms::AlarmRecord& alarm) const;
    int StatusCount() const { return static_cast<int>(sources_.size()); }

    std::vector<network::alarms::SourceRecord> sources_;
    std::vector<network::alarms::AlarmRecord> alarms_;
    /// Acknowledgements that could not be sent, by (process key, id).
    std::map<AlarmKey, std::string> failures_;
};

} // namespace qv::controls
