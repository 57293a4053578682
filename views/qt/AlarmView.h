#pragma once
/// \file
/// The alarm pane: it hosts the alarm control, which fills it, and keeps
/// the control following the processes of the watched items (see
/// DocumentAlarmView, which takes the document's notices).

#include "controls/AlarmControlApi.h"
#include "views/alarms/DocumentAlarmView.h"

#include <QWidget>

#include <memory>

namespace qv::views {

/// A new alarm control for the pane; its widget starts under `parent`
/// (null: none) until the pane adopts it.
std::unique_ptr<controls::AlarmControlApi> NewAlarmControl(QWidget* parent);

class CAlarmView final : public QWidget {
    Q_OBJECT

public:
    /// Takes `control` (not null) as the pane's: its widget is parented to
    /// the pane and goes with it. Sets the control up with `login` and
    /// registers with `document`, which must outlive the pane. The control
    /// refusing its set-up throws its AutomationError.
    CAlarmView(document::CMonitorDoc& document, std::unique_ptr<controls::AlarmControlApi> control,
               const AlarmLogin& login, QWidget* parent = nullptr);
    ~CAlarmView() override;

    controls::AlarmControlApi& Control() noexcept { return *control_; }
    DocumentAlarmView& Core() noexcept { return *core_; }

    /// View > Refresh while the pane is active: the display starts again.
    void Refresh() { core_->Restart(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The core goes first: it refers to the control.
    std::unique_ptr<controls::AlarmControlApi> control_;
    std::unique_ptr<DocumentAlarmView> core_;
};

} // namespace qv::views
