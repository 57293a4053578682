#pragma once
/// \file
/// Refusing item URLs that can never show a value, before anything starts.

#include <string>

namespace qv::tools {

/// Throws std::invalid_argument, with a message starting "not an item URL"
/// and saying why, unless `url` parses as an item URL that names a host (or
/// this machine, "\\.\"), a process and a variable. Empty, relative and root
/// URLs name no host; the real-time library would only mark them invalid or
/// send nothing at all.
void CheckItemUrl(const std::string& url);

} // namespace qv::tools
