#pragma once
/// \file
/// What the browser puts on a drag: one variable record for each point and
/// range node, in the block the watch list's drop target reads.

#include "network/browse/BrowseNode.h"

#include <span>
#include <string>
#include <string_view>

namespace qv::controls {

/// The URL under which a node's variable is added: a range's URL without the
/// " - count" that follows it; any other URL unchanged.
std::string_view AddedUrl(const network::browse::NodeInfo& node);

/// The drag block (document::EncodeDropBlock) holding a record for each point
/// and range among `nodes`, in their order; other nodes are left out. Empty
/// when there is none, so that nothing is dragged.
std::string DragBlockOf(std::span<const network::browse::NodeInfo> nodes);

} // namespace qv::controls
