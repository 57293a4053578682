#pragma once
/// \file
/// Text that came off the network, made fit to show to an operator.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::network::protocol {

/// `text` (UTF-8) with its C0 and C1 control characters and DEL as spaces
/// (they could move a terminal's cursor or start a new line), cut to
/// `longest` bytes on a character boundary with an ellipsis added; empty
/// when nothing but spaces is left.
std::string ShownPeerText(std::string_view text, std::size_t longest);

} // namespace qv::network::protocol
