#pragma once
/// \file
/// One host's data server as a browser sees it: a host link that subscribes
/// to every process's retained catalogue and state and reports what
/// arrives, decoded, together with the condition of the connection.
///
/// Threads: every listener call runs on the watch's thread, one at a time.
/// RequestStop never waits; the thread then ends within a turn of its loop
/// (a tenth of a second), and Join waits for that. Calls may still come
/// until Join returns, so a listener that goes away first must Join, or
/// ignore them.

#include "network/browse/BrowseStatus.h"
#include "network/browse/CompactCatalogue.h"
#include "network/realtime/HostLink.h"
#include "network/session/OrvekSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::network::browse {

class HostWatch {
public:
    /// A retained catalogue arrived for `process`.
    struct CatalogueUpdate {
        std::string process;
        /// An empty retained message: the process is gone for good.
        bool removed = false;
        /// The variables; null when removed or refused.
        std::shared_ptr<const CompactCatalogue> catalogue;
        /// Why the message was refused; empty when it was read.
        std::string error;
    };
    /// A retained state arrived for `process`.
    struct StateUpdate {
        std::string process;
        /// An empty retained message: the state is gone.
        bool removed = false;
        ProcessStatus status = ProcessStatus::Unknown;
        /// Why the message was refused; empty when it was read.
        std::string error;
    };
    struct Listener {
        /// The connection's condition changed; `detail` says more for a tool tip.
        std::function<void(HostStatus status, const std::string& detail)> status;
        /// A new connection stands: the retained messages follow afresh, so
        /// whatever the previous connection reported is stale.
        std::function<void()> connected;
        /// Every message the server retained at the last `connected` has
        /// been reported: a process not reported since is gone.
        std::function<void()> synced;
        std::function<void(CatalogueUpdate)> catalogue;
        std::function<void(StateUpdate)> state;
    };

    /// `host` is the host of item URLs (UTF-8); `session` (may be null)
    /// gives the login of every connection attempt. Nothing starts yet.
    HostWatch(std::string host, std::uint16_t port, session::IOrvekSession* session, Listener listener);
    ~HostWatch();
    HostWatch(const HostWatch&) = delete;
    HostWatch& operator=(const HostWatch&) = delete;

    /// Starts the thread, which makes the broker handle; throws when the
    /// thread cannot be made.
    void Start();
    /// Asks the thread to end and returns at once.
    void RequestStop() noexcept;
    /// Waits for the thread to end (RequestStop first, or it waits for ever).
    void Join() noexcept;
    /// True once the thread has ended (or never started).
    bool Ended() const noexcept;

private:
    std::shared_ptr<realtime::HostLink> link_;
};

} // namespace qv::network::browse
