#include "network/realtime/Connection.h"

#include "network/protocol/Topics.h"
#include "network/protocol/WriteRequest.h"
#include "network/realtime/BrokerClient.h"
#include "network/realtime/FreedMemory.h"
#include "network/realtime/HostLookup.h"
#include "network/realtime/PendingWrites.h"
#include "network/realtime/RandomToken.h"
#include "network/realtime/SubscriptionTable.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace qv::network::realtime {
namespace {

namespace proto = protocol;
using Clock = std::chrono::steady_clock;

/// After this long without a word from the broker it is asked for one (a
/// barrier, which it answers at once), and when the answer does not come
/// within kProbeTimeout it counts as hung: its rows read "disconnected"
/// within about two and a half seconds instead of showing their last values
/// as good. libmosquitto's own keep-alive counts in whole seconds and would
/// take far longer.
constexpr auto kQuietBeforeProbe = std::chrono::milliseconds(1000);
constexpr auto kProbeTimeout = std::chrono::milliseconds(1500);
constexpr auto kLoginCheckInterval = std::chrono::milliseconds(250);
/// How long a connection stays once its last subscription is gone: a list
/// read again keeps it, while a dead host is not retried for ever.
constexpr auto kIdleGrace = std::chrono::seconds(2);
/// Topic filters per SUBSCRIBE or UNSUBSCRIBE packet, so that packets stay
/// small however many subscriptions go out at once.
constexpr std::size_t kTopicsPerPacket = 256;

/// The barrier: its UNSUBACK arrives only after every retained message of
/// the SUBSCRIBEs sent before it. (The view is of a literal, so it ends in NUL.)
constexpr const char* kBarrierTopic = protocol::kSyncTopic.data();

std::atomic<std::uint64_t> g_clientCounter{0};

/// Subscriptions use QoS 0: QoS 1 messages can be held back by the broker's
/// in-flight window while the UNSUBACK barrier is not, and a message lost
/// with its connection is fetched again (retained) after the reconnect.
constexpr int kSubscribeQos = 0;

/// Topics to subscribe or unsubscribe, with the subscriptions that wait for them.
struct Request {
    bool subscribe = true;
    std::vector<std::string> topics;
    std::vector<std::uint64_t> ids;
};

} // namespace

void ReceiverLink::Deliver(std::int32_t handle, std::uint32_t mask, const value::VarData& value,
                           std::uint64_t quality, std::int32_t error, const fen::AbsTime& time) noexcept
{
    if (!open_)
        return;
    try {
        receiver_->OnDataChange(handle, mask, &value, quality, error, &time);
    } catch (...) {
        // The receiver's failure must not reach the broker's thread.
    }
}

struct Connection::State {
    std::string host;
    std::uint16_t port = 0;
    session::IOrvekSession* session = nullptr;
    std::shared_ptr<ReceiverLink> receiver;
    std::string clientId;
    mosquitto* handle = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    /// Closed for want of subscriptions: takes no new ones.
    bool retired = false;
    /// Subscriptions added while not connected, still to be told the condition.
    bool freshPending = false;
    /// The broker answered the current connection attempt (yes or no).
    bool answered = false;
    /// Since when the connection has had no subscription; nothing before
    /// its first one.
    std::optional<Clock::time_point> idleSince;
    session::SessionCredentials credentials;
    /// What every write request id of this connection starts with.
    std::string writePrefix;
    std::uint64_t nextWriteId = 1;
    SubscriptionTable table;
    /// The reported writes waiting for their answers.
    PendingWrites writes;
    /// Requests not sent yet. While a barrier is on its way they wait, so
    /// that everything asked for meanwhile goes out together, behind one
    /// barrier: a list of thousands of items costs a few packets.
    std::vector<Request> queued;
    /// The mid of the barrier on its way; 0 for none.
    int barrierInFlight = 0;
    /// When the broker last sent anything on this connection.
    Clock::time_point lastHeard = Clock::now();
    /// The mid of the probe on its way (0 for none) and when it was sent.
    int probe = 0;
    Clock::time_point probeSent;

