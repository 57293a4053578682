#pragma once
/// \file
/// The alarm list as a view of the monitor document, without widgets: it
/// keeps the alarm control following exactly the processes of the watched
/// items. The pane's widget is a thin shell over this; tests drive it with
/// a control that records the calls.

#include "controls/AlarmControlApi.h"
#include "document/DocumentViews.h"
#include "views/alarms/ProcessTable.h"

#include <string>

namespace qv::views {

/// The login the control's connections use (8-bit text).
struct AlarmLogin {
    std::string user;
    std::string password;
};

class DocumentAlarmView final : public document::DocumentView, public document::AlarmView {
public:
    /// Sets `control` up (login, live display with acknowledgement, all
    /// alarms shown, newest first, nothing followed), then registers with
    /// `document`. The control refusing any of it throws its
    /// AutomationError, and nothing is registered. `document` and `control`
    /// must outlive the view.
    DocumentAlarmView(document::CMonitorDoc& document, controls::AlarmControlApi& control, const AlarmLogin& login);
    ~DocumentAlarmView() override;
    DocumentAlarmView(const DocumentAlarmView&) = delete;
    DocumentAlarmView& operator=(const DocumentAlarmView&) = delete;

    /// Empties the control's display and shows the live state again.
    void Restart();
    const ProcessTable& Table() const noexcept { return table_; }

    // document::DocumentView
    document::AlarmView* AsAlarmView() override { return this; }
    /// Items a browser view added (already filtered by the data view) are
    /// followed in batch order; rows a data view removed are looked up in
    /// that view while their records still exist, and let go. Other notices
    /// change nothing.
    void OnUpdate(document::DocumentView* sender, const document::UpdateHint& hint) override;

    // document::AlarmView. The control refusing a call after set-up changes
    // nothing here: the table keeps counting the watched items, and the
    // document's operation goes on.
    void ForgetAll() override;
    /// Forgets everything, then follows the batch from the last record to
    /// the first.
    void LoadItems(const document::ItemBatch& batch) override;
    void AddItems(const document::ItemBatch& batch) override;

private:
    void AddItem(const std::string& url);
    void RemoveItem(const std::string& url);
    void Follow(const std::string& key);
    void Forget();

    document::CMonitorDoc& document_;
    controls::AlarmControlApi& control_;
    ProcessTable table_;
};

} // namespace qv::views
