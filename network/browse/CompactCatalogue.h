#pragma once
/// \file
/// The variables of one process's catalogue, packed: every path in one
/// text and a small fixed record per variable. A host with a hundred
/// processes of a thousand variables keeps its catalogues like this until
/// a process is expanded, instead of as strings and nodes. Immutable once
/// made, so that threads can share one.

#include "network/protocol/Catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::network::browse {

class CompactCatalogue {
public:
    /// One variable, valid while its catalogue lives.
    struct Variable {
        std::string_view path;
        std::uint16_t type = 0;
        std::uint8_t kind = 0;
        std::uint32_t access = 0;
        std::optional<std::uint32_t> count;
    };

    CompactCatalogue() = default;
    /// Packs the variables of `catalogue` (its alarms are not kept).
    explicit CompactCatalogue(const protocol::Catalogue& catalogue);

    std::size_t Size() const noexcept { return entries_.size(); }
    Variable At(std::size_t index) const;
    /// Bytes held, for the benchmarks' accounts.
    std::size_t Bytes() const noexcept;

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t access;
        std::uint32_t count;
        std::uint16_t type;
        std::uint8_t kind;
        bool hasCount;
    };

    std::string paths_;
    std::vector<Entry> entries_;
};

} // namespace qv::network::browse
