// TEMPORARY: an inert alarm control that answers every call and shows an
// empty list, so that the pane can be built and tested before the real
// control is wired in here.

#include "views/qt/AlarmView.h"

#include <QWidget>

namespace qv::views {
namespace {

class InertDisplay final : public controls::AlarmDisplayApi {
public:
    void SetNewestFirst(int) override {}
};

class InertAlarmControl final : public controls::AlarmControlApi {
public:
    explicit InertAlarmControl(QWidget* parent) : widget_(new QWidget(parent))
    {
        widget_->setAutoFillBackground(true);
        widget_->setBackgroundRole(QPalette::Base);
    }
    ~InertAlarmControl() override { delete widget_; }

    QWidget* Widget() override { return widget_; }
    controls::AlarmDisplayApi& Display() override { return display_; }
    void SetUnacknowledgedOnly(bool) override {}
    void SetActive(bool) override {}
    void SetUserName(const std::string&) override {}
    void SetPassword(const std::string&) override {}
    void SetAcknowledgeEnabled(bool) override {}
    void FollowAlarms(const std::string&) override {}
    void FollowRunState(const std::string&) override {}
    void ForgetAll() override {}

private:
    QWidget* widget_;
    InertDisplay display_;
};

} // namespace

std::unique_ptr<controls::AlarmControlApi> NewAlarmControl(QWidget* parent)
{
    return std::make_unique<InertAlarmControl>(parent);
}

} // namespace qv::views
