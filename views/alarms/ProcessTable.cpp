/*
 * Counts the watched items of each process key in a map ordered ignoring case, so keys differing
 * only in case share one entry; Add and Remove report a key's first entry and final leaving.
 */
#include "views/alarms/ProcessTable.h"

#include "fen/String.h"

#include <string_view>

namespace qv::views {

bool ProcessTable::KeyOrder::operator()(const std::string& a, const std::string& b) const
{
    // The library string's ordering is the locale-aware one that ignores case.
    return fen::String(std::string_view(a)) < fen::String(std::string_view(b));
}

bool ProcessTable::Add(const std::string& key)
{
    const auto [entry, entered] = counts_.try_emplace(key, 0);
    ++entry->second;
    return entered;
}

ProcessTable::Removal ProcessTable::Remove(const std::string& key)
{
    const auto found = counts_.find(key);
    if (found == counts_.end())
        return Removal::NotHeld;
    // Pre-decrement: a count of 2 becomes 1 and the key stays; a count of 1 becomes 0, and the
    // entry is erased.
    if (--found->second > 0)
        return Removal::StillHeld;
    counts_.erase(found);
    return Removal::Gone;
}

std::vector<std::string> ProcessTable::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(counts_.size());
    for (const auto& [key, count] : counts_)
        keys.push_back(key);
    return keys;
}

} // namespace qv::views
