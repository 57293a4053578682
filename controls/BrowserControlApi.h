#pragma once
/// \file
/// What the browser pane asks of its browser control: the numbered
/// properties, methods and events it uses, one member each. BrowserControl
/// implements it; tests give the pane a fake that records the calls.

#include "network/browse/BrowseNode.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace qv::network::session {
class IOrvekSession;
}

namespace qv::controls {

/// A node of the control, by handle; 0 is none.
using NodeHandle = network::browse::NodeId;

/// What method 9 reads about a node, in the order of its eight results.
struct NodeInformation {
    QString typeName;          ///< "QV Network Real Time Point", "Network Host", ...
    QString displayName;       ///< the name shown
    QString unused1;           ///< always empty
    QString unused2;           ///< always empty
    QString url;               ///< the item URL; a range's ends in " - " and its count
    std::int32_t access = 0;   ///< bit 0 read, bit 1 write
    std::int32_t dataType = 0; ///< the VarData type code of a variable
    QString unused3;           ///< always empty
};

/// The callbacks for the control's events, each given the node's handle.
/// They run on the user-interface thread; any of them may be empty.
struct BrowserControlEvents {
    std::function<void(NodeHandle)> nodeActivated;     ///< event 2
    std::function<void(NodeHandle)> nodeMenuRequested; ///< event 3
    /// The selection changed (no dispatch id: the frame's Items menu
    /// follows it).
    std::function<void()> selectionChanged;
};

class BrowserControlApi {
public:
    virtual ~BrowserControlApi() = default;

    /// The control's window, which the pane parents and lays out.
    virtual QWidget* Widget() = 0;
    /// Routes the events to `events` from now on.
    virtual void SetEvents(BrowserControlEvents events) = 0;

    virtual void SetShowNeighbourhood(int show) = 0;                       ///< property 1
    virtual void SetProcessFilter(const QString& pattern) = 0;             ///< property 3
    virtual void SetHostToBrowse(const QString& host) = 0;                 ///< property 4 (put)
    virtual QString HostToBrowse() const = 0;                              ///< property 4 (get)
    virtual void SetExpandOnDoubleClick(int expand) = 0;                   ///< property 10
    virtual void SetMultiSelection(int multiple) = 0;                      ///< property 11
    virtual void SetSession(network::session::IOrvekSession* session) = 0; ///< property 12
    virtual void SetShowHeader(int show) = 0;                              ///< property 22
    virtual void SetAlternatingRowColors(int alternate) = 0;               ///< property 23
    virtual void SetRegisteredName(const QString& name) = 0;               ///< property 24
    virtual void SetDragEnabled(int enabled) = 0;                          ///< property 27

    virtual void Refresh() = 0;                                                      ///< method 7
    virtual std::optional<NodeInformation> Information(NodeHandle handle) const = 0; ///< method 9
    virtual int SelectedCount() const = 0;                                           ///< method 16
    virtual NodeHandle FirstSelected() const = 0;                                    ///< method 17
    virtual NodeHandle NextSelected(NodeHandle handle) const = 0;                    ///< method 18
};

} // namespace qv::controls
