#pragma once
/// \file
/// One host's data server, read through a broker connection of its own
/// thread. The link looks the host up and connects in the background,
/// subscribes to its topic filters (again after every reconnection),
/// reports each message and the condition of the connection, and tries
/// again (backing off to two seconds) while it is wanted. Requests can be
/// sent through it while it is connected.
///
/// Threads: every listener call runs on the link's thread, one at a time.
/// Subscribe, Unsubscribe, Resubscribe and Publish may be called from any
/// thread (a listener's included); they are carried out on the link's
/// thread within a turn of its loop (a tenth of a second). RequestStop
/// never waits; the thread then ends within a turn, and Join waits for
/// that. Calls may still come until Join returns, so a listener that goes
/// away first must Join, or ignore them.

#include "network/realtime/LinkStatus.h"
#include "network/session/SessionCredentials.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::network::realtime {

class HostLink : public std::enable_shared_from_this<HostLink> {
public:
    struct Listener {
        /// The connection's condition changed; `detail` says more for a tool tip.
        std::function<void(HostStatus status, const std::string& detail)> status;
        /// A new connection stands: the retained messages follow afresh, so
        /// whatever the previous connection reported is stale.
        std::function<void()> connected;
        /// Every message the server retained for the filters subscribed up
        /// to the last connection, Subscribe or Resubscribe has been
        /// reported: a retained topic not reported since is gone.
        std::function<void()> synced;
        /// Resubscribe is being carried out: the retained messages follow
        /// afresh and `synced` after them.
        std::function<void()> rereading;
        /// A message arrived; an empty payload on a retained topic removes it.
        std::function<void(const std::string& topic, std::string_view payload)> message;
    };
    /// The login of each connection attempt, asked anew before each one.
    using LoginSource = std::function<session::SessionCredentials()>;

    /// `host` is the host of item URLs (UTF-8). `clientName` starts the
    /// client id, which is made unique. Nothing starts yet.
    HostLink(std::string host, std::uint16_t port, LoginSource login, std::vector<std::string> filters,
             Listener listener, std::string clientName);
    ~HostLink();
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    /// Starts the thread, which makes the broker handle; throws when the
    /// thread cannot be made.
    void Start();
    /// Asks the thread to end and returns at once.
    void RequestStop() noexcept;
    /// Waits for the thread to end (RequestStop first, or it waits for ever).
    void Join() noexcept;
    /// True once the thread has ended (or never started).
    bool Ended() const noexcept;

    /// Adds topic filters, subscribed at once when connected and again on
    /// every connection; `synced` follows their retained messages.
    void Subscribe(const std::vector<std::string>& filters);
    /// Drops topic filters; nothing more arrives for them.
    void Unsubscribe(const std::vector<std::string>& filters);
    /// Subscribes every filter again, so that the server sends what it
    /// retains afresh; `synced` follows.
    void Resubscribe();
    /// Sends `payload` to `topic` (QoS 1, not retained). False when the
    /// link is not connected at the time of the call; a message accepted
    /// is lost if the connection goes before it is sent.
    bool Publish(std::string topic, std::string payload);

    /// Broker callbacks; public only for the C trampolines.
    struct Callbacks;

private:
    struct State;
    /// The broker handle and its callbacks; false when it cannot be made.
    bool CreateClient();
    void Run();

    std::unique_ptr<State> state_;
};

} // namespace qv::network::realtime
