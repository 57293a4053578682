/*
 * Packs a catalogue's variables into one text holding every path back to back, plus one fixed
 * Entry per variable that records where its path starts and how long it is. At rebuilds one
 * variable on demand, with a view into that text.
 */
#include "network/browse/CompactCatalogue.h"

#include "network/protocol/ProtocolError.h"

#include <limits>

namespace qv::network::browse {

CompactCatalogue::CompactCatalogue(const protocol::Catalogue& catalogue)
{
    // Summing the path lengths first lets both buffers be reserved once and checks that every
    // offset fits 32 bits.
    std::size_t total = 0;
    for (const auto& variable : catalogue.variables)
        total += variable.path.size();
    // A catalogue message is at most 16 MiB, so this only guards the offsets.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw protocol::ProtocolError("catalogue too large");
    paths_.reserve(total);
    entries_.reserve(catalogue.variables.size());
    for (const auto& variable : catalogue.variables) {
        // The offset is the text's length before appending; paths "ab" and "c" get offsets 0 and 2
        // with lengths 2 and 1. A missing count is stored as 0 with hasCount false.
        entries_.push_back({static_cast<std::uint32_t>(paths_.size()), static_cast<std::uint32_t>(variable.path.size()),
                            variable.access, variable.count.value_or(0), variable.type, variable.kind,
                            variable.count.has_value()});
        paths_ += variable.path;
    }
}

CompactCatalogue::Variable CompactCatalogue::At(std::size_t index) const
{
    // at() throws std::out_of_range for an index at or past Size().
    const Entry& entry = entries_.at(index);
    Variable variable;
    variable.path = std::string_view(paths_).substr(entry.offset, entry.length);
    variable.type = entry.type;
    variable.kind = entry.kind;
    variable.access = entry.access;
    if (entry.hasCount)
        variable.count = entry.count;
    return variable;
}

std::size_t CompactCatalogue::Bytes() const noexcept
{
    // Counts capacities rather than sizes, since reserved space is held too.
    return sizeof *this + paths_.capacity() + entries_.capacity() * sizeof(Entry);
}

} // namespace qv::network::browse
