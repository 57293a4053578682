#pragma once
/// \file
/// The network browser's pane. It holds the place of the browser control in
/// the main frame and takes part in the document's notices as the browser;
/// until the control is built the pane stays empty.

#include "document/DocumentViews.h"

#include <QWidget>

namespace qv::views {

class CBrowserView final : public QWidget, public document::DocumentView, public document::BrowserView {
    Q_OBJECT

public:
    /// Registers with `document` as its browser view; `document` must
    /// outlive the pane.
    explicit CBrowserView(document::CMonitorDoc& document, QWidget* parent = nullptr);
    ~CBrowserView() override;

    // document::DocumentView
    document::BrowserView* AsBrowserView() override { return this; }
    // document::BrowserView
    void RefreshTree() override {}

private:
    document::CMonitorDoc& document_;
};

} // namespace qv::views
