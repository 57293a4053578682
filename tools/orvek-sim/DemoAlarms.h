#pragma once
/// \file
/// The alarms of one demo process: raised and cleared as their conditions
/// come and go, acknowledged by anyone, and removed a while after they are
/// both cleared and acknowledged, so that the list does not grow for ever.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace qv::network::publisher {
class Publisher;
}

namespace qv::tools {

/// A condition that holds for `length` seconds every `period` seconds,
/// from `first` seconds on.
struct Recurring {
    double first;
    double period;
    double length;
    bool Holds(double now) const;
};

/// Wraps the alarm calls of a publisher. Every member may be called from
/// any thread; the publisher is called with this object's lock held, so the
/// state kept here and the state published never disagree.
class DemoAlarms {
public:
    using Clock = std::chrono::steady_clock;

    /// Sets `publisher`'s acknowledge handler, which takes an acknowledgement
    /// from any user. A cleared, acknowledged alarm is removed once `keep`
    /// has passed. The publisher must be stopped before this object goes.
    DemoAlarms(network::publisher::Publisher& publisher, std::chrono::milliseconds keep);
    DemoAlarms(const DemoAlarms&) = delete;
    DemoAlarms& operator=(const DemoAlarms&) = delete;

    /// Lists the alarm in the catalogue, not raised.
    void Declare(std::string_view id, std::string_view text, std::uint16_t severity, std::string_view path);
    /// Raises the declared alarm `id` when `condition` holds and it is not
    /// raised; clears it when `condition` no longer holds.
    void Set(std::string_view id, bool condition);
    /// Removes the alarms that have been cleared and acknowledged for `keep`,
    /// and lists them in the catalogue again, not raised.
    void RemoveSettled();

private:
    struct Alarm {
        std::string text;
        std::uint16_t severity = 0;
        std::string path;
        /// It has a published state: raised at least once since declared or last removed.
        bool listed = false;
        bool raised = false;
        bool acknowledged = false;
        /// When it became both cleared and acknowledged (the later of the two).
        Clock::time_point settled;
    };

    void Acknowledged(const std::string& id);

    network::publisher::Publisher& publisher_;
    const std::chrono::milliseconds keep_;
    std::mutex mutex_;
    std::map<std::string, Alarm, std::less<>> alarms_;
};

} // namespace qv::tools