    // Everything below runs with `mutex` held.

    bool Ending() const { return stopping || retired; }

    /// Retires the connection once it has been without subscriptions for
    /// the grace period and no write waits for its answer; true when it has.
    bool RetireIfIdle()
    {
        if (table.Empty() && writes.Empty() && idleSince && Clock::now() - *idleSince >= kIdleGrace)
            retired = true;
        return retired;
    }

    void Queue(bool subscribe, std::vector<std::string> topics, std::vector<std::uint64_t> ids)
    {
        if (!table.IsConnected() || (topics.empty() && ids.empty()))
            return;
        if (queued.empty() || queued.back().subscribe != subscribe) {
            queued.push_back({subscribe, std::move(topics), std::move(ids)});
        } else {
            Request& last = queued.back();
            last.topics.insert(last.topics.end(), topics.begin(), topics.end());
            last.ids.insert(last.ids.end(), ids.begin(), ids.end());
        }
        if (barrierInFlight == 0)
            Send();
    }

    /// Sends the queued requests in order, and one barrier behind them for
    /// the subscriptions that wait. Topics that cannot be sent are marked
    /// failed, so that only their own subscriptions say so.
    void Send()
    {
        std::vector<Request> requests;
        requests.swap(queued);
        std::vector<std::uint64_t> waiting;
        for (Request& request : requests) {
            for (std::size_t at = 0; at < request.topics.size(); at += kTopicsPerPacket) {
                const std::size_t end = std::min(at + kTopicsPerPacket, request.topics.size());
                std::vector<std::string> chunk(request.topics.begin() + at, request.topics.begin() + end);
                std::vector<char*> filters;
                for (const std::string& topic : chunk)
                    filters.push_back(const_cast<char*>(topic.c_str()));
                const int count = static_cast<int>(filters.size());
                int mid = 0;
                if (!request.subscribe)
                    mosquitto_unsubscribe_multiple(handle, &mid, count, filters.data(), nullptr);
                else if (mosquitto_subscribe_multiple(handle, &mid, count, filters.data(), kSubscribeQos, 0, nullptr)
                         == MOSQ_ERR_SUCCESS)
                    table.ExpectSubscribeAnswer(mid, std::move(chunk));
                else
                    table.FailTopics(chunk);
            }
            waiting.insert(waiting.end(), request.ids.begin(), request.ids.end());
        }
        if (waiting.empty())
            return;
        int mid = 0;
        if (mosquitto_unsubscribe(handle, &mid, kBarrierTopic) != MOSQ_ERR_SUCCESS) {
            table.Fail(waiting);
            return;
        }
        table.ExpectBarrier(mid, waiting);
        barrierInFlight = mid;
    }

    /// Sends a probe after a quiet spell; false when the last one went
    /// unanswered, the broker being hung.
    bool BrokerAnswers()
    {
        const auto now = Clock::now();
        if (probe != 0)
            return now - probeSent < kProbeTimeout;
        int mid = 0;
        if (now - lastHeard >= kQuietBeforeProbe
            && mosquitto_unsubscribe(handle, &mid, kBarrierTopic) == MOSQ_ERR_SUCCESS) {
            probe = mid;
            probeSent = now;
        }
        return true;
    }

    void OnBarrier(int mid)
    {
        if (mid == probe)
            probe = 0;
        table.OnBarrier(mid);
        if (mid != barrierInFlight)
            return;
        barrierInFlight = 0;
        if (!queued.empty())
            Send();
    }

    void OnConnected()
    {
        queued.clear();
        barrierInFlight = 0;
        probe = 0;
        std::vector<std::uint64_t> ids;
        auto topics = table.Connected(ids);
        Queue(true, std::move(topics), std::move(ids));
    }

