#pragma once
/// \file
/// The network tree that a browser shows, without widgets: the
/// neighbourhood (the registered computers and "localhost", or the one
/// host to browse), each host's processes from the catalogues and states
/// its data server retains, and each process's variables in folders made
/// from their paths' segments.
///
/// Connections: a host's data server is connected only while the host's
/// children are wanted (SetChildrenWanted), and let go when they no longer
/// are. Connecting, looking names up and letting go happen on the hosts'
/// own threads; no call of the model waits for the network, and destroying
/// it waits only for the threads to notice (a tenth of a second).
///
/// Size: a process's variables are kept packed until its children are
/// wanted; only then are its folder and variable nodes made, and they go
/// again when no longer wanted.
///
/// Threads and reading: every member may be called from any thread. Each
/// read takes the model's lock for its own duration and returns copies, so
/// one read is consistent in itself; a node read by id may have gone since
/// an earlier read (nothing comes back for it). Children() reads a node's
/// children with their information in one go.
///
/// Changes: whenever the tree or a node's information changes, the model
/// calls `onChange`, which says no more than that. It may run on any
/// thread, including the caller's own inside a model call, never with the
/// model's lock held; it must not block, and may call the model. Calls are
/// coalesced: after one, the next comes only once the owner has called
/// AcknowledgeChanges(), which it does before it reads the new state.

#include "network/browse/BrowseNode.h"
#include "network/session/OrvekSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::network::browse {

class BrowseModel {
public:
    using ChangeCallback = std::function<void()>;

    /// Reads the registered computers from the store. `session` (may be
    /// null) gives the login of every connection; the model holds a reference.
    explicit BrowseModel(ChangeCallback onChange, session::IOrvekSession* session = nullptr);
    /// Lets every host go; returns within a fraction of a second however
    /// the hosts answer. No `onChange` call runs after it returns.
    ~BrowseModel();
    BrowseModel(const BrowseModel&) = delete;
    BrowseModel& operator=(const BrowseModel&) = delete;

    /// The neighbourhood node; always there.
    NodeId Root() const noexcept { return kRootId; }
    /// The node `id`, or nothing when there is no such node (any more).
    std::optional<NodeInfo> Info(NodeId id) const;
    /// The children of `id` in the order shown: hosts as registered, then
    /// "localhost"; processes by name; in a process or folder the folders
    /// by name, then the variables by name. Empty for an unknown node.
    std::vector<NodeInfo> Children(NodeId id) const;

    /// Whether the children of `id` are wanted (its node expanded, or its
    /// children listed). For a host this connects or lets go of its data
    /// server; for a process it makes or drops its folders and variables.
    /// Wanting the children of a folder wants those of its process.
    /// Ignored for an unknown node or one without children.
    void SetChildrenWanted(NodeId id, bool wanted);

    /// Browses `host` alone (UTF-8; empty for the whole neighbourhood).
    /// A changed host list drops the hosts no longer listed.
    void SetHostToBrowse(const std::string& host);
    std::string HostToBrowse() const;

    /// Reads the registered computers again (after registering or
    /// unregistering one). Hosts that stay keep their nodes and connections.
    void Refresh();

    /// Ends the notice of the last `onChange` call, so that the next change
    /// calls it again; returns a counter that grows with every change.
    std::uint64_t AcknowledgeChanges();

    /// Nodes in the tree, the root included.
    std::size_t NodeCount() const;

    static constexpr NodeId kRootId = 1;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace qv::network::browse
