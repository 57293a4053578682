#pragma once
/// \file
/// The network browser control: a tree of the neighbourhood's hosts, their
/// processes and the processes' variables, live, for the browser pane.
///
/// The pane drives it through one member for each dispatch id it uses: the
/// numbered properties, methods and events are noted at each member. Nodes
/// are named by handles (network::browse::NodeId; 0 is none) that stay valid
/// while the node exists. Everything here runs on the user-interface thread.

#include "controls/BrowseItemModel.h"
#include "controls/BrowserControlApi.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QTreeView;

namespace qv::network::session {
class IOrvekSession;
}

namespace qv::controls {

class BrowserControl final : public QWidget, public BrowserControlApi {
    Q_OBJECT

public:
    explicit BrowserControl(QWidget* parent = nullptr);
    ~BrowserControl() override;

    QWidget* Widget() override { return this; }
    /// Routes the signals below (and selectionChanged) to `events`.
    void SetEvents(BrowserControlEvents events) override;

    /// Property 1: 1 heads the tree with the neighbourhood node, 0 shows the
    /// hosts as the top rows.
    void SetShowNeighbourhood(int show) override;
    int ShowNeighbourhood() const { return showNeighbourhood_ ? 1 : 0; }
    /// Property 3: a wildcard pattern ('*', '?', any case) of the processes
    /// shown under each host; empty shows them all.
    void SetProcessFilter(const QString& pattern) override;
    QString ProcessFilter() const { return processFilter_; }
    /// Property 4: the one host to browse; empty browses the neighbourhood
    /// (the registered computers and "localhost").
    void SetHostToBrowse(const QString& host) override;
    QString HostToBrowse() const override { return hostToBrowse_; }
    /// Property 10: 1 lets a double click also expand or collapse a node;
    /// the double click raises nodeActivated either way.
    void SetExpandOnDoubleClick(int expand) override;
    /// Property 11: 1 lets several nodes be selected (Ctrl and Shift), 0 one.
    void SetMultiSelection(int multiple) override;
    int MultiSelection() const { return multiSelection_ ? 1 : 0; }
    /// Property 12: the session whose login the connections carry (may be
    /// null: anonymous). Browsing starts again with it; the control holds a
    /// reference while it keeps it.
    void SetSession(network::session::IOrvekSession* session) override;
    network::session::IOrvekSession* Session() const { return session_; }
    /// Property 22: 1 shows the column header.
    void SetShowHeader(int show) override;
    /// Property 23: 1 shades every other row.
    void SetAlternatingRowColors(int alternate) override;
    /// Property 24: the name of the computer just registered or unregistered;
    /// the registered computers are read again.
    void SetRegisteredName(const QString& name) override;
    QString RegisteredName() const { return registeredName_; }
    /// Property 27: 1 lets the selected points and ranges be dragged.
    void SetDragEnabled(int enabled) override;
    int DragEnabled() const { return dragEnabled_ ? 1 : 0; }

    /// Method 7: reads the registered computers and the host to browse again
    /// and shows the tree's current state.
    void Refresh() override;
    /// Method 9: the information of node `handle`; nothing when there is no
    /// such node (any more).
    std::optional<NodeInformation> Information(NodeHandle handle) const override;
    /// Method 16: the number of selected nodes.
    int SelectedCount() const override;
    /// Method 17: the first selected node in display order; 0 when none is.
    NodeHandle FirstSelected() const override;
    /// Method 18: the selected node after `handle` in display order; 0 after
    /// the last one, or when `handle` is not selected.
    NodeHandle NextSelected(NodeHandle handle) const override;

    /// The tree, for focus and for tests.
    QTreeView* Tree() const { return tree_; }
    /// The item model (made on first use).
    BrowseItemModel* ItemModel();

signals:
    /// Event 1: node `handle` became the current node (by click or key).
    void currentNodeChanged(NodeHandle handle);
    /// Event 2: node `handle` was double-clicked, or Enter was pressed on it.
    void nodeActivated(NodeHandle handle);
    /// Event 3: the context menu was asked for on node `handle`, which is now
    /// selected (alone, unless it was selected already).
    void nodeMenuRequested(NodeHandle handle);
    /// The set of selected nodes changed.
    void selectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void MakeModel();
    void ApplyRootIndex();
    void ShowMenuAt(const QPoint& position);
    const std::vector<NodeHandle>& SelectedInOrder() const;

    QTreeView* tree_;
    BrowseItemModel* model_ = nullptr;
    network::session::IOrvekSession* session_ = nullptr;
    QString processFilter_;
    QString hostToBrowse_;
    QString registeredName_;
    bool showNeighbourhood_ = true;
    bool multiSelection_ = true;
    bool dragEnabled_ = true;
    /// The selection in display order, until the selection or the rows change.
    mutable std::optional<std::vector<NodeHandle>> selectionOrder_;
    /// The connections SetEvents made, to replace them.
    QMetaObject::Connection eventsConnections_[3];
};

} // namespace qv::controls
