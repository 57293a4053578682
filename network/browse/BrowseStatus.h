#pragma once
/// \file
/// What a browser shows about a host's data server and about a process: a
/// condition and a short text for a tool tip.

#include <string_view>

namespace qv::network::browse {

/// The condition of a host's data server, as the browser last saw it.
enum class HostStatus {
    NotConnected, ///< nobody asked for the host's processes
    Connecting,   ///< a lookup or connection attempt is under way
    Reachable,    ///< connected; the processes are those the server retains
    LoginRefused, ///< the data server refused the session's user name or password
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

} // namespace qv::network::browse
