#pragma once
/// \file
/// The icons of the browser's nodes: one for each kind of node (a variable's
/// by its type, as in the watch list), and for hosts and processes a badge
/// in the corner that shows their condition.

#include "network/browse/BrowseNode.h"

#include <QIcon>

#include <map>
#include <utility>

namespace qv::controls {

/// Makes the icons on first use and keeps them; needs a QGuiApplication.
class NodeIcons {
public:
    QIcon For(const network::browse::NodeInfo& node);

private:
    /// The badge colour of a node's condition; none when nothing is known.
    enum class Badge { None, Busy, Good, Warning, Bad };
    static Badge BadgeOf(const network::browse::NodeInfo& node) noexcept;
    QIcon Plain(const network::browse::NodeInfo& node);

    /// Plain icons by kind (and variable image), and badged ones by kind and badge.
    std::map<std::pair<int, int>, QIcon> plain_;
    std::map<std::pair<int, int>, QIcon> badged_;
};

} // namespace qv::controls
