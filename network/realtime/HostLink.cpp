#include "network/realtime/HostLink.h"

#include "network/protocol/Topics.h"

#include "network/realtime/BrokerClient.h"
#include "network/realtime/HostLookup.h"
#include "network/realtime/RandomToken.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace qv::network::realtime {
namespace {

using Clock = std::chrono::steady_clock;

/// A connection that lasted this long was a good one: its loss is retried at once.
constexpr auto kStableConnection = std::chrono::seconds(kKeepAliveSeconds);

std::atomic<std::uint64_t> g_clientCounter{0};

std::string ErrnoText(int error) { return error == 0 ? std::string("no answer") : std::string(std::strerror(error)); }

/// A request made from any thread, carried out on the link's.
struct Request {
    enum class Kind { Subscribe, Unsubscribe, Resubscribe, Publish } kind;
    std::vector<std::string> filters;
    std::string topic;
    std::string payload;
};

} // namespace

struct HostLink::State {
    std::string host;
    std::uint16_t port = 0;
    LoginSource login;
    Listener listener;
    std::string clientId;
    mosquitto* handle = nullptr;
    std::thread thread;
    std::atomic<bool> ended{true};
    /// Set on the link's thread; read by Publish on any.
    std::atomic<bool> connected{false};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::set<std::string> filters; // under mutex
    std::vector<Request> requests; // under mutex

    // Touched by the link's thread only (the broker's callbacks run in its loop).
    bool answered = false;
    Clock::time_point connectedSince;
    int barrier = 0;
    HostStatus reported = HostStatus::NotConnected;
    std::string reportedDetail;

    bool Stopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    /// Waits up to `duration`; false once the link is to end.
    bool Pause(Clock::duration duration)
    {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    /// Tells the listener, unless nothing changed.
    void Report(HostStatus status, const std::string& detail = {})
    {
        if (status == reported && detail == reportedDetail)
            return;
        reported = status;
        reportedDetail = detail;
        if (listener.status)
            listener.status(status, detail);
    }

    void Queue(Request request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }

    /// Subscribes to `list` and then sends the barrier whose answer means
    /// that their retained messages are all in. False when the broker
    /// connection would not take them.
    bool SubscribeAndSync(const std::vector<std::string>& list)
    {
        if (!list.empty()) {
            std::vector<char*> pointers;
            pointers.reserve(list.size());
            for (const std::string& filter : list)
                pointers.push_back(const_cast<char*>(filter.c_str()));
            if (mosquitto_subscribe_multiple(handle, nullptr, static_cast<int>(pointers.size()), pointers.data(), 0,
                                             0, nullptr)
                != MOSQ_ERR_SUCCESS)
                return false;
        }
        return mosquitto_unsubscribe(handle, &barrier, std::string(protocol::kSyncTopic).c_str()) == MOSQ_ERR_SUCCESS;
    }

    std::vector<std::string> Filters()
    {
        std::lock_guard lock(mutex);
        return {filters.begin(), filters.end()};
    }

    /// Carries out the requests made since the last turn; while not
    /// connected only the filters' changes count (the next connection
    /// subscribes to them all).
    void Flush()
    {
        std::vector<Request> pending;
        {
            std::lock_guard lock(mutex);
            pending.swap(requests);
        }
        for (Request& request : pending) {
            if (!connected)
                continue;
            bool sent = true;
            switch (request.kind) {
            case Request::Kind::Subscribe: sent = SubscribeAndSync(request.filters); break;
            case Request::Kind::Resubscribe:
                try {
                    if (listener.rereading)
                        listener.rereading();
                } catch (...) {
                    // A listener's failure must not stop the link.
                }
                sent = SubscribeAndSync(Filters());
                break;
            case Request::Kind::Unsubscribe:
                for (const std::string& filter : request.filters)
                    sent = sent && mosquitto_unsubscribe(handle, nullptr, filter.c_str()) == MOSQ_ERR_SUCCESS;
                break;
            case Request::Kind::Publish:
                sent = mosquitto_publish(handle, nullptr, request.topic.c_str(),
                                         static_cast<int>(request.payload.size()), request.payload.data(), 1, false)
                       == MOSQ_ERR_SUCCESS;
                break;
            }
            // A connection that takes no more requests is as good as lost.
            if (!sent) {
                mosquitto_disconnect(handle);
                return;
            }
        }
    }
};

struct HostLink::Callbacks {
    static void OnConnect(mosquitto*, void* context, int code) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            state->answered = true;
            if (code != 0) {
                // 4: bad user name or password; 5: not authorised.
                if (code == 4 || code == 5)
                    state->Report(HostStatus::LoginRefused, "the data server refused the user name or password");
                else
                    state->Report(HostStatus::Unreachable,
                                  "the data server refused the connection (code " + std::to_string(code) + ")");
                return;
            }
            state->connectedSince = Clock::now();
            state->barrier = 0;
            if (!state->SubscribeAndSync(state->Filters())) {
                // Without them nothing would arrive, or the end of the retained
                // messages would never be seen: connect again.
                state->Report(HostStatus::Connecting, "the data server did not take the subscriptions");
                mosquitto_disconnect(state->handle);
                return;
            }
            state->connected = true;
            if (state->listener.connected)
                state->listener.connected();
            state->Report(HostStatus::Reachable);
        } catch (...) {
        }
    }

    static void OnUnsubscribe(mosquitto*, void* context, int mid) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            if (mid != state->barrier || mid == 0)
                return;
            state->barrier = 0;
            if (state->listener.synced)
                state->listener.synced();
        } catch (...) {
        }
    }

    static void OnMessage(mosquitto*, void* context, const mosquitto_message* message) noexcept
    {
        auto* state = static_cast<State*>(context);
        try {
            if (state->listener.message && message->topic != nullptr)
                state->listener.message(message->topic, PayloadOf(*message));
        } catch (...) {
            // A listener's failure must not reach the broker's loop.
        }
    }
};

