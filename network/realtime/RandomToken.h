#pragma once
/// \file
/// A short random text for names that must not clash between machines.

#include <string>

namespace qv::network::realtime {

/// Eight random hexadecimal digits. Process ids repeat from machine to
/// machine, so names made of them alone can clash on a shared broker.
std::string RandomToken();

} // namespace qv::network::realtime
