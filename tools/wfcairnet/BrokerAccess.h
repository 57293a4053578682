#pragma once
/// \file
/// What the data server's broker is told about its listener and its clients,
/// worked out from the registry store's settings (fen/osdep/OrvekPort.h and
/// fen/osdep/DataServerAccess.h). Plain functions, so that every rule can be
/// tested without a broker.

#include "fen/osdep/DataServerAccess.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::tools::cairnet {

struct Listener {
    /// The address the broker binds to; empty for every interface.
    std::string address;
    /// Where a readiness probe on this machine connects.
    std::string probeAddress;
    /// True when only this machine can reach it (127.0.0.0/8 or ::1).
    bool loopbackOnly = true;
};

/// The listener for the stored DataBindAddress: empty is 127.0.0.1, "*" every
/// interface, anything else must be an IP address (std::runtime_error
/// otherwise).
Listener ListenerFor(const std::string& bindAddress);

struct BrokerAccess {
    bool allowAnonymous = false;
    /// The password file's text ("name:hash" lines); nothing without users.
    std::optional<std::string> passwords;
    /// The access-control file's text; nothing without access entries, which
    /// leaves every logged-in user free to read and write every topic.
    std::optional<std::string> accessList;
};

/// Anonymous clients are let in when `allowAnonymous` says so, and without
/// that setting only on a loopback-only listener with no users defined.
BrokerAccess BrokerAccessFor(const std::vector<fen::osdep::DataServerUser>& users,
                             const std::vector<fen::osdep::AccessEntry>& entries,
                             std::optional<bool> allowAnonymous, bool loopbackOnly);

} // namespace qv::tools::cairnet
