/*
 * Builds the alarm pane's widget shell. A factory makes the concrete control. The pane parents the
 * control's window to itself and keeps it filling the pane's rect. It then hands the control to a
 * DocumentAlarmView, which sets the control up and registers with the document.
 */
#include "views/qt/AlarmView.h"

#include "controls/AlarmControl.h"

#include <QResizeEvent>

#include <cassert>

namespace qv::views {

std::unique_ptr<controls::AlarmControlApi> NewAlarmControl(QWidget* parent)
{
    // The data servers' port comes from the store, as for every connection.
    return std::make_unique<controls::AlarmControl>(network::alarms::AlarmBoardOptions{}, parent);
}

CAlarmView::CAlarmView(document::CMonitorDoc& document, std::unique_ptr<controls::AlarmControlApi> control,
                       const AlarmLogin& login, QWidget* parent)
    : QWidget(parent), control_(std::move(control))
{
    assert(control_ != nullptr);
    setFocusPolicy(Qt::StrongFocus);
    QWidget* window = control_->Widget();
    window->setParent(this);
    window->setGeometry(rect());
    window->show();
    setFocusProxy(window);
    // This is made last, once the window belongs to the pane; its set-up calls can throw
    // AutomationError out of this constructor.
    core_ = std::make_unique<DocumentAlarmView>(document, *control_, login);
}

CAlarmView::~CAlarmView() = default;

void CAlarmView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    control_->Widget()->setGeometry(rect());
}

} // namespace qv::views
