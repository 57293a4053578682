#pragma once
/// \file
/// The subscriptions of one connection by value topic and by process, so
/// that a message reaches the subscriptions it concerns without a look at
/// the others.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::network::realtime {

/// Subscription ids by value topic and by process. Not synchronised: the
/// owner guards it with the lock that guards its subscriptions.
class SubscriptionIndex {
public:
    /// Records subscription `id` under `process` and `valueTopic`.
    void Add(std::uint64_t id, const std::string& process, const std::string& valueTopic);
    /// Forgets subscription `id`, recorded under `process` and `valueTopic`;
    /// an id not recorded there is ignored.
    void Remove(std::uint64_t id, const std::string& process, const std::string& valueTopic);

    /// The ids of the subscriptions to `valueTopic`, ascending.
    std::span<const std::uint64_t> OfTopic(const std::string& valueTopic) const { return Find(byTopic_, valueTopic); }
    /// The ids of the subscriptions to variables of `process`, ascending.
    std::span<const std::uint64_t> OfProcess(const std::string& process) const { return Find(byProcess_, process); }

private:
    using Map = std::unordered_map<std::string, std::vector<std::uint64_t>>;

    static void Insert(Map& map, const std::string& key, std::uint64_t id);
    static void Erase(Map& map, const std::string& key, std::uint64_t id);
    static std::span<const std::uint64_t> Find(const Map& map, const std::string& key);

    Map byTopic_;
    Map byProcess_;
};

} // namespace qv::network::realtime
