#pragma once
/// \file
/// What a browser reads about one node of the network tree.

#include "network/browse/BrowseStatus.h"

#include <cstdint>
#include <string>

namespace qv::network::browse {

/// A node's handle: stable while the node exists, never given to another
/// node afterwards. 0 is no node.
using NodeId = std::uint32_t;

enum class NodeKind {
    Neighbourhood, ///< the root
    Host,
    Process,
    Folder, ///< one segment of variable paths
    Point,  ///< a variable
    Range,  ///< a Vector variable, added as a whole
};

struct NodeInfo {
    NodeId id = 0;
    NodeId parent = 0;
    NodeKind kind = NodeKind::Neighbourhood;
    /// "QV Network Real Time Point", "QV Network Real Time Point Range",
    /// "Network Host", "Network Neighborhood", kProcessTypeName or kFolderTypeName.
    std::string typeName;
    /// The name shown: the host, the process, the folder or the last
    /// segment of the variable's path (unquoted).
    std::string displayName;
    /// Item URL (UTF-8): "\\host\process\path" for a point; for a range the
    /// same, " - " and the element count, or the URL alone when the count
    /// is unknown; "\\host" and "\\host\process" for those; empty otherwise.
    std::string url;
    /// Access bits of a variable (bit 0 read, bit 1 write); 0 otherwise.
    std::uint32_t access = 0;
    /// The VarData type code of a variable's values; 0 otherwise.
    std::uint16_t dataType = 0;
    /// The numeric kind of a Numeric variable.
    std::uint8_t numericKind = 0;
    /// Whether the node can have children (hosts, processes, folders and the root).
    bool expandable = false;
    /// Whether its children are wanted (SetChildrenWanted).
    bool childrenWanted = false;
    HostStatus hostStatus = HostStatus::NotConnected;       ///< hosts only
    ProcessStatus processStatus = ProcessStatus::Unknown;   ///< processes only
    /// A process whose latest catalogue or state message was refused
    /// (statusText says why); it keeps the last good one meanwhile.
    bool faulty = false;
    /// A short text for the node's tool tip: its condition and why.
    std::string statusText;
};

/// Type names of the nodes the view does not recognise by name.
inline constexpr char kProcessTypeName[] = "Network Process";
inline constexpr char kFolderTypeName[] = "Network Folder";

} // namespace qv::network::browse
