#include "network/browse/HostWatch.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/realtime/BrokerClient.h"
#include "network/realtime/HostLookup.h"
#include "network/realtime/RandomToken.h"
#include "network/session/SessionCredentials.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qv::network::browse {
namespace {

namespace proto = protocol;
using Clock = std::chrono::steady_clock;

using realtime::kConnectTimeout;
using realtime::kKeepAliveSeconds;
using realtime::kLoopTimeout;
using realtime::kLoopTimeoutMs;
constexpr auto kMinPause = realtime::kMinReconnectPause;
constexpr auto kMaxPause = realtime::kMaxReconnectPause;
/// A connection that lasted this long was a good one: its loss is retried at once.
constexpr auto kStableConnection = std::chrono::seconds(kKeepAliveSeconds);
constexpr const char* kCatalogueFilter = "orvek/v1/+/catalogue";
constexpr const char* kStateFilter = "orvek/v1/+/state";
/// An UNSUBSCRIBE of a topic no one uses: the broker answers it only after
/// the retained messages of the SUBSCRIBE sent before it.
constexpr const char* kBarrierTopic = "orvek/v1/%/sync";

std::atomic<std::uint64_t> g_clientCounter{0};

std::string ErrnoText(int error) { return error == 0 ? std::string("no answer") : std::string(std::strerror(error)); }

HostWatch::CatalogueUpdate ReadCatalogue(std::string process, std::string_view payload)
{
    HostWatch::CatalogueUpdate update;
    update.process = std::move(process);
    if (payload.empty()) {
        update.removed = true;
        return update;
    }
    try {
        update.catalogue = std::make_shared<const CompactCatalogue>(proto::DecodeCatalogue(payload));
    } catch (const std::exception& error) {
        update.error = error.what();
    }
    return update;
}

HostWatch::StateUpdate ReadState(std::string process, std::string_view payload)
{
    HostWatch::StateUpdate update;
    update.process = std::move(process);
    if (payload.empty()) {
        update.removed = true;
        return update;
    }
    try {
        switch (proto::DecodeProcessState(payload).state) {
        case proto::RunState::Running: update.status = ProcessStatus::Running; break;
        case proto::RunState::Stopped: update.status = ProcessStatus::Stopped; break;
        case proto::RunState::Failed: update.status = ProcessStatus::Failed; break;
        }
    } catch (const std::exception& error) {
        update.error = error.what();
    }
    return update;
}

} // namespace

struct HostWatch::State {
    std::string host;
    std::uint16_t port = 0;
    session::IOrvekSession* session = nullptr;
    Listener listener;
    std::string clientId;
    mosquitto* handle = nullptr;
    std::thread thread;
    std::atomic<bool> ended{true};

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // Touched by the watch's thread only (the broker's callbacks run in its loop).
    bool answered = false;
    bool connected = false;
    Clock::time_point connectedSince;
    int barrier = 0;
    HostStatus reported = HostStatus::NotConnected;
    std::string reportedDetail;

    bool Stopping()
    {
        std::lock_guard lock(mutex);
        return stopping;
    }

    /// Waits up to `duration`; false once the watch is to end.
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
};

struct HostWatch::Callbacks {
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
            state->connected = true;
            state->connectedSince = Clock::now();
            char* filters[] = {const_cast<char*>(kCatalogueFilter), const_cast<char*>(kStateFilter)};
            state->barrier = 0;
            if (mosquitto_subscribe_multiple(state->handle, nullptr, 2, filters, 0, 0, nullptr) != MOSQ_ERR_SUCCESS
                || mosquitto_unsubscribe(state->handle, &state->barrier, kBarrierTopic) != MOSQ_ERR_SUCCESS) {
                // Without them nothing would arrive, or the end of the retained
                // messages would never be seen: connect again.
                mosquitto_disconnect(state->handle);
                return;
            }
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
            const std::string_view payload = realtime::PayloadOf(*message);
            proto::ParsedTopic topic;
            try {
                topic = proto::ParseTopic(message->topic);
            } catch (const std::exception&) {
                return; // no topic of this protocol, or a badly escaped process name
            }
            if (topic.kind == proto::TopicKind::Catalogue && state->listener.catalogue)
                state->listener.catalogue(ReadCatalogue(std::move(topic.process), payload));
            else if (topic.kind == proto::TopicKind::State && state->listener.state)
                state->listener.state(ReadState(std::move(topic.process), payload));
        } catch (...) {
            // A listener's failure must not reach the broker's loop.
        }
    }
};

