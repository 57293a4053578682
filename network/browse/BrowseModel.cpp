/*
 * Keeps a tree of browse nodes (the neighbourhood root, its hosts, each host's processes, and the
 * folders and variables from a process's catalogue) and grows it from the events of one HostWatch
 * per wanted host. All tree state lives in Impl and is guarded by `mutex`. Public calls and watch
 * events change it there and bump `revision` through Changed(); Notify() is called only after the
 * lock is released, and only when the revision moved. Events reach Impl through a weak pointer and
 * carry a token naming their watch, so events from a retired watch, or after the model is gone,
 * are dropped. Notify raises `onChange` once, and raises it again only after AcknowledgeChanges()
 * has cleared the pending flag.
 */
#include "network/browse/BrowseModel.h"

#include "fen/osdep/OrvekPort.h"
#include "network/browse/BrowseUrl.h"
#include "network/browse/CompactCatalogue.h"
#include "network/browse/HostWatch.h"
#include "network/browse/RegisteredComputers.h"
#include "network/session/OrvekSession.h"
#include "resources/StringTable.h"
#include "value/TypeCodes.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace qv::network::browse {
namespace {

/// The deepest variable path shown; deeper ones are left out.
constexpr std::size_t kMaxPathDepth = 64;

// The string table's text for `id`, or `fallback` when the table has none.
std::string TableText(std::uint32_t id, const char* fallback)
{
    return std::string(resources::FindString(id).value_or(fallback));
}

const std::string& TypeName(NodeKind kind)
{
    // Function-local statics are built once, on the first call, and the language makes that first
    // build safe across threads.
    static const std::string point = TableText(203, "QV Network Real Time Point");
    static const std::string range = TableText(204, "QV Network Real Time Point Range");
    static const std::string neighbourhood = TableText(205, "Network Neighborhood");
    static const std::string host = TableText(206, "Network Host");
    static const std::string process = kProcessTypeName;
    static const std::string folder = kFolderTypeName;
    switch (kind) {
    case NodeKind::Neighbourhood: return neighbourhood;
    case NodeKind::Host: return host;
    case NodeKind::Process: return process;
    case NodeKind::Folder: return folder;
    case NodeKind::Point: return point;
    case NodeKind::Range: return range;
    }
    // Reached only for a value outside the enumerators listed above.
    return point;
}

/// Children keys sort folders ahead of variables, each group by name.
std::string ChildKey(NodeKind kind, const std::string& name)
{
    // 'F' sorts before 'P' and 'V', so in a node's `children` map folders come first, each group
    // ordered by name: folder "a" is "Fa" and variable "a" is "Va". Points and ranges share the
    // 'V' tag, so a variable that changes kind keeps its node.
    const char tag = kind == NodeKind::Folder ? 'F' : kind == NodeKind::Process ? 'P' : 'V';
    return tag + name;
}

/// What a host knows of one process name.
struct ProcessRecord {
    // Set from state updates; reset to Unknown when the state is removed.
    ProcessStatus status = ProcessStatus::Unknown;
    // The last refusal of the process's state; cleared by the next good or removed state.
    std::string stateError;
    /// Listed (has a node) once a catalogue came, good or bad.
    bool listed = false;
    // The last good catalogue; kept when a later one is refused.
    std::shared_ptr<const CompactCatalogue> catalogue;
    // Non-empty while the latest catalogue was refused.
    std::string catalogueError;
    /// Reported since the current connection stood.
    bool fresh = true;
};

struct Node {
    // Also the key of this node in Impl::nodes.
    NodeId id = 0;
    // The root keeps the default of 0.
    NodeId parent = 0;
    NodeKind kind = NodeKind::Point;
    std::string name;
    std::string url;
    std::uint32_t access = 0;
    // Data type code of a variable; zero for nodes that are not variables.
    std::uint16_t type = 0;
    std::uint8_t numericKind = 0;
    // Whether the owner asked for the node's children; for a host this starts its watch, and for a
    // process it builds the variables.
    bool wanted = false;
    /// Children by sort key.
    std::map<std::string, NodeId> children;