HostLink::HostLink(std::string host, std::uint16_t port, LoginSource login, std::vector<std::string> filters,
                   Listener listener, std::string clientName)
    : state_(std::make_unique<State>())
{
    state_->host = std::move(host);
    state_->port = port;
    state_->login = std::move(login);
    state_->filters.insert(filters.begin(), filters.end());
    state_->listener = std::move(listener);
    state_->clientId = std::move(clientName) + "-" + std::to_string(getpid()) + "-" + std::to_string(++g_clientCounter)
                       + "-" + RandomToken();
}

HostLink::~HostLink()
{
    if (state_->thread.joinable()) {
        RequestStop();
        Join();
    }
    if (state_->handle != nullptr)
        mosquitto_destroy(state_->handle);
}

void HostLink::Start()
{
    State& state = *state_;
    state.ended = false;
    try {
        state.thread = std::thread([self = shared_from_this()] { self->Run(); });
    } catch (...) {
        state.ended = true;
        throw;
    }
}

void HostLink::RequestStop() noexcept
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

void HostLink::Join() noexcept
{
    if (!state_->thread.joinable())
        return;
    if (state_->thread.get_id() == std::this_thread::get_id())
        state_->thread.detach();
    else
        state_->thread.join();
}

bool HostLink::Ended() const noexcept { return state_->ended; }

void HostLink::Subscribe(const std::vector<std::string>& filters)
{
    std::vector<std::string> added;
    {
        std::lock_guard lock(state_->mutex);
        for (const std::string& filter : filters)
            if (state_->filters.insert(filter).second)
                added.push_back(filter);
    }
    if (!added.empty())
        state_->Queue({Request::Kind::Subscribe, std::move(added), {}, {}});
}

void HostLink::Unsubscribe(const std::vector<std::string>& filters)
{
    std::vector<std::string> dropped;
    {
        std::lock_guard lock(state_->mutex);
        for (const std::string& filter : filters)
            if (state_->filters.erase(filter) != 0)
                dropped.push_back(filter);
    }
    if (!dropped.empty())
        state_->Queue({Request::Kind::Unsubscribe, std::move(dropped), {}, {}});
}

void HostLink::Resubscribe() { state_->Queue({Request::Kind::Resubscribe, {}, {}, {}}); }

bool HostLink::Publish(std::string topic, std::string payload)
{
    if (!state_->connected)
        return false;
    state_->Queue({Request::Kind::Publish, {}, std::move(topic), std::move(payload)});
    return true;
}

