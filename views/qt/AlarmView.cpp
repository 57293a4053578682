#include "views/qt/AlarmView.h"

#include <QResizeEvent>

#include <cassert>

namespace qv::views {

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
    core_ = std::make_unique<DocumentAlarmView>(document, *control_, login);
}

CAlarmView::~CAlarmView() = default;

void CAlarmView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    control_->Widget()->setGeometry(rect());
}

} // namespace qv::views
