#include "DemoAlarms.h"

#include "network/publisher/Publisher.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace qv::tools {

bool Recurring::Holds(double now) const
{
    return now >= first && std::fmod(now - first, period) < length;
}

DemoAlarms::DemoAlarms(network::publisher::Publisher& publisher, std::chrono::milliseconds keep)
    : publisher_(publisher), keep_(keep)
{
    // The demo has no operator roles: whoever acknowledges is taken.
    publisher_.SetAckHandler(
        [this](const std::string& id, const std::string&, const std::string&) { Acknowledged(id); });
}

void DemoAlarms::Declare(std::string_view id, std::string_view text, std::uint16_t severity, std::string_view path)
{
    std::lock_guard lock(mutex_);
    Alarm alarm;
    alarm.text = text;
    alarm.severity = severity;
    alarm.path = path;
    alarms_.insert_or_assign(std::string(id), std::move(alarm));
    publisher_.DeclareAlarm(id, text, severity, path);
}

void DemoAlarms::Set(std::string_view id, bool condition)
{
    std::lock_guard lock(mutex_);
    const auto found = alarms_.find(id);
    assert(found != alarms_.end() && "alarms are declared before they are set");
    if (found == alarms_.end())
        return;
    Alarm& alarm = found->second;
    if (condition && !alarm.raised) {
        // Raising resets the acknowledgement, here as in the publisher.
        publisher_.RaiseAlarm(id, alarm.text, alarm.severity, alarm.path);
        alarm.listed = true;
        alarm.raised = true;
        alarm.acknowledged = false;
    } else if (!condition && alarm.raised) {
        publisher_.ClearAlarm(id);
        alarm.raised = false;
        alarm.settled = Clock::now();
    }
}

void DemoAlarms::Acknowledged(const std::string& id)
{
    // The publisher calls this after it has acknowledged the alarm, outside
    // its lock; a raise that slips in between is taken as acknowledged too,
    // which at worst removes that alarm early once it clears.
    std::lock_guard lock(mutex_);
    const auto found = alarms_.find(id);
    if (found == alarms_.end() || !found->second.listed || found->second.acknowledged)
        return;
    found->second.acknowledged = true;
    if (!found->second.raised)
        found->second.settled = Clock::now();
}

void DemoAlarms::RemoveSettled()
{
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto& [id, alarm] : alarms_) {
        if (!alarm.listed || alarm.raised || !alarm.acknowledged || now - alarm.settled < keep_)
            continue;
        publisher_.RemoveAlarm(id);
        publisher_.DeclareAlarm(id, alarm.text, alarm.severity, alarm.path);
        alarm.listed = false;
        alarm.acknowledged = false;
    }
}

} // namespace qv::tools