bool HostLink::CreateClient()
{
    // Made on the link's own thread: libmosquitto takes its callback lock
    // here, and its callbacks then take their owner's lock, so a caller
    // holding that lock must not take libmosquitto's first.
    State& state = *state_;
    state.handle = NewBrokerClient(state.clientId, &state);
    if (state.handle == nullptr)
        return false;
    mosquitto_connect_callback_set(state.handle, &Callbacks::OnConnect);
    mosquitto_message_callback_set(state.handle, &Callbacks::OnMessage);
    mosquitto_unsubscribe_callback_set(state.handle, &Callbacks::OnUnsubscribe);
    return true;
}

void HostLink::Run()
{
    State& state = *state_;
    if (!CreateClient()) {
        state.Report(HostStatus::Unreachable, "cannot connect: out of memory");
        state.ended = true;
        return;
    }
    Clock::duration pause = kMinReconnectPause;
    auto failed = [&](HostStatus status, const std::string& detail) {
        state.Report(status, detail);
        const bool go = state.Pause(pause);
        pause = std::min<Clock::duration>(pause * 2, kMaxReconnectPause);
        return go;
    };

    // A status other than a failure reads "connecting" while an attempt runs;
    // after a failure, the failure stays shown until something else happens.
    state.Report(HostStatus::Connecting);
    while (!state.Stopping()) {
        std::optional<HostLookup> lookup;
        try {
            lookup.emplace(state.host);
        } catch (...) {
        }
        // The resolver may take as long as it likes; the link can end meanwhile.
        while (lookup && !state.Stopping() && !lookup->WaitUntil(Clock::now() + kLoopTimeout)) {
        }
        if (state.Stopping())
            break;
        if (!lookup || !lookup->Address()) {
            if (!failed(HostStatus::Unresolved, "\"" + state.host + "\" is not known to the name service"))
                break;
            continue;
        }
        session::ApplyCredentials(state.handle, state.login ? state.login() : session::SessionCredentials{});
        state.answered = false;
        state.connected = false;

        errno = 0;
        int rc = mosquitto_connect_async(state.handle, lookup->Address()->c_str(), state.port, kKeepAliveSeconds);
        int error = errno;
        const auto attempt = Clock::now();
        while (rc == MOSQ_ERR_SUCCESS && !state.Stopping()) {
            state.Flush();
            errno = 0;
            rc = mosquitto_loop(state.handle, kLoopTimeoutMs, 1);
            error = errno;
            if (rc == MOSQ_ERR_SUCCESS && !state.answered && Clock::now() - attempt >= kConnectTimeout) {
                rc = MOSQ_ERR_ERRNO;
                error = 0;
            }
        }
        if (state.Stopping())
            break;
        if (state.connected) {
            // Lost: try again soon, and say so meanwhile; but a connection
            // that the broker drops at once (another client with its id, or
            // a broker that refuses it after all) is retried ever later.
            state.connected = false;
            if (Clock::now() - state.connectedSince > kStableConnection)
                pause = kMinReconnectPause;
            else
                pause = std::min<Clock::duration>(pause * 2, kMaxReconnectPause);
            state.Report(HostStatus::Connecting, "the connection to the data server was lost");
            if (!state.Pause(pause))
                break;
            continue;
        }
        if (!state.answered) {
            const std::string detail = rc == MOSQ_ERR_ERRNO ? ErrnoText(error) : mosquitto_strerror(rc);
            if (!failed(HostStatus::Unreachable, "no data server answers on port " + std::to_string(state.port) + ": "
                                                     + detail))
                break;
            continue;
        }
        // The broker answered and refused; OnConnect said why.
        if (!state.Pause(pause))
            break;
        pause = std::min<Clock::duration>(pause * 2, kMaxReconnectPause);
    }

    if (state.connected) {
        state.connected = false;
        mosquitto_disconnect(state.handle);
        for (int round = 0; round < 5 && mosquitto_loop(state.handle, 20, 1) == MOSQ_ERR_SUCCESS; ++round) {
        }
    }
    state.ended = true;
}

} // namespace qv::network::realtime