    /// The connection is gone: so are the answers its writes wait for.
    void OnDisconnected()
    {
        queued.clear();
        barrierInFlight = 0;
        probe = 0;
        writes.EndAll(WriteStatus::NotConnected);
    }

    /// Hands the queued changes to the receiver, then the ended writes to
    /// their callbacks, outside `mutex`: a write's answer follows the value
    /// that the process published before it.
    void Flush(std::unique_lock<std::mutex>& lock)
    {
        if (table.HasDeliveries()) {
            const auto batch = table.TakeDeliveries();
            lock.unlock();
            for (const auto& delivery : batch)
                receiver->Deliver(delivery.handle, delivery.mask, delivery.value, delivery.quality, delivery.error,
                                  delivery.time);
            lock.lock();
        }
        auto ended = writes.TakeEnded();
        if (ended.empty())
            return;
        lock.unlock();
        for (const auto& write : ended)
            ReportWriteOutcome(write.done, write.outcome);
        // The callbacks' captures go before the lock is taken again: one
        // whose destructor calls into the library must not find it held.
        ended.clear();
        lock.lock();
    }

    /// A new write request: its id and its payload. Throws when the value
    /// cannot be encoded.
    std::pair<std::string, std::string> MakeWriteRequest(const value::VarData& value)
    {
        proto::WriteRequest request;
        request.id = writePrefix + std::to_string(nextWriteId++);
        request.user = credentials.user;
        request.value = value;
        std::string payload = proto::EncodeWriteRequest(request);
        return {std::move(request.id), std::move(payload)};
    }

    /// Sends the write request for `target` and waits for its answer; takes
    /// `done` when it returns 0, else returns the WriteStatus to report.
    std::int32_t StartWrite(const SubscriptionTable::Target& target, const value::VarData& value,
                            WriteOutcomeCallback& done)
    {
        if (Ending() || !table.IsConnected())
            return WriteStatus::NotConnected;
        if (table.ProcessNotRunning(target.process))
            return WriteStatus::ProcessNotRunning;
        std::string requestId;
        std::string payload;
        std::string answerTopic;
        std::string topic;
        try {
            std::tie(requestId, payload) = MakeWriteRequest(value);
            answerTopic = proto::NamedTopic(target.process, proto::TopicKind::WriteResult, target.path);
            topic = proto::NamedTopic(target.process, proto::TopicKind::Write, target.path);
            // Subscribed before the request goes out: the broker handles this
            // connection's packets in order, so the answer cannot pass it.
            if (writes.Add(requestId, answerTopic, Clock::now() + kWriteAnswerTimeout, done)
                && mosquitto_subscribe(handle, nullptr, answerTopic.c_str(), kSubscribeQos) != MOSQ_ERR_SUCCESS) {
                writes.Cancel(requestId, done);
                DropAnswerTopics();
                return WriteStatus::NotSent;
            }
        } catch (...) {
            return WriteStatus::NotSent; // `done` is still the caller's
        }
        // QoS 0: libmosquitto would keep a QoS 1 request over a lost
        // connection and send it again after the reconnect, so a write
        // reported "not connected" could still be carried out later.
        const int rc = mosquitto_publish(handle, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                         payload.data(), 0, false);
        if (rc == MOSQ_ERR_SUCCESS)
            return 0;
        writes.Cancel(requestId, done);
        DropAnswerTopics();
        return rc == MOSQ_ERR_NO_CONN ? WriteStatus::NotConnected : WriteStatus::NotSent;
    }

    /// Unsubscribes the answer topics that no write waits on any more.
    void DropAnswerTopics()
    {
        const auto topics = writes.TakeUnusedTopics();
        if (!table.IsConnected())
            return;
        for (const std::string& topic : topics)
            mosquitto_unsubscribe(handle, nullptr, topic.c_str());
    }

    /// Tells subscriptions added while not connected what the condition is.
    void TellFresh()
    {
        if (!freshPending)
            return;
        freshPending = false;
        table.TellNew();
    }
};

