#include "views/qt/BrowserView.h"

#include "document/MonitorDoc.h"

namespace qv::views {

CBrowserView::CBrowserView(document::CMonitorDoc& document, QWidget* parent) : QWidget(parent), document_(document)
{
    setFocusPolicy(Qt::StrongFocus);
    // An empty list's background until the control fills the pane.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    document_.AddView(this);
}

CBrowserView::~CBrowserView()
{
    document_.RemoveView(this);
}

} // namespace qv::views
