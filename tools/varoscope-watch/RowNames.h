#pragma once
/// \file
/// The names the watcher's table gives its rows.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace qv::views {
class WatchList;
}

namespace qv::tools {

/// The name of each row of `list`, by handle: the short name, or the full
/// URL with `fullNames` and for each row whose short name another row
/// shares (\\a\boiler\level and \\b\boiler\level), so no line is ambiguous.
std::unordered_map<std::int32_t, std::string> RowNames(const views::WatchList& list, bool fullNames);

} // namespace qv::tools
