/*
 * Builds and caches the icons of the browser's nodes. For asks BadgeOf for a badge from a host's
 * connection status or a process's status and fault flag; with no badge it returns the plain icon,
 * otherwise it paints a coloured dot over the plain icon's lower right corner. Plain icons come
 * from the application style, except points, which use the watch list's row image for their data
 * type. Both caches last as long as the NodeIcons object, so each distinct icon is made once.
 */
#include "controls/NodeIcons.h"

#include "resources/RowImages.h"
#include "resources/icons/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace qv::controls {
namespace {

using network::browse::HostStatus;
using network::browse::NodeInfo;
using network::browse::NodeKind;
using network::browse::ProcessStatus;

// The plain icon is rendered at this size before the badge is painted; the badge takes half of it.
constexpr int kIconSize = 16;

QIcon StandardIcon(QStyle::StandardPixmap pixmap)
{
    // The style is read on each call, so a running application is needed before the first icon is
    // made.
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

NodeIcons::Badge NodeIcons::BadgeOf(const NodeInfo& node) noexcept
{
    // A host's badge follows only its connection status; an unresolved host and an unreachable one
    // both show Bad.
    if (node.kind == NodeKind::Host) {
        switch (node.hostStatus) {
        case HostStatus::NotConnected: return Badge::None;
        case HostStatus::Connecting: return Badge::Busy;
        case HostStatus::Reachable: return Badge::Good;
        case HostStatus::LoginRefused: return Badge::Warning;
        case HostStatus::Unresolved:
        case HostStatus::Unreachable: return Badge::Bad;
        }
    }
    if (node.kind == NodeKind::Process) {
        // The order of the checks decides: Failed wins over the fault flag, and a faulty running
        // process shows Warning, not Good.
        if (node.processStatus == ProcessStatus::Failed)
            return Badge::Bad;
        if (node.faulty || node.processStatus == ProcessStatus::Stopped)
            return Badge::Warning;
        if (node.processStatus == ProcessStatus::Running)
            return Badge::Good;
    }
    return Badge::None;
}

QIcon NodeIcons::Plain(const NodeInfo& node)
{
    // Only points vary by data type; every other kind uses image 0, so one cache entry serves that
    // kind.
    const int image = node.kind == NodeKind::Point ? resources::RowImageOfType(node.dataType) : 0;
    const auto key = std::make_pair(static_cast<int>(node.kind), image);
    if (auto found = plain_.find(key); found != plain_.end())
        return found->second;
    QIcon icon;
    switch (node.kind) {
    case NodeKind::Neighbourhood: icon = StandardIcon(QStyle::SP_DriveNetIcon); break;
    case NodeKind::Host: icon = StandardIcon(QStyle::SP_ComputerIcon); break;
    case NodeKind::Process: icon = StandardIcon(QStyle::SP_DesktopIcon); break;
    case NodeKind::Folder: icon = StandardIcon(QStyle::SP_DirIcon); break;
    // The watch list's row image: a variable looks the same in both panes.
    case NodeKind::Point: icon = resources::RowImage(image); break;
    case NodeKind::Range: icon = StandardIcon(QStyle::SP_FileDialogListView); break;
    }
    return plain_[key] = icon;
}

QIcon NodeIcons::For(const NodeInfo& node)
{
    // A node without a badge reuses its plain icon and takes no entry in the badged cache.
    const Badge badge = BadgeOf(node);
    if (badge == Badge::None)
        return Plain(node);
    const auto key = std::make_pair(static_cast<int>(node.kind), static_cast<int>(badge));
    if (auto found = badged_.find(key); found != badged_.end())
        return found->second;

    // A null pixmap is replaced by a transparent one, so the badge still shows.
    QPixmap pixmap = Plain(node).pixmap(kIconSize, kIconSize);
    if (pixmap.isNull()) {
        pixmap = QPixmap(kIconSize, kIconSize);
        pixmap.fill(Qt::transparent);
    }
    QColor colour;
    switch (badge) {
    case Badge::None:
    // None never reaches this switch; it is listed beside Busy so that every badge has a colour.
    case Badge::Busy: colour = QColor(0x9e, 0x9e, 0x9e); break;
    case Badge::Good: colour = QColor(0x2e, 0x9d, 0x3c); break;
    case Badge::Warning: colour = QColor(0xe0, 0x9b, 0x12); break;
    case Badge::Bad: colour = QColor(0xd3, 0x2f, 0x2f); break;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(colour);
    // The dot is half the width, in the bottom right corner, one pixel smaller so its outline
    // stays inside: at 16 pixels it is drawn at (8, 8) with width and height 7.
    const int size = pixmap.width() / 2;
    painter.drawEllipse(pixmap.width() - size, pixmap.height() - size, size - 1, size - 1);
    painter.end();
    return badged_[key] = QIcon(pixmap);
}

} // namespace qv::controls