HostWatch::HostWatch(std::string host, std::uint16_t port, session::IOrvekSession* session, Listener listener)
    : state_(std::make_unique<State>())
{
    state_->host = std::move(host);
    state_->port = port;
    state_->session = session;
    if (session != nullptr)
        session->AddRef();
    state_->listener = std::move(listener);
    state_->clientId = "varoscope-browse-" + std::to_string(getpid()) + "-" + std::to_string(++g_clientCounter) + "-"
                       + realtime::RandomToken();
}

HostWatch::~HostWatch()
{
    if (state_->thread.joinable()) {
        RequestStop();
        Join();
    }
    if (state_->handle != nullptr)
        mosquitto_destroy(state_->handle);
    if (state_->session != nullptr)
        state_->session->Release();
}

void HostWatch::Start()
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

void HostWatch::RequestStop() noexcept
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

void HostWatch::Join() noexcept
{
    if (!state_->thread.joinable())
        return;
    if (state_->thread.get_id() == std::this_thread::get_id())
        state_->thread.detach();
    else
        state_->thread.join();
}

bool HostWatch::Ended() const noexcept { return state_->ended; }

bool HostWatch::CreateClient()
{
    // Made on the watch's own thread: libmosquitto takes its callback lock
    // here, and its callbacks then take the model's lock, so the caller
    // (which holds the model's lock) must not take it first.
    State& state = *state_;
    state.handle = realtime::NewBrokerClient(state.clientId, &state);
    if (state.handle == nullptr)
        return false;
    mosquitto_connect_callback_set(state.handle, &Callbacks::OnConnect);
    mosquitto_message_callback_set(state.handle, &Callbacks::OnMessage);
    mosquitto_unsubscribe_callback_set(state.handle, &Callbacks::OnUnsubscribe);
    return true;
}

void HostWatch::Run()
{
    State& state = *state_;
    if (!CreateClient()) {
        state.Report(HostStatus::Unreachable, "cannot connect: out of memory");
        state.ended = true;
        return;
    }
    Clock::duration pause = kMinPause;
    auto failed = [&](HostStatus status, const std::string& detail) {
        state.Report(status, detail);
        const bool go = state.Pause(pause);
        pause = std::min<Clock::duration>(pause * 2, kMaxPause);
        return go;
    };

    // A status other than a failure reads "connecting" while an attempt runs;
    // after a failure, the failure stays shown until something else happens.
    state.Report(HostStatus::Connecting);
    while (!state.Stopping()) {
        std::optional<realtime::HostLookup> lookup;
        try {
            lookup.emplace(state.host);
        } catch (...) {
        }
        // The resolver may take as long as it likes; the watch can end meanwhile.
        while (lookup && !state.Stopping() && !lookup->WaitUntil(Clock::now() + kLoopTimeout)) {
        }
        if (state.Stopping())
            break;
        if (!lookup || !lookup->Address()) {
            if (!failed(HostStatus::Unresolved, "\"" + state.host + "\" is not known to the name service"))
                break;
            continue;
        }
        session::ApplyCredentials(state.handle, session::GetSessionCredentials(state.session));
        state.answered = false;
        state.connected = false;

        errno = 0;
        int rc = mosquitto_connect_async(state.handle, lookup->Address()->c_str(), state.port, kKeepAliveSeconds);
        int error = errno;
        const auto attempt = Clock::now();
        while (rc == MOSQ_ERR_SUCCESS && !state.Stopping()) {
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
                pause = kMinPause;
            else
                pause = std::min<Clock::duration>(pause * 2, kMaxPause);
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
        pause = std::min<Clock::duration>(pause * 2, kMaxPause);
    }

    if (state.connected) {
        mosquitto_disconnect(state.handle);
        for (int round = 0; round < 5 && mosquitto_loop(state.handle, 20, 1) == MOSQ_ERR_SUCCESS; ++round) {
        }
    }
    state.ended = true;
}

} // namespace qv::network::browse
