#pragma once
/// \file
/// The reported writes one broker connection waits on: each request's id,
/// the answer topic it is answered on and its deadline. Plain data with no
/// network: the connection subscribes and unsubscribes the answer topics it
/// is told to, feeds in their messages, and reports the ended writes
/// outside its lock.

#include "network/realtime/OrvekRealTime.h"

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::network::realtime {

/// Calls `done` (when set) with `outcome`; swallows every exception, which
/// must not reach a thread of the library or the caller of a write.
void ReportWriteOutcome(const WriteOutcomeCallback& done, const WriteOutcome& outcome) noexcept;

/// Not synchronised: the connection guards it with its lock.
class PendingWrites {
public:
    using Clock = std::chrono::steady_clock;

    /// A write that has ended, to be reported.
    struct Ended {
        WriteOutcomeCallback done;
        WriteOutcome outcome;
    };

    /// Waits for the answer to request `id` on `topic` until `deadline`.
    /// `done` is taken (moved from) only when this returns; on an exception
    /// it is left to the caller. True when no other write waits on `topic`,
    /// which is then to be subscribed.
    bool Add(const std::string& id, const std::string& topic, Clock::time_point deadline,
             WriteOutcomeCallback& done);
    /// Takes back the write `id` whose request could not be sent, its
    /// callback into `done`; its topic may become unused.
    void Cancel(const std::string& id, WriteOutcomeCallback& done);

    /// Whether some write waits for an answer on `topic`.
    bool Awaits(std::string_view topic) const;
    /// A message on an answer topic ends the write whose id it carries, when
    /// that write waits on this topic. Retained messages (never a live
    /// answer), payloads that cannot be read and other writers' ids are
    /// ignored. A process cannot claim one of the library's own reasons: such
    /// a status becomes WriteStatus::Failed, its text kept.
    void OnAnswer(std::string_view topic, std::string_view payload, bool retained);
    /// Ends with NoAnswer every write whose deadline has passed.
    void Expire(Clock::time_point now);
    /// Ends every write with `status`. Their topics are forgotten, not
    /// unsubscribed: this is for a connection that is gone.
    void EndAll(std::int32_t status);

    bool Empty() const { return pending_.empty(); }
    /// The writes ended since the last call, in the order they ended.
    std::vector<Ended> TakeEnded();
    /// The answer topics no write waits on any more, to unsubscribe.
    std::vector<std::string> TakeUnusedTopics();

private:
    struct Pending {
        std::string topic;
        Clock::time_point deadline;
        WriteOutcomeCallback done;
    };
    using PendingMap = std::map<std::string, Pending, std::less<>>;

    /// Moves `found` to the ended writes with `outcome`.
    void End(PendingMap::iterator found, WriteOutcome outcome);
    void ReleaseTopic(const std::string& topic);

    PendingMap pending_;
    /// Answer topic to the number of writes that wait on it.
    std::map<std::string, int, std::less<>> topics_;
    std::vector<Ended> ended_;
    std::vector<std::string> unused_;
};

} // namespace qv::network::realtime