    // Hosts.
    HostStatus hostStatus = HostStatus::NotConnected;
    std::string hostDetail;
    // Set only while the host is wanted and its watch started.
    std::shared_ptr<HostWatch> watch;
    // The token that events from `watch` must carry; 0 when there is no watch.
    std::uint64_t watchToken = 0;
    // Keyed by process name; a record can exist before its node does, from state alone.
    std::map<std::string, ProcessRecord> processes;
};

} // namespace

struct BrowseModel::Impl {
    explicit Impl(ChangeCallback callback, session::IOrvekSession* session)
        : onChange(std::move(callback)), session(session)
    {
    }

    ChangeCallback onChange;
    // Recursive, so an `onChange` that causes a change on the same thread re-enters Notify()
    // without deadlocking. The destructor takes it to wait out a running callback.
    std::recursive_mutex callbackMutex;
    // True from one callback until AcknowledgeChanges(), so callbacks do not pile up.
    std::atomic<bool> noticePending{false};
    // Held with AddRef() in the constructor and Release() in the destructor; may be null.
    session::IOrvekSession* session;

    mutable std::mutex mutex;
    // Set by the destructor so that events still arriving are ignored.
    bool closing = false;
    // Grows with every change; callers compare it before and after a step to decide whether to
    // notify.
    std::uint64_t revision = 0;
    NodeId nextId = kRootId + 1;
    // Starts at 1 so that 0 can mean "no watch".
    std::uint64_t nextToken = 1;
    std::unordered_map<NodeId, Node> nodes;
    // When non-empty, the only host shown; otherwise the hosts come from `registered`.
    std::string hostToBrowse;
    std::vector<std::string> registered;
    /// Watches told to stop, until their threads have ended.
    std::vector<std::shared_ptr<HostWatch>> retiring;

    // --- Everything below runs with `mutex` held.

    Node* Find(NodeId id)
    {
        const auto found = nodes.find(id);
        return found == nodes.end() ? nullptr : &found->second;
    }
    const Node* Find(NodeId id) const
    {
        const auto found = nodes.find(id);
        return found == nodes.end() ? nullptr : &found->second;
    }

    void Changed() { ++revision; }

    /// The child of `parent` under `key`, made when absent.
    Node& Child(Node& parent, const std::string& key, NodeKind kind, const std::string& name)
    {
        const auto found = parent.children.find(key);
        if (found != parent.children.end())
            return nodes.at(found->second);
        // Ids only grow and are never reused, so a stale id finds nothing instead of a different
        // node.
        const NodeId id = nextId++;
        Node& node = nodes[id];
        node.id = id;
        node.parent = parent.id;
        node.kind = kind;
        node.name = name;
        parent.children.emplace(key, id); // references into `nodes` survive its growth
        Changed();
        return node;
    }

    void RetireWatch(Node& host)
    {
        // Host nodes without a watch, and every other kind of node, pass through unchanged.
        if (!host.watch)
            return;
        host.watch->RequestStop();
        // The watch is kept until its thread has ended, so that JoinEndedWatches() or the
        // destructor can join it. Setting the token to 0 makes FromWatch drop any late events.
        retiring.push_back(std::move(host.watch));
        host.watch.reset();
        host.watchToken = 0;
    }

    /// Drops the children of `node` and everything below them.
    void DropChildren(Node& node)
    {
        for (const auto& [key, id] : node.children)
            DropSubtree(id);
        // Emptying a node that has no children is not counted as a change.
        if (!node.children.empty())
            Changed();
        node.children.clear();
    }

    void DropSubtree(NodeId id)
    {
        Node* node = Find(id);
        if (node == nullptr)
            return;
        // Children are dropped before the node itself, so their watches are retired and their
        // entries erased as well.
        for (const auto& [key, child] : node->children)
            DropSubtree(child);
        RetireWatch(*node);
        nodes.erase(id);
    }

