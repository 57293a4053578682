#pragma once
/// \file
/// What the alarm pane asks of its alarm control: the numbered properties
/// and methods it uses, one member each. AlarmControl implements it; tests
/// give the pane a fake that records the calls. Every member may throw
/// AutomationError, the control's way of refusing a call.

#include <stdexcept>
#include <string>

class QWidget;

namespace qv::controls {

/// A call the control refused; `what()` says why.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The display settings, the object of the control's property 1.
class AlarmDisplayApi {
public:
    /// Property 14: 1 lists the newest alarms first, 0 the oldest first.
    virtual void SetNewestFirst(int newestFirst) = 0;

protected:
    ~AlarmDisplayApi() = default;
};

class AlarmControlApi {
public:
    virtual ~AlarmControlApi() = default;

    /// The control's window, which the pane parents and lays out.
    virtual QWidget* Widget() = 0;

    virtual AlarmDisplayApi& Display() = 0;                        ///< property 1 (get)
    virtual void SetUnacknowledgedOnly(bool only) = 0;             ///< property 5
    virtual void SetActive(bool active) = 0;                       ///< property 7
    virtual void SetUserName(const std::string& user) = 0;         ///< property 9
    virtual void SetPassword(const std::string& password) = 0;     ///< property 10
    virtual void SetAcknowledgeEnabled(bool enabled) = 0;          ///< property 11
    virtual void FollowAlarms(const std::string& processKey) = 0;   ///< method 12
    virtual void FollowRunState(const std::string& processKey) = 0; ///< method 13
    virtual void ForgetAll() = 0;                                  ///< method 15
};

} // namespace qv::controls