struct Connection::Callbacks {
    static void OnConnect(mosquitto*, void* context, int code) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            std::lock_guard lock(state->mutex);
            state->lastHeard = Clock::now();
            state->answered = true;
            if (code != 0) {
                // 4: bad user name or password; 5: not authorised.
                if (code == 4 || code == 5)
                    state->table.SetCondition(QualityBits::AccessDenied, ErrorCodes::AccessDenied);
                else
                    state->table.SetCondition(QualityBits::SubscriptionFailure, ErrorCodes::SubscriptionFailed);
                return;
            }
            state->OnConnected();
        } catch (...) {
        }
    }

    static void OnMessage(mosquitto*, void* context, const mosquitto_message* message) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            const std::string_view payload = PayloadOf(*message);
            {
                std::lock_guard lock(state->mutex);
                state->lastHeard = Clock::now();
                if (state->writes.Awaits(message->topic)) {
                    state->writes.OnAnswer(message->topic, payload, message->retain);
                    state->DropAnswerTopics();
                } else {
                    state->table.OnMessage(message->topic, payload);
                }
            }
            if (payload.size() >= kLargeMessageBytes)
                ReturnFreedMemory();
        } catch (...) {
        }
    }

    static void OnSubscribe(mosquitto*, void* context, int mid, int count, const int* granted) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            std::lock_guard lock(state->mutex);
            state->lastHeard = Clock::now();
            state->table.OnSubscribeAnswer(mid, std::span<const int>(granted, count < 0 ? 0 : count));
        } catch (...) {
        }
    }

    static void OnUnsubscribe(mosquitto*, void* context, int mid) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            std::lock_guard lock(state->mutex);
            state->lastHeard = Clock::now();
            state->OnBarrier(mid);
        } catch (...) {
        }
    }
};

Connection::Connection(std::string host, std::uint16_t port, session::IOrvekSession* session,
                       std::shared_ptr<ReceiverLink> receiver)
    : state_(std::make_unique<State>())
{
    state_->host = std::move(host);
    state_->port = port;
    state_->session = session;
    if (session != nullptr)
        session->AddRef();
    state_->receiver = std::move(receiver);
    state_->clientId = "varoscope-" + std::to_string(getpid()) + "-" + std::to_string(++g_clientCounter);
    state_->writePrefix = state_->clientId + "-" + RandomToken() + "-";
}

Connection::~Connection()
{
    if (state_->handle != nullptr)
        mosquitto_destroy(state_->handle);
    if (state_->session != nullptr)
        state_->session->Release();
}

void Connection::Start()
{
    State& state = *state_;
    state.handle = NewBrokerClient(state.clientId, &state);
    if (state.handle == nullptr)
        throw std::bad_alloc();
    mosquitto_connect_callback_set(state.handle, &Callbacks::OnConnect);
    mosquitto_message_callback_set(state.handle, &Callbacks::OnMessage);
    mosquitto_subscribe_callback_set(state.handle, &Callbacks::OnSubscribe);
    mosquitto_unsubscribe_callback_set(state.handle, &Callbacks::OnUnsubscribe);
    state.thread = std::thread([self = shared_from_this()] { self->Run(); });
}

void Connection::RequestStop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

void Connection::Stop()
{
    RequestStop();
    if (!state_->thread.joinable())
        return;
    if (state_->thread.get_id() == std::this_thread::get_id())
        state_->thread.detach();
    else
        state_->thread.join();
}

std::uint64_t Connection::AddSubscription(std::int32_t handle, const std::string& process, const std::string& path)
{
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    if (state.Ending())
        return 0;
    std::vector<std::string> topics;
    const std::uint64_t id = state.table.Add(handle, process, path, topics);
    try {
        if (state.table.IsConnected()) {
            state.Queue(true, std::move(topics), {id});
        } else {
            state.freshPending = true;
            state.wake.notify_all();
        }
    } catch (...) {
        std::vector<std::string> unused;
        state.table.Remove(id, unused);
        if (state.table.Empty())
            state.idleSince = Clock::now();
        throw;
    }
    return id;
}

