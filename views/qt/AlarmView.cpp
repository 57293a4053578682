#include "views/qt/AlarmView.h"

#include "document/MonitorDoc.h"

namespace qv::views {

CAlarmView::CAlarmView(document::CMonitorDoc& document, QWidget* parent) : QWidget(parent), document_(document)
{
    setFocusPolicy(Qt::StrongFocus);
    // An empty list's background until the control fills the pane.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    document_.AddView(this);
}

CAlarmView::~CAlarmView()
{
    document_.RemoveView(this);
}

} // namespace qv::views
