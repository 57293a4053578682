#pragma once
/// \file
/// The parts of a process key, "\\host\process", as the alarm list names
/// the processes it follows.

#include <optional>
#include <string>
#include <string_view>

namespace qv::network::alarms {

struct ProcessKeyParts {
    std::string host;
    std::string process;
};

/// The host and process of `key`; nothing when it is not two backslashes,
/// a host, a backslash and a process, each part non-empty.
std::optional<ProcessKeyParts> SplitProcessKey(std::string_view key);

} // namespace qv::network::alarms
