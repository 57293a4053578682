/*
 * Splits a process key of the form "\\host\process" into its host and process, or gives nothing
 * when the key does not have that form.
 */
#include "network/alarms/ProcessKey.h"

namespace qv::network::alarms {

std::optional<ProcessKeyParts> SplitProcessKey(std::string_view key)
{
    if (key.size() < 2 || key.substr(0, 2) != "\\\\")
        return std::nullopt;
    key.remove_prefix(2);
    const std::size_t slash = key.find('\\');
    // A process part may itself contain backslashes: only the first backslash after the host ends
    // it.
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == key.size())
        return std::nullopt;
    return ProcessKeyParts{std::string(key.substr(0, slash)), std::string(key.substr(slash + 1))};
}

} // namespace qv::network::alarms
