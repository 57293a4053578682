/*
 * Maps each host and process status to the short text shown in tool tips.
 */
#include "network/realtime/LinkStatus.h"

namespace qv::network::realtime {

std::string_view HostStatusText(HostStatus status) noexcept
{
    switch (status) {
    case HostStatus::NotConnected: return "not connected";
    case HostStatus::Connecting: return "connecting to the data server";
    case HostStatus::Reachable: return "data server reachable";
    case HostStatus::LoginRefused: return "the data server refuses the login";
    case HostStatus::Unresolved: return "the host name cannot be resolved";
    case HostStatus::Unreachable: return "the data server cannot be reached";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; with no
    // default label, an enumerator left out of the switch also lands here.
    return "unknown";
}

std::string_view ProcessStatusText(ProcessStatus status) noexcept
{
    switch (status) {
    case ProcessStatus::Unknown: return "state unknown";
    case ProcessStatus::Running: return "running";
    case ProcessStatus::Stopped: return "stopped";
    case ProcessStatus::Failed: return "failed: the process ended without stopping";
    }
    return "unknown";
}

} // namespace qv::network::realtime
