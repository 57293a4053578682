/*
 * Keeps the subscriptions of one broker connection, counted by process and by value topic, and
 * turns what the broker sends into queued deliveries. OnMessage and CheckHeartbeats update the
 * shared Process and Topic records, then re-evaluate only the ready subscriptions that index_
 * files under that topic or process; a barrier answer makes its subscriptions ready and evaluates
 * them. Evaluate derives quality, error, value and time; Update compares that with what the
 * subscription showed last and queues a Delivery only when something differs. The caller drains
 * the queue with TakeDeliveries.
 */
#include "network/realtime/SubscriptionTable.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/Topics.h"
#include "network/realtime/OrvekRealTime.h"
#include "network/realtime/SameValue.h"

namespace qv::network::realtime {

namespace proto = protocol;

/// What a subscription is to show.
struct SubscriptionTable::Outcome {
    value::VarData value;
    std::uint64_t quality = 0;
    std::int32_t error = 0;
    fen::AbsTime time = fen::AbsTime::Earliest();
    /// The time is the moment of evaluation, not the value's: it does not by
    /// itself make a change.
    bool timeIsNow = false;
    /// Keep the last value and time delivered, with new quality and error.
    bool keepLast = false;
};

SubscriptionTable::SubscriptionTable() : conditionQuality_(QualityBits::Connecting) {}

std::uint64_t SubscriptionTable::Add(std::int32_t handle, const std::string& process, const std::string& path,
                                     std::vector<std::string>& newTopics)
{
    Sub sub;
    sub.handle = handle;
    sub.process = process;
    sub.path = path;
    sub.valueTopic = proto::NamedTopic(process, proto::TopicKind::Value, path);
    // nextId_ moves on only once everything has succeeded; if a map insertion throws, the index
    // entry made first is undone.
    const std::uint64_t id = nextId_;
    const std::string valueTopic = sub.valueTopic;
    index_.Add(id, process, valueTopic);
    try {
        // operator[] creates a missing record with refs 0, which is how a first reference is
        // recognised.
        Process& owner = processes_[process];
        Topic& topic = topics_[valueTopic];
        // Example: the first subscription to a process adds its state, catalogue and value topics;
        // a second one to another path adds only its value topic; one to the same path adds none.
        if (owner.refs == 0) {
            newTopics.push_back(proto::ProcessTopic(process, proto::TopicKind::State));
            newTopics.push_back(proto::ProcessTopic(process, proto::TopicKind::Catalogue));
        }
        if (topic.refs == 0)
            newTopics.push_back(valueTopic);
        subs_.emplace(id, std::move(sub));
        ++owner.refs;
        ++topic.refs;
    } catch (...) {
        index_.Remove(id, process, valueTopic);
        throw;
    }
    ++nextId_;
    return id;
}

void SubscriptionTable::Remove(std::uint64_t id, std::vector<std::string>& oldTopics)
{
    const auto found = subs_.find(id);
    if (found == subs_.end())
        return;
    const Sub sub = std::move(found->second);
    subs_.erase(found);
    index_.Remove(id, sub.process, sub.valueTopic);
    // A count that reaches zero drops its record and hands back its topic; the state and catalogue
    // topics go only with the process's last subscription.
    if (auto topic = topics_.find(sub.valueTopic); topic != topics_.end() && --topic->second.refs == 0) {
        topics_.erase(topic);
        oldTopics.push_back(sub.valueTopic);
    }
    if (auto process = processes_.find(sub.process); process != processes_.end() && --process->second.refs == 0) {
        processes_.erase(process);
        oldTopics.push_back(proto::ProcessTopic(sub.process, proto::TopicKind::State));
        oldTopics.push_back(proto::ProcessTopic(sub.process, proto::TopicKind::Catalogue));
    }
}

std::optional<SubscriptionTable::Target> SubscriptionTable::TargetOf(std::uint64_t id) const
{
    const auto found = subs_.find(id);
    if (found == subs_.end())
        return std::nullopt;
    return Target{found->second.process, found->second.path};
}

bool SubscriptionTable::ProcessNotRunning(std::string_view name) const
{
    const auto found = processes_.find(name);
    // An unknown process, or one whose state has not come or was emptied, reads as running; a
    // stopped process counts as not running here, while Evaluate shows it only as Inactive.
    if (found == processes_.end() || !found->second.state)
        return false;
    return *found->second.state != proto::RunState::Running || found->second.silent;
}

SubscriptionTable::Outcome SubscriptionTable::Evaluate(const Sub& sub) const
{
    Outcome outcome;
    // Not connected or not yet ready, a subscription shows the connection's condition and keeps
    // its last value and time.
    if (!connected_ || !sub.ready) {
        outcome.quality = conditionQuality_;
        outcome.error = conditionError_;
        outcome.keepLast = true;
        outcome.timeIsNow = true;
        return outcome;
    }
    // Every subscription in subs_ holds a reference to its process and its value topic, so both
    // records exist.
    const Process& process = processes_.find(sub.process)->second;
    const Topic& topic = topics_.find(sub.valueTopic)->second;
    // none shows a default value at the time of evaluation; withValue shows the held message's
    // value and time, or keeps the last one delivered when no message is held.
    auto none = [&](std::uint64_t quality, std::int32_t error) {
        outcome.quality = quality;
        outcome.error = error;
        outcome.timeIsNow = true;
        return outcome;
    };
    auto withValue = [&](std::uint64_t quality, std::int32_t error) {
        if (topic.message) {
            outcome.value = topic.message->value;
            outcome.time = topic.message->time;
        } else {
            outcome.keepLast = true;
        }
        outcome.quality = quality;
        outcome.error = error;
        return outcome;
    };
    // The order decides which condition wins: a refused topic shows AccessDenied even when its
    // process has also failed.
    if (process.denied || topic.denied)
        return none(QualityBits::AccessDenied, ErrorCodes::AccessDenied);
    if (process.failed || topic.failed)
        return withValue(QualityBits::SubscriptionFailure, ErrorCodes::SubscriptionFailed);
    if (process.malformed || topic.malformed)
        return withValue(QualityBits::SubscriptionFailure, ErrorCodes::ProtocolViolation);
    if (!process.state)
        return none(QualityBits::Nonexistant, ErrorCodes::NoSuchVariable);
    // An orderly stop is no failure: the last values stay, marked inactive.
    if (*process.state == proto::RunState::Stopped)
        return withValue(QualityBits::Inactive, 0);
    if (*process.state != proto::RunState::Running || process.silent)
        return withValue(QualityBits::ProcessFailure, ErrorCodes::ProcessFailed);
    if (!process.catalogue)
        return none(QualityBits::Nonexistant, ErrorCodes::NoSuchVariable);
    const auto entry = process.catalogue->find(sub.path);
    if (entry == process.catalogue->end())
        return none(QualityBits::Nonexistant, ErrorCodes::NoSuchVariable);
    if ((entry->second.access & proto::Access::Read) == 0)
        return none(QualityBits::AccessDenied, ErrorCodes::AccessDenied);
    if (!topic.message) {
        if (!entry->second.valued)
            return none(QualityBits::NoKnownValue, 0);
        // An empty message on the value topic takes the variable away.
        if (topic.removed)
            return none(QualityBits::Nonexistant, ErrorCodes::NoSuchVariable);
        // The process publishes a value ahead of the catalogue that calls
        // the variable valued, so once the retained messages are in (the
        // subscription is ready) a missing value is one the broker
        // withholds: its access-control list grants the subscription but
        // does not let the value through.
        return none(QualityBits::AccessDenied, ErrorCodes::AccessDenied);
    }
    outcome.value = topic.message->value;
    outcome.quality = topic.message->quality;
    outcome.error = topic.message->error;
    outcome.time = topic.message->time;
    return outcome;
}

/// Queues the change from what `sub` showed last to `outcome`, if any.
void SubscriptionTable::Update(Sub& sub, Outcome outcome)
{
    if (outcome.keepLast && sub.delivered) {
        outcome.value = sub.lastValue;
        outcome.time = sub.lastTime;
        outcome.timeIsNow = false;
    }
    const bool sameValue = sub.delivered && SameValue(outcome.value, sub.lastValue);
    // A time that is only the moment of evaluation replaces the last time only when the value
    // changed, so an unchanged re-evaluation queues nothing. Example: a process goes silent with
    // its message still held, so the value and the message time stay and only the quality and
    // error bits are set.
    if (outcome.timeIsNow)
        outcome.time = sameValue ? sub.lastTime : fen::CurrentAbsTime();
    // The first delivery carries every bit; later ones carry only what changed, and nothing is
    // queued when nothing did.
    std::uint32_t mask = ChangeMask::All;
    if (sub.delivered) {
        mask = 0;
        if (!sameValue)
            mask |= ChangeMask::Value;
        if (outcome.time != sub.lastTime)
            mask |= ChangeMask::Timestamp;
        if (outcome.quality != sub.lastQuality || outcome.error != sub.lastError)
            mask |= ChangeMask::QualityOrError | ChangeMask::QualityOrError2;
        if (mask == 0)
            return;
    }
    sub.delivered = true;
    sub.lastValue = outcome.value;
    sub.lastQuality = outcome.quality;
    sub.lastError = outcome.error;
    sub.lastTime = outcome.time;
    deliveries_.push_back({sub.handle, mask, std::move(outcome.value), outcome.quality, outcome.error, outcome.time});
}

void SubscriptionTable::UpdateAll()
{
    for (auto& [id, sub] : subs_)
        Update(sub, Evaluate(sub));
}

/// Updates the ready subscriptions among `ids`.
void SubscriptionTable::UpdateReady(std::span<const std::uint64_t> ids)
{
    // Subscriptions that are not ready are left to their barrier answer.
    for (const auto id : ids) {
        const auto found = subs_.find(id);
        if (found != subs_.end() && found->second.ready)
            Update(found->second, Evaluate(found->second));
    }
}

void SubscriptionTable::SetCondition(std::uint64_t quality, std::int32_t error)
{
    // Ready subscriptions of a live connection still evaluate from the broker's data. The
    // condition reaches only those not connected or not ready.
    conditionQuality_ = quality;
    conditionError_ = error;
    UpdateAll();
}

std::vector<std::string> SubscriptionTable::Connected(std::vector<std::uint64_t>& ids)
{
    // All knowledge but the reference counts is forgotten. The expected barrier and SUBSCRIBE
    // answers are dropped, so an answer to a mid of the previous connection is ignored. Nothing is
    // queued here.
    connected_ = true;
    conditionQuality_ = 0;
    conditionError_ = 0;
    barriers_.clear();
    subscribes_.clear();
    std::vector<std::string> names;
    // State and catalogue topics of each process, then each value topic.
    for (auto& [name, process] : processes_) {
        const int refs = process.refs;
        process = Process{};
        process.refs = refs;
        names.push_back(proto::ProcessTopic(name, proto::TopicKind::State));
        names.push_back(proto::ProcessTopic(name, proto::TopicKind::Catalogue));
    }
    for (auto& [name, topic] : topics_) {
        const int refs = topic.refs;
        topic = Topic{};
        topic.refs = refs;
        names.push_back(name);
    }
    for (auto& [id, sub] : subs_) {
        sub.ready = false;
        sub.barrier = 0;
        ids.push_back(id);
    }
    return names;
}

void SubscriptionTable::Disconnected(std::uint64_t quality, std::int32_t error)
{
    // connected_ goes false first, so SetCondition's pass shows the condition on every
    // subscription.
    connected_ = false;
    SetCondition(quality, error);
}

void SubscriptionTable::Suspend()
{
    // Unlike Disconnected, nothing is re-evaluated, so nothing is queued.
    connected_ = false;
    conditionQuality_ = QualityBits::Connecting;
    conditionError_ = 0;
}

void SubscriptionTable::TellNew()
{
    // Once connected, new subscriptions wait for their barrier instead: the
    // condition of a connection is then "good", which says nothing yet about
    // the variable.
    if (connected_)
        return;
    for (auto& [id, sub] : subs_) {
        if (!sub.delivered)
            Update(sub, Evaluate(sub));
    }
}

void SubscriptionTable::OnMessage(const char* topicName, std::string_view payload)
{
    proto::ParsedTopic parsed;
    try {
        parsed = proto::ParseTopic(topicName);
    } catch (...) {
        return;
    }
    if (parsed.kind == proto::TopicKind::Value) {
        // A message for a topic no longer subscribed is ignored.
        const auto found = topics_.find(std::string_view(topicName));
        if (found == topics_.end())
            return;
        Topic& topic = found->second;
        // Cleared before decoding, so a message that cannot be read leaves malformed set and no
        // stale value; decodedValues_ counts failed decodes too.
        topic.malformed = false;
        topic.message.reset();
        topic.removed = payload.empty();
        if (!payload.empty()) {
            ++decodedValues_;
            try {
                topic.message = proto::DecodeValueMessage(payload);
            } catch (...) {
                topic.malformed = true;
            }
        }
        UpdateReady(index_.OfTopic(found->first));
        return;
    }
    const auto found = processes_.find(parsed.process);
    if (found == processes_.end())
        return;
    Process& process = found->second;
    if (parsed.kind == proto::TopicKind::State) {
        // An empty payload leaves the state unknown, which shows as Nonexistant. lastState moves
        // on with every state message and restarts the heartbeat wait.
        const auto before = process.state;
        const bool wasSilent = process.silent;
        process.state.reset();
        process.heartbeat.reset();
        process.silent = false;
        process.lastState = std::chrono::steady_clock::now();
        if (!payload.empty()) {
            try {
                const auto state = proto::DecodeProcessState(payload);
                process.state = state.state;
                if (state.heartbeatMs)
                    process.heartbeat = std::chrono::milliseconds(*state.heartbeatMs);
            } catch (...) {
                // A state that cannot be read is a process that cannot be trusted.
                process.state = proto::RunState::Failed;
            }
        }
        // A heartbeat repeats the state: its subscriptions are not looked at
        // again, which would cost a pass over all of them every beat.
        if (process.state == before && !wasSilent)
            return;
    } else if (parsed.kind == proto::TopicKind::Catalogue) {
        // A catalogue replaces the previous one whole. Where a path is listed twice, its first
        // entry is kept; a catalogue that cannot be decoded leaves none, with malformed set.
        process.catalogue.reset();
        process.malformed = false;
        if (!payload.empty()) {
            try {
                std::map<std::string, Listed> variables;
                for (const auto& variable : proto::DecodeCatalogue(payload).variables)
                    variables.emplace(variable.path, Listed{variable.access, variable.valued});
                process.catalogue = std::move(variables);
            } catch (...) {
                process.malformed = true;
            }
        }
    } else {
        return;
    }
    UpdateReady(index_.OfProcess(found->first));
}

void SubscriptionTable::CheckHeartbeats(std::chrono::steady_clock::time_point now)
{
    for (auto& [name, process] : processes_) {
        // An unknown state compares unequal to Running and is skipped.
        if (!process.heartbeat || process.silent || process.state != proto::RunState::Running)
            continue;
        // Example: a 1000 ms heartbeat makes the process silent after 2500 ms without a state
        // message; the next state message clears silent and re-evaluates.
        if (now - process.lastState < 2 * *process.heartbeat + std::chrono::milliseconds(500))
            continue;
        process.silent = true;
        UpdateReady(index_.OfProcess(name));
    }
}

void SubscriptionTable::ExpectSubscribeAnswer(int mid, std::vector<std::string> topics)
{
    subscribes_[mid] = std::move(topics);
}

void SubscriptionTable::OnSubscribeAnswer(int mid, std::span<const int> granted)
{
    const auto found = subscribes_.find(mid);
    if (found == subscribes_.end())
        return;
    const auto names = std::move(found->second);
    subscribes_.erase(found);
    // Codes and topics are paired by position, and surplus entries on either side are ignored. The
    // flag is only set, so the subscriptions show it at their next evaluation.
    for (std::size_t i = 0; i < granted.size() && i < names.size(); ++i) {
        if (granted[i] >= 0x80)
            Mark(names[i], &Topic::denied, &Process::denied);
    }
}

void SubscriptionTable::Mark(const std::string& name, bool Topic::*topicFlag, bool Process::*processFlag)
{
    // A value topic of ours matches directly. Any other name is parsed for its process, which
    // covers the state and catalogue topics.
    if (auto topic = topics_.find(name); topic != topics_.end()) {
        topic->second.*topicFlag = true;
        return;
    }
    try {
        if (auto process = processes_.find(proto::ParseTopic(name).process); process != processes_.end())
            process->second.*processFlag = true;
    } catch (...) {
        // Not a topic of ours.
    }
}

void SubscriptionTable::ExpectBarrier(int mid, const std::vector<std::uint64_t>& ids)
{
    // A subscription in several barriers waits for the newest: with barrier 5 and then 7, the
    // answer to 5 skips it and the answer to 7 makes it ready.
    barriers_[mid] = ids;
    for (const auto id : ids) {
        if (auto sub = subs_.find(id); sub != subs_.end())
            sub->second.barrier = mid;
    }
}

void SubscriptionTable::OnBarrier(int mid)
{
    const auto found = barriers_.find(mid);
    if (found == barriers_.end())
        return;
    const auto ids = std::move(found->second);
    barriers_.erase(found);
    for (const auto id : ids) {
        const auto sub = subs_.find(id);
        if (sub == subs_.end() || sub->second.barrier != mid)
            continue;
        sub->second.barrier = 0;
        sub->second.ready = true;
        Update(sub->second, Evaluate(sub->second));
    }
}

void SubscriptionTable::Fail(const std::vector<std::uint64_t>& ids)
{
    for (const auto id : ids) {
        const auto sub = subs_.find(id);
        if (sub == subs_.end())
            continue;
        // Queued directly, without Evaluate or any flag, so it lasts only until the subscription
        // is next evaluated.
        Outcome outcome;
        outcome.quality = QualityBits::SubscriptionFailure;
        outcome.error = ErrorCodes::SubscriptionFailed;
        outcome.keepLast = true;
        outcome.timeIsNow = true;
        Update(sub->second, outcome);
    }
}

void SubscriptionTable::FailTopics(const std::vector<std::string>& names)
{
    // Flags only, with no evaluation; Connected clears them.
    for (const std::string& name : names)
        Mark(name, &Topic::failed, &Process::failed);
}

std::vector<Delivery> SubscriptionTable::TakeDeliveries()
{
    std::vector<Delivery> batch;
    batch.swap(deliveries_);
    return batch;
}

} // namespace qv::network::realtime
