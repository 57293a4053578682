#pragma once
/// \file
/// The alarm pane. It holds the place of the alarm control in the main
/// frame and takes part in the document's notices as the alarm view; until
/// the control is built the pane stays empty.

#include "document/DocumentViews.h"

#include <QWidget>

namespace qv::views {

class CAlarmView final : public QWidget, public document::DocumentView, public document::AlarmView {
    Q_OBJECT

public:
    /// Registers with `document` as its alarm view; `document` must outlive
    /// the pane.
    explicit CAlarmView(document::CMonitorDoc& document, QWidget* parent = nullptr);
    ~CAlarmView() override;

    // document::DocumentView
    document::AlarmView* AsAlarmView() override { return this; }
    // document::AlarmView
    void ForgetAll() override {}
    void LoadItems(const document::ItemBatch&) override {}
    void AddItems(const document::ItemBatch&) override {}

private:
    document::CMonitorDoc& document_;
};

} // namespace qv::views
