/*
 * Keeps the bookkeeping for reported writes that await an answer: a map from request id to topic,
 * deadline and callback, and a count of waiting writes per topic. It also holds two queues, ended
 * writes and released topics, which the owner drains with TakeEnded and TakeUnusedTopics. A
 * topic's count decides when it must be subscribed (first waiter) and when unsubscribed (last
 * waiter gone). OnAnswer and Expire end writes through End, which queues the callback instead of
 * calling it.
 */
#include "network/realtime/PendingWrites.h"

#include "network/protocol/WriteResult.h"

#include <algorithm>

namespace qv::network::realtime {

void ReportWriteOutcome(const WriteOutcomeCallback& done, const WriteOutcome& outcome) noexcept
{
    if (!done)
        return;
    try {
        done(outcome);
    } catch (...) {
    }
}

bool PendingWrites::Add(const std::string& id, const std::string& topic, Clock::time_point deadline,
                        WriteOutcomeCallback& done)
{
    // The entry starts with an empty callback. `done` is moved in only after topics_ has taken the
    // topic, so a throw leaves `done` with the caller.
    const auto [entry, added] = pending_.try_emplace(id, Pending{topic, deadline, {}});
    if (!added)
        return false; // ids are never reused; a second Add of one is ignored
    int* refs = nullptr;
    try {
        refs = &topics_[topic];
    } catch (...) {
        pending_.erase(entry);
        throw;
    }
    entry->second.done = std::move(done);
    // Example: the first write on topic T makes its count 1 and returns true; a second write makes
    // it 2 and returns false.
    if (++*refs > 1)
        return false;
    // A topic given up but not yet unsubscribed is still subscribed.
    if (const auto old = std::find(unused_.begin(), unused_.end(), topic); old != unused_.end()) {
        // Taking the topic off the unused list keeps it subscribed while this write waits.
        unused_.erase(old);
        return false;
    }
    return true;
}

void PendingWrites::Cancel(const std::string& id, WriteOutcomeCallback& done)
{
    const auto found = pending_.find(id);
    if (found == pending_.end())
        return;
    // The callback goes back to the caller instead of into ended_.
    done = std::move(found->second.done);
    // The topic is moved out before erase destroys the entry.
    const std::string topic = std::move(found->second.topic);
    pending_.erase(found);
    ReleaseTopic(topic);
}

bool PendingWrites::Awaits(std::string_view topic) const
{
    return topics_.find(topic) != topics_.end();
}

void PendingWrites::OnAnswer(std::string_view topic, std::string_view payload, bool retained)
{
    if (retained)
        return;
    protocol::WriteResult result;
    try {
        // A payload that cannot be decoded is dropped, and the write keeps waiting until its
        // deadline.
        result = protocol::DecodeWriteResult(payload);
    } catch (...) {
        return;
    }
    const auto found = pending_.find(result.id);
    if (found == pending_.end() || found->second.topic != topic)
        return;
    WriteOutcome outcome{result.status, std::move(result.text)};
    // Example: a reported -100 becomes -1 (Failed), so NoAnswer and the codes below it come only
    // from the library.
    if (outcome.status <= WriteStatus::NoAnswer)
        outcome.status = WriteStatus::Failed;
    End(found, std::move(outcome));
}

void PendingWrites::Expire(Clock::time_point now)
{
    for (auto at = pending_.begin(); at != pending_.end();) {
        // The successor is taken before End erases the current entry and invalidates `at`.
        const auto next = std::next(at);
        if (at->second.deadline <= now)
            End(at, {WriteStatus::NoAnswer, {}});
        at = next;
    }
}

void PendingWrites::EndAll(std::int32_t status)
{
    // With room reserved first, the pushes below do not reallocate, and a throwing reserve has
    // moved nothing.
    ended_.reserve(ended_.size() + pending_.size());
    for (auto& [id, write] : pending_)
        ended_.push_back({std::move(write.done), {status, {}}});
    pending_.clear();
    topics_.clear();
    unused_.clear();
}

std::vector<PendingWrites::Ended> PendingWrites::TakeEnded()
{
    std::vector<Ended> ended;
    // Swapping hands over the queue and leaves it empty.
    ended.swap(ended_);
    return ended;
}

std::vector<std::string> PendingWrites::TakeUnusedTopics()
{
    std::vector<std::string> unused;
    unused.swap(unused_);
    return unused;
}

void PendingWrites::End(PendingMap::iterator found, WriteOutcome outcome)
{
    // Room first: when there is none the write stays pending, its callback kept.
    ended_.reserve(ended_.size() + 1);
    ended_.push_back({std::move(found->second.done), std::move(outcome)});
    const std::string topic = std::move(found->second.topic);
    pending_.erase(found);
    ReleaseTopic(topic);
}

void PendingWrites::ReleaseTopic(const std::string& topic)
{
    const auto found = topics_.find(topic);
    // An unknown topic, or one that still has waiting writes, is left alone; at zero its count
    // entry is removed and the topic is queued as unused.
    if (found == topics_.end() || --found->second > 0)
        return;
    topics_.erase(found);
    try {
        unused_.push_back(topic);
    } catch (...) {
        // The broker goes on sending answers no write waits for; harmless.
    }
}

} // namespace qv::network::realtime