void Connection::RemoveSubscription(std::uint64_t id)
{
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    std::vector<std::string> topics;
    state.table.Remove(id, topics);
    try {
        state.Queue(false, std::move(topics), {});
    } catch (...) {
        // The broker goes on sending a topic no subscription reads; harmless.
    }
    if (state.table.Empty()) {
        state.idleSince = Clock::now();
        state.wake.notify_all();
    }
}

std::int32_t Connection::Write(std::uint64_t id, const value::VarData& value)
{
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    const auto target = state.table.TargetOf(id);
    if (!target)
        return ErrorCodes::SubscriptionFailed;
    if (!state.table.IsConnected())
        return ErrorCodes::ConnectionLost;
    std::string payload;
    try {
        payload = state.MakeWriteRequest(value).second;
    } catch (...) {
        return ErrorCodes::SubscriptionFailed;
    }
    const std::string topic = proto::NamedTopic(target->process, proto::TopicKind::Write, target->path);
    const int rc = mosquitto_publish(state.handle, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, false);
    return rc == MOSQ_ERR_SUCCESS ? 0 : ErrorCodes::SubscriptionFailed;
}

std::int32_t Connection::WriteReported(std::uint64_t id, const value::VarData& value, WriteOutcomeCallback done)
{
    State& state = *state_;
    std::int32_t status = WriteStatus::NotSent;
    {
        std::lock_guard lock(state.mutex);
        if (const auto target = state.table.TargetOf(id))
            status = state.StartWrite(*target, value, done);
    }
    if (status != 0)
        ReportWriteOutcome(done, {status, {}});
    return status;
}

namespace {

/// The quality and error code of a connection attempt the broker never
/// answered, from libmosquitto's result and errno.
std::pair<std::uint64_t, std::int32_t> UnansweredAttempt(int rc, int error)
{
    if (rc == MOSQ_ERR_ERRNO && error == ECONNREFUSED)
        return {QualityBits::ServiceLookupFailure, ErrorCodes::ConnectionRefused};
    if (rc == MOSQ_ERR_ERRNO
        && (error == EHOSTUNREACH || error == ENETUNREACH || error == ETIMEDOUT || error == EHOSTDOWN))
        return {QualityBits::HostUnreachable, ErrorCodes::HostUnreachable};
    return {QualityBits::SubscriptionFailure, ErrorCodes::SubscriptionFailed};
}

} // namespace

