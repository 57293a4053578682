#pragma once
/// \file
/// What a browser shows about a host's data server and about a process: a
/// condition and a short text for a tool tip.

#include "network/realtime/LinkStatus.h"

namespace qv::network::browse {

using realtime::HostStatus;
using realtime::ProcessStatus;

using realtime::HostStatusText;
using realtime::ProcessStatusText;

} // namespace qv::network::browse