    void Remove(Node& parent, const std::string& key)
    {
        const auto found = parent.children.find(key);
        if (found == parent.children.end())
            return;
        DropSubtree(found->second);
        parent.children.erase(found);
        Changed();
    }

    // --- Hosts.

    std::vector<std::string> WantedHosts() const
    {
        if (!hostToBrowse.empty())
            return {hostToBrowse};
        return NeighbourhoodHosts(registered);
    }

    void SyncHosts()
    {
        // Existing host nodes are matched by name and keep their ids and watches. Names no longer
        // wanted are dropped with their subtrees.
        Node& root = nodes.at(kRootId);
        const std::vector<std::string> hosts = WantedHosts();
        std::map<std::string, NodeId> byName;
        for (const auto& [key, id] : root.children)
            byName.emplace(nodes.at(id).name, id);
        std::map<std::string, NodeId> children;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            // The position, zero-padded, keeps the hosts in the order given.
            std::string order = std::to_string(i);
            // Padded to ten digits so that the map's text order equals the position: position 3
            // gives "0000000003" and position 12 gives "0000000012", and "3" no longer sorts after
            // "12".
            order.insert(0, 10 - std::min<std::size_t>(order.size(), 10), '0');
            NodeId id = 0;
            if (const auto found = byName.find(hosts[i]); found != byName.end()) {
                id = found->second;
                byName.erase(found);
            } else {
                id = nextId++;
                Node& node = nodes[id];
                node.id = id;
                node.parent = kRootId;
                node.kind = NodeKind::Host;
                node.name = hosts[i];
                node.url = HostUrl(hosts[i]);
                Changed();
            }
            children.emplace(order + hosts[i], id);
        }
        for (const auto& [name, id] : byName) {
            DropSubtree(id);
            Changed();
        }
        // A reorder alone changes only the keys, and it still counts as a change.
        if (nodes.at(kRootId).children != children)
            Changed();
        nodes.at(kRootId).children = std::move(children);
        // Called on every sync, so watches retired earlier are reaped without waiting for the
        // destructor.
        JoinEndedWatches();
    }

    /// Joins the watches let go whose threads have ended: joined here
    /// rather than left to end alone, so that none outlives the model.
    void JoinEndedWatches()
    {
        std::erase_if(retiring, [](const auto& watch) {
            // Join() here does not wait on a thread that is still running.
            if (!watch->Ended())
                return false;
            watch->Join();
            return true;
        });
    }

    void WantHost(Node& host, bool wanted, const std::shared_ptr<Impl>& self)
    {
        // Reaps earlier watches before this host may retire its own.
        JoinEndedWatches();
        // Letting a host go forgets everything learned from it; wanting it again starts a fresh
        // watch.
        if (!wanted) {
            RetireWatch(host);
            DropChildren(host);
            host.processes.clear();
            SetHostStatus(host, HostStatus::NotConnected, {});
            return;
        }
        // Wanting a host that is already watched changes nothing.
        if (host.watch)
            return;
        std::uint16_t port = 0;
        try {
            // The port is read again for each new watch; a value that cannot be read leaves the
            // host Unreachable and without a watch.
            port = fen::osdep::ReadOrvekDataPort();
        } catch (const std::exception&) {
            SetHostStatus(host, HostStatus::Unreachable, "the data port in the settings is no port");
            return;
        }
        const std::uint64_t token = nextToken++;
        const NodeId id = host.id;
        // Weak, so the listeners do not keep Impl alive after the model is destroyed.
        std::weak_ptr<Impl> weak = self;
        // Every event names the watch it comes from: one that was let go
        // reports nothing any more.
        auto apply = [weak, id, token](auto change) {
            if (const auto impl = weak.lock())
                impl->FromWatch(id, token, change);
        };
        HostWatch::Listener listener;
        listener.status = [apply](HostStatus status, const std::string& detail) {
            // The capture by reference is safe: FromWatch runs the change before `apply` returns.
            apply([&](Impl& impl, Node& node) { impl.SetHostStatus(node, status, detail); });
        };
        listener.connected = [apply] { apply([](Impl& impl, Node& node) { impl.OnConnected(node); }); };
        listener.synced = [apply] { apply([](Impl& impl, Node& node) { impl.OnSynced(node); }); };
        listener.catalogue = [apply](HostWatch::CatalogueUpdate update) {
            apply([&](Impl& impl, Node& node) { impl.OnCatalogue(node, update); });
        };
        listener.state = [apply](HostWatch::StateUpdate update) {
            apply([&](Impl& impl, Node& node) { impl.OnState(node, update); });
        };
        try {
            // Construction or Start() may throw; the host then stays without a watch and shows as
            // Unreachable.
            auto watch = std::make_shared<HostWatch>(host.name, port, session, std::move(listener));
            watch->Start();
            host.watch = std::move(watch);
            host.watchToken = token;
            SetHostStatus(host, HostStatus::Connecting, {});
        } catch (const std::exception& error) {
            SetHostStatus(host, HostStatus::Unreachable, std::string("cannot connect: ") + error.what());
        }
    }

    template <typename Change>
    void FromWatch(NodeId id, std::uint64_t token, Change change)
    {
        {
            std::lock_guard lock(mutex);
            Node* node = Find(id);
            // Events from a retired or replaced watch carry a token that no longer matches, and
            // are dropped.
            if (closing || node == nullptr || node->watchToken != token)
                return;
            const std::uint64_t before = revision;
            change(*this, *node);
            // Events that changed nothing raise no callback.
            if (revision == before)
                return;
        }
        Notify();
    }

    void SetHostStatus(Node& host, HostStatus status, const std::string& detail)
    {
        // Repeating the same status and detail is not a change.
        if (host.hostStatus == status && host.hostDetail == detail)
            return;
        host.hostStatus = status;
        host.hostDetail = detail;
        Changed();
    }

    void OnConnected(Node& host)
    {
        // Every process now counts as unconfirmed until this connection reports it again;
        // OnSynced() removes those it never does. This records no change by itself.
        for (auto& [name, record] : host.processes)
            record.fresh = false;
    }

    /// Everything retained has come again: what did not is gone.
    void OnSynced(Node& host)
    {
        // Erasing through the returned iterator keeps the loop valid.
        for (auto it = host.processes.begin(); it != host.processes.end();) {
            if (it->second.fresh) {
                ++it;
                continue;
            }
            Remove(host, ChildKey(NodeKind::Process, it->first));
            it = host.processes.erase(it);
            Changed();
        }
    }

    void OnCatalogue(Node& host, const HostWatch::CatalogueUpdate& update)
    {
        // operator[] creates the record for a process not seen before.
        ProcessRecord& record = host.processes[update.process];
        record.fresh = true;
        const std::string key = ChildKey(NodeKind::Process, update.process);
        if (update.removed) {
            // Gone for good: its state no longer matters either.
            Remove(host, key);
            // Erasing is fine here even though `record` was created above, because nothing touches
            // it afterwards.
            host.processes.erase(update.process);
            return;
        }
        if (update.catalogue) {
            record.catalogue = update.catalogue;
            record.catalogueError.clear();
        } else {
            // Refused: the last good catalogue stays, marked.
            record.catalogueError = update.error;
        }
        record.listed = true;
        // The node is created by the first catalogue, good or refused, and kept on later ones.
        Node& process = Child(host, key, NodeKind::Process, update.process);
        if (process.url.empty())
            process.url = ProcessUrl(host.name, update.process);
        // Variables are built only for a process the owner expanded, and only from a good
        // catalogue. A refused one leaves the current children as they are.
        if (process.wanted && update.catalogue)
            BuildVariables(process, host, record);
        Changed();
    }

    void OnState(Node& host, const HostWatch::StateUpdate& update)
    {
        // A state may arrive before any catalogue; the record then waits unlisted.
        ProcessRecord& record = host.processes[update.process];
        record.fresh = true;
        if (update.removed) {
            record.status = ProcessStatus::Unknown;
            record.stateError.clear();
        } else if (!update.error.empty()) {
            // A refused state keeps the last good status.
            record.stateError = update.error;
        } else {
            record.status = update.status;
            record.stateError.clear();
        }
        // A process without a node shows nothing, so its state changes are not counted as changes.
        if (record.listed) {
            Changed();
        } else if (update.removed) {
            // A removed state for an unlisted process leaves nothing behind, so records do not
            // build up for processes never listed.
            host.processes.erase(update.process); // `record` is gone with it
        }
    }

    // --- Processes.

    /// Makes the folders and variables of `process` from its catalogue,
    /// keeping the nodes (and ids) of what stays and dropping what went.
    void BuildVariables(Node& processNode, const Node& host, const ProcessRecord& record)
    {
        const NodeId processId = processNode.id;
        // Every folder and leaf touched by the current catalogue; Prune() drops the rest, so
        // unchanged variables keep their ids.
        std::set<NodeId> kept;
        if (record.catalogue) {
            const CompactCatalogue& catalogue = *record.catalogue;
            for (std::size_t i = 0; i < catalogue.Size(); ++i) {
                const CompactCatalogue::Variable variable = catalogue.At(i);
                std::vector<std::string> segments;
                try {
                    segments = PathSegments(variable.path);
                } catch (const std::exception&) {
                    continue; // the decoder checked every path; nothing to show otherwise
                }
                // A path of thousands of segments would make as many folders
                // and deep walks of them; no real process nests that deep.
                if (segments.size() > kMaxPathDepth)
                    continue;
                NodeId parent = processId;
                // Every segment but the last is a folder: "a.b.c" (split by PathSegments) makes
                // folders "a" and "b" and leaf "c", with each folder reused when it already
                // exists.
                for (std::size_t s = 0; s + 1 < segments.size(); ++s) {
                    Node& folder = Child(nodes.at(parent), ChildKey(NodeKind::Folder, segments[s]), NodeKind::Folder,
                                         segments[s]);
                    kept.insert(folder.id);
                    parent = folder.id;
                }
                const bool range = variable.type == value::TypeCode::Vector;
                const NodeKind kind = range ? NodeKind::Range : NodeKind::Point;
                // Keyed with the Point tag for ranges too, so a variable that turns from point to
                // range keeps its node.
                Node& leaf = Child(nodes.at(parent), ChildKey(NodeKind::Point, segments.back()), kind, segments.back());
                kept.insert(leaf.id);
                std::string url = VariableUrl(host.name, processNode.name, variable.path);
                // A vector with a known count gets its size appended: a count of 8 gives the url
                // followed by " - 8".
                if (range && variable.count)
                    url += " - " + std::to_string(*variable.count);
                // A leaf counts as changed only when one of its shown fields differs, so
                // re-reading an equal catalogue records no change.
                if (leaf.kind != kind || leaf.url != url || leaf.access != variable.access || leaf.type != variable.type
                    || leaf.numericKind != variable.kind) {
                    leaf.kind = kind;
                    leaf.url = std::move(url);
                    leaf.access = variable.access;
                    leaf.type = variable.type;
                    leaf.numericKind = variable.kind;
                    Changed();
                }
            }
        }
        // With no catalogue, `kept` is empty and every child is dropped.
        Prune(nodes.at(processId), kept);
    }

    /// Drops the descendants of `node` that are not in `kept`.
    void Prune(Node& node, const std::set<NodeId>& kept)
    {
        // Keys are collected first, because Remove() erases from `children` and would break the
        // loop.
        std::vector<std::string> gone;
        for (const auto& [key, id] : node.children) {
            if (kept.count(id) == 0)
                gone.push_back(key);
            else
                Prune(nodes.at(id), kept);
        }
        for (const std::string& key : gone)
            Remove(node, key);
    }

    void WantProcess(Node& process, bool wanted)
    {
        if (process.wanted == wanted)
            return;
        process.wanted = wanted;
        Changed();
        Node& host = nodes.at(process.parent);
        const auto record = host.processes.find(process.name);
        // Wanting a process that no record knows yet leaves it empty; its first catalogue builds
        // the variables, because `wanted` is already set.
        if (!wanted || record == host.processes.end())
            DropChildren(process);
        else
            BuildVariables(process, host, record->second);
    }

    NodeInfo InfoOf(const Node& node) const
    {
        NodeInfo info;
        info.id = node.id;
        info.parent = node.parent;
        info.kind = node.kind;
        info.typeName = TypeName(node.kind);
        info.displayName = node.name;
        info.url = node.url;
        info.access = node.access;
        info.dataType = node.type;
        info.numericKind = node.numericKind;
        // Variables (points and ranges) are the only kinds that cannot expand.
        info.expandable = node.kind == NodeKind::Neighbourhood || node.kind == NodeKind::Host
                          || node.kind == NodeKind::Process || node.kind == NodeKind::Folder;
        info.childrenWanted = node.wanted;
        if (node.kind == NodeKind::Host) {
            info.hostStatus = node.hostStatus;
            info.statusText = std::string(HostStatusText(node.hostStatus));
            // The status text, followed by ": " and the detail when there is one.
            if (!node.hostDetail.empty())
                info.statusText += ": " + node.hostDetail;
        } else if (node.kind == NodeKind::Process) {
            const Node& host = nodes.at(node.parent);
            const auto found = host.processes.find(node.name);
            // A process node always has a record, because OnCatalogue creates both and every erase
            // of a record removes the node as well.
            if (found != host.processes.end()) {
                const ProcessRecord& record = found->second;
                info.processStatus = record.status;
                info.statusText = std::string(ProcessStatusText(record.status));
                if (!record.stateError.empty())
                    info.statusText += "; state refused: " + record.stateError;
                if (!record.catalogueError.empty())
                    info.statusText += "; catalogue refused: " + record.catalogueError;
                // Faulty when either the state or the catalogue was refused, even while a good
                // catalogue is still shown.
                info.faulty = !record.stateError.empty() || !record.catalogueError.empty();
            }
        }
        return info;
    }

    // --- Outside the lock.

    void Notify()
    {
        // Only the first change after an acknowledgement calls back; later ones find the flag
        // already set.
        if (noticePending.exchange(true))
            return;
        std::lock_guard lock(callbackMutex);
        // Null once the destructor has begun, so no callback starts after that.
        if (onChange) {
            try {
                onChange();
            } catch (...) {
                // The owner's failure must not reach a host's thread; the
                // next change tries again.
                noticePending = false;
            }
        }
    }
};