void Connection::Run()
{
    State& state = *state_;
    Clock::duration pause = kMinReconnectPause;
    std::unique_lock lock(state.mutex);

    // One turn of waiting: new subscriptions are told the condition, queued
    // changes delivered, and an idle connection retired.
    auto turn = [&] {
        state.TellFresh();
        if (state.table.IsConnected()) {
            state.table.CheckHeartbeats(Clock::now());
            state.writes.Expire(Clock::now());
            state.DropAnswerTopics();
        }
        state.Flush(lock);
        state.RetireIfIdle();
    };
    // Waits up to `duration`; false once the connection is to end.
    auto wait = [&](Clock::duration duration) {
        const auto until = Clock::now() + duration;
        for (turn(); !state.Ending() && Clock::now() < until; turn())
            state.wake.wait_until(lock, std::min(until, Clock::now() + kLoopTimeout),
                                  [&] { return state.stopping || state.freshPending; });
        return !state.Ending();
    };
    auto failed = [&](std::uint64_t quality, std::int32_t error) {
        state.table.SetCondition(quality, error);
        const bool go = wait(pause);
        pause = std::min<Clock::duration>(pause * 2, kMaxReconnectPause);
        return go;
    };

    while (!state.Ending()) {
        if (state.table.ConditionQuality() == QualityBits::Disconnected)
            state.table.SetCondition(QualityBits::Connecting, 0);
        turn();

        // The lookup may take as long as the resolver likes; the thread
        // goes on with its turns (and can end) meanwhile.
        lock.unlock();
        auto credentials = session::GetSessionCredentials(state.session);
        std::optional<HostLookup> lookup;
        try {
            lookup.emplace(state.host);
        } catch (...) {
        }
        lock.lock();
        while (lookup && !state.Ending()) {
            lock.unlock();
            const bool answered = lookup->WaitUntil(Clock::now() + kLoopTimeout);
            lock.lock();
            if (answered)
                break;
            turn();
        }
        if (state.Ending())
            break;
        if (!lookup || !lookup->Address()) {
            if (!failed(QualityBits::DnsFailure, ErrorCodes::HostNotFound))
                break;
            continue;
        }
        state.credentials = credentials;
        session::ApplyCredentials(state.handle, credentials);
        state.answered = false;

        // The connection is made in the background, so that a host that
        // does not answer holds up nothing but its own subscriptions.
        lock.unlock();
        errno = 0;
        int rc = mosquitto_connect_async(state.handle, lookup->Address()->c_str(), state.port, kKeepAliveSeconds);
        int error = errno;
        lock.lock();
        const auto attempt = Clock::now();
        auto lastLoginCheck = attempt;
        bool loginChanged = false;
        while (rc == MOSQ_ERR_SUCCESS && !state.Ending()) {
            turn();
            lock.unlock();
            errno = 0;
            const int loop = mosquitto_loop(state.handle, kLoopTimeoutMs, 1);
            error = errno;
            lock.lock();
            state.Flush(lock);
            if (loop != MOSQ_ERR_SUCCESS) {
                rc = loop;
                break;
            }
            if (!state.answered && Clock::now() - attempt >= kConnectTimeout) {
                rc = MOSQ_ERR_ERRNO;
                error = ETIMEDOUT;
                break;
            }
            if (state.table.IsConnected() && !state.BrokerAnswers()) {
                rc = MOSQ_ERR_KEEPALIVE;
                break;
            }
            if (state.table.IsConnected() && Clock::now() - lastLoginCheck >= kLoginCheckInterval) {
                lastLoginCheck = Clock::now();
                lock.unlock();
                loginChanged = session::GetSessionCredentials(state.session) != state.credentials;
                lock.lock();
                if (loginChanged) {
                    // Connect again, so that the new login goes with the connection.
                    mosquitto_disconnect(state.handle);
                    break;
                }
            }
        }
        if (state.Ending())
            break;
        if (state.table.IsConnected()) {
            state.OnDisconnected();
            pause = kMinReconnectPause;
            if (loginChanged) {
                state.table.Suspend();
                continue;
            }
            state.table.Disconnected(QualityBits::Disconnected, ErrorCodes::ConnectionLost);
            if (!wait(pause))
                break;
        } else if (!state.answered) {
            const auto [quality, code] = UnansweredAttempt(rc, error);
            if (!failed(quality, code))
                break;
            continue;
        } else if (!wait(pause)) {
            break; // the broker refused the login; it said why
        }
        pause = std::min<Clock::duration>(pause * 2, kMaxReconnectPause);
    }

    const bool wasConnected = state.table.IsConnected();
    state.OnDisconnected();
    state.table.Suspend();
    // The receiver goes with the real-time object, even while subscriptions live on.
    state.receiver.reset();
    // No write is added from now on (the connection is ending): these are the last.
    const auto ended = state.writes.TakeEnded();
    lock.unlock();
    if (wasConnected) {
        mosquitto_disconnect(state.handle);
        for (int round = 0; round < 5 && mosquitto_loop(state.handle, 20, 1) == MOSQ_ERR_SUCCESS; ++round) {
        }
    }
    for (const auto& write : ended)
        ReportWriteOutcome(write.done, write.outcome);
}

} // namespace qv::network::realtime
