/*
 * Keeps two maps, from value topic and from process name, to the ascending ids filed under that
 * key. Add files an id under both and undoes the topic entry if the process insert throws, so the
 * maps stay in step. A span from Find points into the map's vector and holds only until an Add or
 * Remove changes that key.
 */
#include "network/realtime/SubscriptionIndex.h"

#include <algorithm>

namespace qv::network::realtime {

void SubscriptionIndex::Add(std::uint64_t id, const std::string& process, const std::string& valueTopic)
{
    Insert(byTopic_, valueTopic, id);
    try {
        Insert(byProcess_, process, id);
    } catch (...) {
        Erase(byTopic_, valueTopic, id);
        throw;
    }
}

void SubscriptionIndex::Remove(std::uint64_t id, const std::string& process, const std::string& valueTopic)
{
    Erase(byTopic_, valueTopic, id);
    Erase(byProcess_, process, id);
}

void SubscriptionIndex::Insert(Map& map, const std::string& key, std::uint64_t id)
{
    // operator[] makes an empty list for a key seen for the first time.
    auto& ids = map[key];
    // Ids are handed out in ascending order, so this is nearly always the end.
    const auto at = std::upper_bound(ids.begin(), ids.end(), id);
    // upper_bound lands just past any equal id, so the id before it tells whether this id is
    // already filed. Example: in {3, 5}, adding 5 finds 5 just before the end and adds nothing;
    // adding 4 lands on 5, finds 3 before it, and gives {3, 4, 5}.
    if (at == ids.begin() || *(at - 1) != id)
        ids.insert(at, id);
}

void SubscriptionIndex::Erase(Map& map, const std::string& key, std::uint64_t id)
{
    const auto found = map.find(key);
    if (found == map.end())
        return;
    auto& ids = found->second;
    const auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id)
        ids.erase(at);
    // An emptied list is dropped, so the map keeps no dead keys and Find then returns an empty
    // span.
    if (ids.empty())
        map.erase(found);
}

std::span<const std::uint64_t> SubscriptionIndex::Find(const Map& map, const std::string& key)
{
    const auto found = map.find(key);
    if (found == map.end())
        return {};
    return found->second;
}

} // namespace qv::network::realtime
