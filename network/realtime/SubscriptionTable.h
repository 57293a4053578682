#pragma once
/// \file
/// What one broker connection knows of its subscriptions: the variables they
/// name, what the retained state, catalogue and value messages of their
/// processes say, and what each subscription showed last. Plain data with no
/// network: the connection feeds it the broker's messages and answers, and
/// hands the changes it queues to the receiver.

#include "fen/AbsTime.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/ValueMessage.h"
#include "network/realtime/SubscriptionIndex.h"
#include "value/VarData.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::network::realtime {

/// One change for the receiver.
struct Delivery {
    std::int32_t handle;
    std::uint32_t mask;
    value::VarData value;
    std::uint64_t quality;
    std::int32_t error;
    fen::AbsTime time;
};

/// Not synchronised: the connection guards it with its lock.
class SubscriptionTable {
public:
    SubscriptionTable();
    SubscriptionTable(const SubscriptionTable&) = delete;
    SubscriptionTable& operator=(const SubscriptionTable&) = delete;

    /// The process and variable path a subscription names.
    struct Target {
        std::string process;
        std::string path;
    };

    /// Adds a subscription and returns its id (never 0); appends to `newTopics`
    /// the topics it needs that no other subscription did.
    std::uint64_t Add(std::int32_t handle, const std::string& process, const std::string& path,
                      std::vector<std::string>& newTopics);
    /// Ends subscription `id` and appends to `oldTopics` the topics no
    /// subscription needs any more; an unknown id is ignored.
    void Remove(std::uint64_t id, std::vector<std::string>& oldTopics);
    bool Empty() const { return subs_.empty(); }
    /// What subscription `id` names, or nothing when there is no such subscription.
    std::optional<Target> TargetOf(std::uint64_t id) const;
    /// Whether the messages received say that `process` does not run: its
    /// state is stopped or failed, or it has missed its heartbeats. False
    /// while its state is not known.
    bool ProcessNotRunning(std::string_view process) const;

    /// While not connected every subscription shows `quality` and `error`.
    void SetCondition(std::uint64_t quality, std::int32_t error);
    /// The connection is up: everything known is forgotten and every
    /// subscription waits for the retained messages again. Returns the topics
    /// to subscribe; `ids` receives every subscription's id.
    std::vector<std::string> Connected(std::vector<std::uint64_t>& ids);
    /// The connection is down (again): `quality` and `error` for everyone.
    void Disconnected(std::uint64_t quality, std::int32_t error);
    /// The connection is down for a moment (to log in anew) or for good (the
    /// library is closing): the subscriptions keep what they show, and are
    /// told nothing.
    void Suspend();
    bool IsConnected() const { return connected_; }
    /// The quality every subscription shows while not connected.
    std::uint64_t ConditionQuality() const { return conditionQuality_; }
    /// Tells the subscriptions that have shown nothing yet what they are to show.
    void TellNew();

    /// A message of one of the subscribed topics.
    void OnMessage(const char* topic, std::string_view payload);
    /// Marks as failed the running processes whose state promised a
    /// heartbeat and has not come again for two beats and a half second.
    void CheckHeartbeats(std::chrono::steady_clock::time_point now);
    /// Records that the SUBSCRIBE `mid` asked for `topics`, to find refusals
    /// in its answer.
    void ExpectSubscribeAnswer(int mid, std::vector<std::string> topics);
    /// The broker's answer to SUBSCRIBE `mid`: a code of 0x80 or more refuses a topic.
    void OnSubscribeAnswer(int mid, std::span<const int> granted);
    /// Records that the answer to barrier `mid` makes `ids` ready: the broker
    /// sends it after every retained message of the SUBSCRIBEs before it.
    void ExpectBarrier(int mid, const std::vector<std::uint64_t>& ids);
    void OnBarrier(int mid);
    /// The SUBSCRIBE for `ids` could not be sent.
    void Fail(const std::vector<std::uint64_t>& ids);
    /// The SUBSCRIBE for `topics` could not be sent: their subscriptions
    /// fail until the next connection asks for them again.
    void FailTopics(const std::vector<std::string>& topics);

    /// The changes queued since the last call.
    std::vector<Delivery> TakeDeliveries();
    bool HasDeliveries() const { return !deliveries_.empty(); }
    /// How many value messages were decoded: once per message, however many
    /// subscriptions share its topic.
    std::uint64_t DecodedValueMessages() const { return decodedValues_; }

private:
    struct Sub {
        std::int32_t handle = 0;
        std::string process;
        std::string path;
        std::string valueTopic;
        /// The barrier whose answer makes the subscription ready; 0 for none.
        int barrier = 0;
        bool ready = false;
        bool delivered = false;
        value::VarData lastValue;
        std::uint64_t lastQuality = 0;
        std::int32_t lastError = 0;
        fen::AbsTime lastTime = fen::AbsTime::Earliest();
    };
    /// What the process's catalogue says of one variable.
    struct Listed {
        std::uint32_t access = 0;
        /// The process has published a value, which the value topic retains.
        bool valued = false;
    };
    struct Process {
        int refs = 0;
        std::optional<protocol::RunState> state;
        /// The heartbeat its state promises, when last state came, and
        /// whether it has missed its beats since.
        std::optional<std::chrono::milliseconds> heartbeat;
        std::chrono::steady_clock::time_point lastState;
        bool silent = false;
        std::optional<std::map<std::string, Listed>> catalogue; ///< by path
        bool malformed = false;
        bool denied = false;
        bool failed = false; ///< its topics could not be asked for
    };
    struct Topic {
        int refs = 0;
        /// Decoded once, shared by every subscription to the topic.
        std::optional<protocol::ValueMessage> message;
        /// An empty message came: the variable was taken away. (A broker
        /// hands no empty message to a later subscriber.)
        bool removed = false;
        bool malformed = false;
        bool denied = false;
        bool failed = false; ///< it could not be asked for
    };
    struct Outcome;

    /// Sets a flag on the value topic, or the process, that topic `name` names.
    void Mark(const std::string& name, bool Topic::*topicFlag, bool Process::*processFlag);
    Outcome Evaluate(const Sub& sub) const;
    void Update(Sub& sub, Outcome outcome);
    void UpdateAll();
    void UpdateReady(std::span<const std::uint64_t> ids);

    bool connected_ = false;
    std::uint64_t conditionQuality_;
    std::int32_t conditionError_ = 0;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Sub> subs_;
    /// The ids of `subs_` by value topic and by process, kept in step with it.
    SubscriptionIndex index_;
    std::map<std::string, Process, std::less<>> processes_;
    std::map<std::string, Topic, std::less<>> topics_;
    /// Barrier mid to the subscriptions it makes ready.
    std::map<int, std::vector<std::uint64_t>> barriers_;
    /// SUBSCRIBE mid to its topics.
    std::map<int, std::vector<std::string>> subscribes_;
    std::vector<Delivery> deliveries_;
    std::uint64_t decodedValues_ = 0;
};

} // namespace qv::network::realtime