BrowseModel::BrowseModel(ChangeCallback onChange, session::IOrvekSession* session)
    : impl_(std::make_shared<Impl>(std::move(onChange), session))
{
    // Paired with OrvekLibraryStop() at the end of the destructor.
    session::OrvekLibraryStart();
    if (session != nullptr)
        session->AddRef();
    Impl& impl = *impl_;
    Node& root = impl.nodes[kRootId];
    root.id = kRootId;
    root.kind = NodeKind::Neighbourhood;
    root.name = TypeName(NodeKind::Neighbourhood);
    root.wanted = true;
    impl.registered = RegisteredComputers();
    // Builds the first host nodes without a callback, because the owner reads the model once it is
    // constructed.
    impl.SyncHosts();
}

BrowseModel::~BrowseModel()
{
    {
        std::lock_guard lock(impl_->callbackMutex);
        // Taking the callback lock waits for a running callback to finish, and clearing the
        // callback stops any new one.
        impl_->onChange = nullptr;
    }
    std::vector<std::shared_ptr<HostWatch>> watches;
    {
        std::lock_guard lock(impl_->mutex);
        // From here on FromWatch ignores events, even from threads still running.
        impl_->closing = true;
        for (auto& [id, node] : impl_->nodes)
            impl_->RetireWatch(node);
        // Takes every watch, including those retired earlier and not yet joined.
        watches.swap(impl_->retiring);
    }
    // Told together, so that they all end within the same turn; joined
    // without the lock, which their last events may still take.
    for (const auto& watch : watches)
        watch->RequestStop();
    for (const auto& watch : watches)
        watch->Join();
    // The watches are released before the session they were given.
    watches.clear();
    if (impl_->session != nullptr)
        impl_->session->Release();
    session::OrvekLibraryStop();
}

