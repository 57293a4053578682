#pragma once
/// \file
/// The network tree as a Qt item model: an adapter over a BrowseModel that it
/// owns, keeping only the node ids and information of the rows it shows.
///
/// A host's or process's children are listed once the view fetches them
/// (expanding the node) and let go with SetExpanded(false) (collapsing it),
/// which connects to or lets go of the host and makes or drops a process's
/// variables. The browse model's change notices, and those two, are handed
/// to the user-interface thread's event loop, which then reads the new state
/// and announces it with row insertions, removals and data changes, so that
/// the view keeps its expansion and selection.

#include "controls/NodeIcons.h"
#include "network/browse/BrowseModel.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv::controls {

/// A node's handle, as the control's methods and signals carry it; 0 is none.
using NodeHandle = network::browse::NodeId;

class BrowseItemModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        HandleRole = Qt::UserRole + 1, ///< the node's handle (uint)
        KindRole,                      ///< its network::browse::NodeKind (int)
    };

    /// Makes the browse model; `session` (may be null) gives the login of its
    /// connections.
    explicit BrowseItemModel(network::session::IOrvekSession* session, QObject* parent = nullptr);
    /// Lets every host go before the rows go.
    ~BrowseItemModel() override;

    network::browse::BrowseModel& Model() { return *model_; }

    QModelIndex IndexOf(NodeHandle handle) const;
    static NodeHandle HandleOf(const QModelIndex& index);
    /// Whether `a` comes before `b` in the tree's display order (depth first).
    bool DisplaysBefore(const QModelIndex& a, const QModelIndex& b) const;

    /// Lists or lets go of the children of a host or process (a folder's are
    /// listed with it).
    void SetExpanded(const QModelIndex& index, bool expanded);
    /// Shows only the processes whose names match the wildcard `pattern`
    /// (any case); empty shows all.
    void SetProcessFilter(const QString& pattern);
    /// Whether points and ranges can be dragged.
    void SetDragEnabled(bool enabled);
    /// Reads the browse model's state into the rows now.
    void ApplyChanges();
    /// Has ApplyChanges run on the next turn of the event loop; any thread.
    void PostApply();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QStringList mimeTypes() const override;
    /// The selected points and ranges in display order; null when there is none.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Row {
        network::browse::NodeInfo info;
        NodeHandle parent = 0;
        int row = 0;
        std::vector<NodeHandle> children;
        /// Its children were asked for (hosts and processes).
        bool expanded = false;
    };

    bool Lists(const Row& row) const;
    std::vector<network::browse::NodeInfo> ChildrenToShow(const Row& row) const;
    void SyncChildren(NodeHandle handle);
    void Update(NodeHandle handle, network::browse::NodeInfo info);
    void InsertRows(NodeHandle parent, int first, std::vector<network::browse::NodeInfo> infos);
    void RemoveRows(NodeHandle parent, int first, int last);
    void Forget(NodeHandle handle);
    void Renumber(Row& parent, int from);
    Row* Find(NodeHandle handle);
    const Row* Find(NodeHandle handle) const;

    std::unordered_map<NodeHandle, Row> rows_;
    QRegularExpression processFilter_;
    bool dragEnabled_ = true;
    mutable NodeIcons icons_;
    std::atomic<bool> applyPosted_{false};
    /// Last: destroyed first, so no change notice arrives for a dying adapter.
    std::unique_ptr<network::browse::BrowseModel> model_;
};

} // namespace qv::controls
