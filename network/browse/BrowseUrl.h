#pragma once
/// \file
/// Item URLs and names of browse nodes, printed by the URL printer, and the
/// folders of a variable path.

#include <string>
#include <string_view>
#include <vector>

namespace qv::network::browse {

/// "\\host" (UTF-8).
std::string HostUrl(std::string_view host);
/// "\\host\process", the process quoted where the URL grammar needs it.
std::string ProcessUrl(std::string_view host, std::string_view process);
/// "\\host\process\path" for a path in its printed form (as catalogues carry it).
std::string VariableUrl(std::string_view host, std::string_view process, std::string_view path);

/// The segment names of a printed variable path, unquoted: "a\'x.y'" gives
/// {"a", "x.y"}. Throws ProtocolError for a text that is no variable path.
std::vector<std::string> PathSegments(std::string_view path);

} // namespace qv::network::browse
