#pragma once
/// \file
/// The computers registered for browsing: the subkeys of the local
/// machine's key "SOFTWARE\Quorvane\Wayfarer\4.0\Machines" in the registry
/// store, one per computer, named by its host name.

#include <string>
#include <vector>

namespace qv::network::browse {

/// The registered computers' names (UTF-8) in stored order; empty when the
/// key is absent or the store cannot be read. Never throws for the store.
std::vector<std::string> RegisteredComputers();

/// The hosts of the neighbourhood: `registered` in order, then "localhost",
/// each name once (letter case ignored, the first spelling kept), empty
/// names left out.
std::vector<std::string> NeighbourhoodHosts(const std::vector<std::string>& registered);

} // namespace qv::network::browse