std::optional<NodeInfo> BrowseModel::Info(NodeId id) const
{
    std::lock_guard lock(impl_->mutex);
    const Node* node = impl_->Find(id);
    // An id that was dropped gives nothing.
    if (node == nullptr)
        return std::nullopt;
    return impl_->InfoOf(*node);
}

std::vector<NodeInfo> BrowseModel::Children(NodeId id) const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<NodeInfo> children;
    const Node* node = impl_->Find(id);
    if (node == nullptr)
        return children;
    children.reserve(node->children.size());
    // In key order: folders and processes before variables, hosts in the order they were given.
    for (const auto& [key, child] : node->children)
        children.push_back(impl_->InfoOf(impl_->nodes.at(child)));
    return children;
}

void BrowseModel::SetChildrenWanted(NodeId id, bool wanted)
{
    {
        std::lock_guard lock(impl_->mutex);
        Impl& impl = *impl_;
        const std::uint64_t before = impl.revision;
        Node* node = impl.Find(id);
        // A folder stands for its process: its variables are made together.
        while (node != nullptr && node->kind == NodeKind::Folder)
            node = wanted ? impl.Find(node->parent) : nullptr;
        if (node == nullptr)
            return;
        switch (node->kind) {
        case NodeKind::Host:
            // Wanted is recorded before WantHost(), which may change more or fail to connect.
            if (node->wanted != wanted) {
                node->wanted = wanted;
                impl.Changed();
            }
            impl.WantHost(*node, wanted, impl_);
            break;
        case NodeKind::Process:
            impl.WantProcess(*node, wanted);
            break;
        // The root and variables have no children to build.
        default:
            break;
        }
        if (impl.revision == before)
            return;
    }
    impl_->Notify();
}

