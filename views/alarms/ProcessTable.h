#pragma once
/// \file
/// The processes the alarm pane follows, each with the number of watched
/// items that belong to it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::views {

class ProcessTable {
public:
    /// What Remove did.
    enum class Removal {
        NotHeld,   ///< the key was not in the table
        StillHeld, ///< other items still count for it
        Gone,      ///< that was its last item: the key left the table
    };

    /// Counts one more item of `key`; true when the key was not in the
    /// table before (it is entered with the spelling given).
    bool Add(const std::string& key);
    /// Counts one item of `key` less.
    Removal Remove(const std::string& key);
    void Clear() noexcept { counts_.clear(); }

    /// The keys in table order.
    std::vector<std::string> Keys() const;

private:
    /// Keys that differ only in letter case are one process: ordered and
    /// matched ignoring case, in the user's locale.
    struct KeyOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    std::map<std::string, std::uint32_t, KeyOrder> counts_;
};

} // namespace qv::views
