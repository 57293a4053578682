#pragma once
/// \file
/// The condition of a host's data server and of a process, as a reader of
/// its retained messages last saw them. The browser and the alarm list
/// show the same conditions.

#include <string_view>

namespace qv::network::realtime {

/// The condition of a host's data server.
enum class HostStatus {
    NotConnected, ///< nobody asked for the host
    Connecting,   ///< a lookup or connection attempt is under way
    Reachable,    ///< connected; what the server retains is being read
    LoginRefused, ///< the data server refused the user name or password
    Unresolved,   ///< the host name does not resolve
    Unreachable,  ///< the name resolved, but no data server answered
};

/// The condition of a process, from its retained state message.
enum class ProcessStatus {
    Unknown, ///< no state message (yet)
    Running,
    Stopped, ///< ended in order
    Failed,  ///< vanished; the broker published its Last Will
};

/// A short text for a tool tip: "data server reachable", ...
std::string_view HostStatusText(HostStatus status) noexcept;
/// "running", "stopped", "failed", "state unknown".
std::string_view ProcessStatusText(ProcessStatus status) noexcept;

} // namespace qv::network::realtime
