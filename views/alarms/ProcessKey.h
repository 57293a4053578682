#pragma once
/// \file
/// The process an item belongs to, as the alarm control names processes.

#include <string>
#include <string_view>

namespace qv::views {

/// "\\host\process" for an item URL that names a host and a process:
/// "\\host\process..." with or without a path, or the local form
/// "\\.\process..." (host "."). Names come out unquoted, in UTF-8 (the
/// network's names), whatever the locale. Any other URL, and text the URL grammar rejects, gives "" (the
/// empty key, which the control keeps and reads nothing for).
std::string ProcessKey(std::string_view url);

} // namespace qv::views
