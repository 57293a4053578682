#pragma once
/// \file
/// Where this host's data server listens: the local machine's key
/// "SOFTWARE\Quorvane\Orvek" in the registry store, value "DataPort"
/// (kRegDword; 18883 is written there when it is absent, leaving the usual
/// MQTT port to any other broker of the machine) and value
/// "DataBindAddress" (kRegSz; an IP address, or "*" for every interface;
/// absent or empty means the loopback address 127.0.0.1, so that the data
/// server is not reachable from the network until it is set).

#include "fen/String.h"

#include <cstdint>

namespace qv::fen::osdep {

inline constexpr std::uint16_t kDefaultOrvekDataPort = 18883;

/// The Orvek data port; the default is stored on first use. A stored value
/// that is no port (0 or above 65535) throws InvalidArgument; store
/// failures throw WinError.
std::uint16_t GetOrvekDataPort();

/// The Orvek data port as a client reads it: the store is opened for reading
/// only and nothing is written, so a read-only configuration directory is
/// enough; an absent key or value gives kDefaultOrvekDataPort. The answer is
/// kept until the store file changes, so calls are cheap. Throws as
/// GetOrvekDataPort does for a stored value that is no port.
std::uint16_t ReadOrvekDataPort();

/// The stored "DataBindAddress" as it stands; empty when it is absent or not
/// a string. The data server reads empty as 127.0.0.1 and "*" as every
/// interface.
WString GetOrvekDataBindAddress();

} // namespace qv::fen::osdep
