#pragma once
/// \file
/// The alarm control: a table of the alarms of the followed processes, live,
/// with acknowledgement, for the alarm pane. It owns an AlarmBoard and shows
/// its snapshots; everything here runs on the user-interface thread.
///
/// Following (methods 12, 13 and 15), the login and a restart are gathered
/// and handed to the board once per turn of the event loop, so that
/// "forget all, then follow the rest again" keeps what stays.

#include "controls/AlarmControlApi.h"
#include "network/alarms/AlarmBoard.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QTableView;
class QTimer;

namespace qv::controls {

class AlarmFilterModel;
class AlarmTableModel;

class AlarmControl final : public QWidget, public AlarmControlApi, public AlarmDisplayApi {
    Q_OBJECT

public:
    /// `options` are the board's (tests give the data servers' port).
    explicit AlarmControl(network::alarms::AlarmBoardOptions options = {}, QWidget* parent = nullptr);
    /// Ends the board first, so that no change notice outlives the control.
    ~AlarmControl() override;

    QWidget* Widget() override { return this; }

    /// Property 1: the display settings (this control).
    AlarmDisplayApi& Display() override { return *this; }
    /// Property 14 of the display settings: 1 sorts by time, newest first;
    /// 0 oldest first.
    void SetNewestFirst(int newestFirst) override;
    /// Property 5: true hides the acknowledged alarms.
    void SetUnacknowledgedOnly(bool only) override;
    /// Property 7: false empties the table and stops showing changes; true
    /// (from false) reads every followed process afresh and shows them again.
    void SetActive(bool active) override;
    bool Active() const { return active_; }
    /// Properties 9 and 10: the login the board's connections carry (8-bit text).
    void SetUserName(const std::string& user) override;
    void SetPassword(const std::string& password) override;
    /// Property 11: whether the Acknowledge action is offered.
    void SetAcknowledgeEnabled(bool enabled) override;
    /// Method 12: follows the alarms of process `processKey` ("\\host\process",
    /// or "" for a URL that names none).
    void FollowAlarms(const std::string& processKey) override;
    /// Method 13: also follows the run state of process `processKey`.
    void FollowRunState(const std::string& processKey) override;
    /// Method 15: forgets every followed process.
    void ForgetAll() override;

    /// Acknowledges every selected alarm that can be; what fails shows in
    /// its row's tool tip and in the status line below the table.
    void AcknowledgeSelected();

    /// What the board follows (after the turn that gathered the changes).
    std::vector<network::alarms::FollowedProcess> Followed() const;
    QTableView* Table() const { return table_; }
    /// The rows as the board gave them, before sorting and filtering.
    AlarmTableModel* Model() const { return model_; }
    QAction* AcknowledgeAction() const { return acknowledge_; }
    /// The status line: the last acknowledgement that failed, or empty.
    QString StatusText() const;

private:
    using AlarmKey = std::pair<std::string, std::string>;

    void PostRead();
    void ReadBoard();
    void PostApply();
    void ApplyPending();
    void Follow(const std::string& processKey, bool alarms, bool runState);
    void ShowMenuAt(const QPoint& position);
    /// The selected alarms by (process key, id), in display order.
    std::vector<AlarmKey> SelectedAlarms() const;
    void Select(const std::vector<AlarmKey>& alarms);
    void UpdateActions();
    void NoteAcknowledgeAnswers();
    void ShowStatus(const QString& text);

    AlarmTableModel* model_;
    AlarmFilterModel* filter_;
    QTableView* table_;
    QLabel* status_;
    QAction* acknowledge_;
    QTimer* acknowledgeTimer_;

    bool active_ = true;
    bool acknowledgeEnabled_ = true;
    /// What 12, 13 and 15 made of the followed list, and what waits for the
    /// next turn of the event loop.
    std::vector<network::alarms::FollowedProcess> followed_;
    bool followedChanged_ = false;
    bool loginChanged_ = false;
    bool reloadWanted_ = false;
    bool applyPosted_ = false;
    std::string user_;
    std::string password_;
    /// Alarms whose acknowledgement was sent from here and not yet answered.
    std::set<AlarmKey> pending_;
    std::atomic<bool> readPosted_{false};
    /// Last: destroyed first (and explicitly in the destructor).
    std::unique_ptr<network::alarms::AlarmBoard> board_;
};

} // namespace qv::controls