void BrowseModel::SetHostToBrowse(const std::string& host)
{
    {
        std::lock_guard lock(impl_->mutex);
        // Setting the same host again causes no change and no callback.
        if (impl_->hostToBrowse == host)
            return;
        impl_->hostToBrowse = host;
        impl_->SyncHosts();
        // Counted as a change even when the hosts shown stay the same.
        impl_->Changed();
    }
    impl_->Notify();
}

std::string BrowseModel::HostToBrowse() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->hostToBrowse;
}

void BrowseModel::Refresh()
{
    // Read before the lock is taken, so the lock is not held while the computers are read.
    std::vector<std::string> registered = RegisteredComputers();
    {
        std::lock_guard lock(impl_->mutex);
        const std::uint64_t before = impl_->revision;
        impl_->registered = std::move(registered);
        impl_->SyncHosts();
        if (impl_->revision == before)
            return;
    }
    impl_->Notify();
}

std::uint64_t BrowseModel::AcknowledgeChanges()
{
    // Cleared before the revision is read, so a change made after this raises a new callback
    // instead of being missed.
    impl_->noticePending = false;
    std::lock_guard lock(impl_->mutex);
    return impl_->revision;
}

std::size_t BrowseModel::NodeCount() const
{
    std::lock_guard lock(impl_->mutex);
    // Includes the root node.
    return impl_->nodes.size();
}

} // namespace qv::network::browse
