/*
 * Hosts the browser control as a child widget that fills the pane, sets it up in a fixed order and
 * answers its events. Activating a node, or choosing Add, turns point and range nodes into item
 * records sent to every document view in one batch. The node menu and the Items menu states both
 * come from one selection scan. The other commands open the properties sheet, change the host
 * browsed, or register and unregister computers; the host and registration changes refresh the
 * control afterwards. The control's callbacks capture the view, so the destructor unregisters the
 * view and clears them.
 */
#include "views/qt/BrowserView.h"

#include "client/OrvekClient.h"
#include "controls/BrowserControl.h"
#include "controls/DragBlock.h"
#include "dialogs/PropPage1.h"
#include "dialogs/RegisterComputerDlg.h"
#include "dialogs/SelectHost.h"
#include "document/MonitorDoc.h"
#include "fen/osdep/TextConversion.h"
#include "network/registration/MachineRegistry.h"
#include "resources/CommandTable.h"
#include "resources/StringTable.h"
#include "views/qt/QtText.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>

#include <unordered_set>

namespace qv::views {
namespace {

using controls::NodeHandle;
using controls::NodeInformation;

// String-table ids of the texts that the selection scan compares node type and display names with.
constexpr std::uint32_t kPointString = 203;
constexpr std::uint32_t kRangeString = 204;
constexpr std::uint32_t kNeighbourhoodString = 205;
constexpr std::uint32_t kHostString = 206;
constexpr std::uint32_t kLocalhostString = 502;

/// Adding compares exactly with these, not with the string table.
const QString kPointTypeName = QStringLiteral("QV Network Real Time Point");
const QString kRangeTypeName = QStringLiteral("QV Network Real Time Point Range");

/// The control's window id.
constexpr char kControlName[] = "2000";

// A missing string reads as an empty QString, so comparisons against it match only empty names.
QString Text(std::uint32_t id)
{
    return ToQString(resources::FindString(id).value_or(""));
}

QString CommandLabel(std::uint32_t id)
{
    return ToQString(resources::FindCommandLabel(id).value_or(""));
}

/// Equal under the user's locale, ignoring case, as the node names are
/// compared in the selection scan and when unregistering.
bool SameIgnoringCase(const QString& a, const QString& b)
{
    // Both sides are case-folded before the locale-aware compare, so names differing only in
    // letter case compare equal.
    return a.toCaseFolded().localeAwareCompare(b.toCaseFolded()) == 0;
}

/// The record added for a point or range node; nothing when its URL has no
/// 8-bit form. A range is added under its URL without the count, as a drag
/// adds it.
std::optional<document::ItemDataPacket> RecordOf(const NodeInformation& info)
{
    // A browse NodeInfo is filled so that AddedUrl yields the same URL a drag of this node would
    // add.
    network::browse::NodeInfo node;
    node.kind = info.typeName == kRangeTypeName ? network::browse::NodeKind::Range : network::browse::NodeKind::Point;
    node.url = info.url.toStdString();
    const std::string_view url = controls::AddedUrl(node);
    try {
        // The same conversion a dropped record's URL goes through.
        const std::u16string wide = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())).toStdU16String();
        const fen::String narrow = fen::osdep::ToAnsi(fen::WString(std::u16string_view(wide)));
        // The data type and access are narrowed to 16 bits by the cast.
        return document::ItemDataPacket(std::string(narrow.c_str(), narrow.length()),
                                        static_cast<std::uint16_t>(info.dataType),
                                        static_cast<std::uint16_t>(info.access));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

CBrowserView::CBrowserView(document::CMonitorDoc& document, QWidget* parent,
                           std::unique_ptr<controls::BrowserControlApi> control)
    : QWidget(parent),
      document_(document),
      control_(std::move(control)),
      registerDialog_(&dialogs::InvokeRegisterMachineDialog)
{
    setFocusPolicy(Qt::StrongFocus);
    // A null `control` gets the default BrowserControl, so control_ is never null after this.
    if (control_ == nullptr)
        control_ = std::make_unique<controls::BrowserControl>();
    QWidget* window = control_->Widget();
    window->setParent(this);
    window->setObjectName(QLatin1String(kControlName));
    window->setGeometry(0, 0, width(), height());
    window->show();
    setFocusProxy(window);

    // The control is set up in this order; the session comes last, so that
    // browsing starts once, with everything else in place.
    control_->SetMultiSelection(1);
    control_->SetExpandOnDoubleClick(0);
    control_->SetAlternatingRowColors(0);
    control_->SetDragEnabled(1);
    control_->SetShowHeader(0);
    control_->SetShowNeighbourhood(1);
    fbfen::orvekclient::OrvekClient* client = document_.GetClient();
    // Without a client, the control is given a null session.
    control_->SetSession(client != nullptr ? client->GetSession() : nullptr);

    // These callbacks capture `this`; the destructor replaces them with empty ones, so that no
    // event reaches a view being destroyed.
    controls::BrowserControlEvents events;
    events.nodeActivated = [this](NodeHandle node) { AddNode(node); };
    events.nodeMenuRequested = [this](NodeHandle node) { ShowNodeMenu(node); };
    events.selectionChanged = [this] { emit selectionChanged(); };
    control_->SetEvents(std::move(events));

    // The view registers only after the control is fully set up, so no notice reaches a half-built
    // pane.
    document_.AddView(this);
}

CBrowserView::~CBrowserView()
{
    document_.RemoveView(this);
    control_->SetEvents({});
}

void CBrowserView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    control_->Widget()->setGeometry(rect());
}

std::vector<NodeHandle> CBrowserView::SelectedNodes() const
{
    std::vector<NodeHandle> nodes;
    // A handle seen twice would walk in a circle: the walk ends there.
    std::unordered_set<NodeHandle> seen;
    // The walk ends at handle 0 or at the first repeat: for example, 5, 9, 5 yields {5, 9}.
    for (NodeHandle node = control_->FirstSelected(); node != 0 && seen.insert(node).second;
         node = control_->NextSelected(node))
        nodes.push_back(node);
    return nodes;
}

void CBrowserView::ScanNode(NodeHandle node, BrowserSelection& scan) const
{
    const std::optional<NodeInformation> info = control_->Information(node);
    if (!info)
        return;
    // Each flag is only set, never cleared, so over several nodes the flags OR together.
    if (SameIgnoringCase(info->typeName, Text(kPointString)) || SameIgnoringCase(info->typeName, Text(kRangeString)))
        scan.addable = true;
    if (SameIgnoringCase(info->displayName, Text(kNeighbourhoodString)))
        scan.neighbourhood = true;
    // A host node counts only when it is not the localhost entry and no explicit host is being
    // browsed.
    if (SameIgnoringCase(info->typeName, Text(kHostString)) &&
        !SameIgnoringCase(info->displayName, Text(kLocalhostString)) && control_->HostToBrowse().isEmpty())
        scan.unregistrable = true;
}

BrowserSelection CBrowserView::ScanSelection(std::optional<NodeHandle> menuNode) const
{
    BrowserSelection scan;
    scan.exactlyOne = control_->SelectedCount() == 1;
    // With a menu node and a single selection, only that node is examined; otherwise the scan
    // covers the whole selection.
    if (menuNode && scan.exactlyOne) {
        ScanNode(*menuNode, scan);
        return scan;
    }
    for (NodeHandle node : SelectedNodes())
        ScanNode(node, scan);
    return scan;
}

std::unique_ptr<QMenu> CBrowserView::BuildNodeMenu(NodeHandle node)
{
    auto menu = std::make_unique<QMenu>(this);
    // Each action's data holds its command id, which ShowNodeMenu reads back after the menu
    // closes.
    const auto add = [&](const QString& label, std::uint32_t command) {
        QAction* action = menu->addAction(label);
        action->setData(command);
        return action;
    };
    // Add, Properties and Refresh are always present and only enabled or disabled; the register
    // entries appear only when the scan allows them.
    QAction* addItems = add(CommandLabel(BrowserCommand::MenuAdd), BrowserCommand::MenuAdd);
    QAction* properties = add(CommandLabel(BrowserCommand::MenuProperties), BrowserCommand::MenuProperties);
    menu->addSeparator();
    add(CommandLabel(BrowserCommand::MenuRefresh), BrowserCommand::MenuRefresh);

    const BrowserSelection scan = ScanSelection(node);
    addItems->setEnabled(scan.addable);
    properties->setEnabled(scan.exactlyOne);
    if (scan.neighbourhood)
        add(Text(BrowserCommand::RegisterComputer), BrowserCommand::RegisterComputer);
    if (scan.unregistrable)
        add(Text(BrowserCommand::UnregisterComputer), BrowserCommand::UnregisterComputer);
    return menu;
}

void CBrowserView::ShowNodeMenu(NodeHandle node)
{
    // The menu is the view's child: should the view go while the menu runs
    // its loop, the menu goes with it, and nothing of the view may be used.
    const QPointer<QMenu> menu = BuildNodeMenu(node).release();
    QAction* chosen = menu->exec(QCursor::pos());
    // The QPointer turns null when the view, and with it the menu, was destroyed during exec.
    if (!menu)
        return;
    // The command is read before the menu is deleted, because `chosen` belongs to the menu; 0
    // means nothing was chosen.
    const std::uint32_t command = chosen != nullptr ? chosen->data().toUInt() : 0;
    delete menu.data();
    if (chosen != nullptr)
        RunCommand(command);
}

void CBrowserView::RunCommand(std::uint32_t command)
{
    switch (command) {
    case BrowserCommand::MenuAdd:
        AddSelected();
        break;
    case BrowserCommand::MenuProperties:
        ShowProperties();
        break;
    case BrowserCommand::MenuRefresh:
        control_->Refresh();
        break;
    case BrowserCommand::RegisterComputer:
        RegisterComputer();
        break;
    case BrowserCommand::UnregisterComputer:
        UnregisterComputer();
        break;
    // Unknown ids, including 0, do nothing.
    default:
        break;
    }
}

BrowserItemsMenuState CBrowserView::UpdateItemsMenu() const
{
    const BrowserSelection scan = ScanSelection();
    return {scan.addable, scan.exactlyOne};
}

void CBrowserView::SendItems(const std::vector<NodeHandle>& nodes)
{
    document::ItemBatch batch;
    for (NodeHandle node : nodes) {
        const std::optional<NodeInformation> info = control_->Information(node);
        // This matches the type names exactly, unlike the scan's case-ignoring string-table
        // compare, so a node the menu counts as addable can still be skipped here.
        if (!info || (info->typeName != kPointTypeName && info->typeName != kRangeTypeName))
            continue;
        if (std::optional<document::ItemDataPacket> record = RecordOf(*info))
            batch.push_back(std::move(*record));
    }
    // Sent even when empty: the watch list's add step runs either way.
    document_.UpdateAllViews(this, &batch);
}

void CBrowserView::AddSelected()
{
    // A count of zero or below sends nothing at all, not even an empty batch.
    if (control_->SelectedCount() <= 0)
        return;
    SendItems(SelectedNodes());
}

void CBrowserView::AddNode(NodeHandle node)
{
    SendItems({node});
}

void CBrowserView::ShowProperties()
{
    if (control_->SelectedCount() != 1)
        return;
    // With exactly one node selected, FirstSelected is that node.
    const std::optional<NodeInformation> info = control_->Information(control_->FirstSelected());
    if (!info)
        return;
    dialogs::VariableProperties properties;
    properties.url = info->url;
    properties.dataType = static_cast<std::uint32_t>(info->dataType);
    properties.nodeType = info->typeName;
    properties.access = static_cast<std::uint32_t>(info->access);
    // The sheet runs modally; this returns once it closes.
    dialogs::PropertiesSheet sheet(properties, propertiesHelp_, this);
    sheet.exec();
}

void CBrowserView::GoToHost()
{
    dialogs::CSelectHost prompt(QString(), this);
    if (prompt.exec() != QDialog::Accepted)
        return;
    // An accepted prompt without a host sets an empty host, as BrowseDefault does.
    control_->SetHostToBrowse(prompt.Host().value_or(QString()));
    control_->Refresh();
}

void CBrowserView::BrowseDefault()
{
    control_->SetHostToBrowse(QString());
    control_->SetProcessFilter(QString());
    control_->Refresh();
}

void CBrowserView::RegisterComputer()
{
    // The injected dialog reports cancellation with kRegistrationCancelled; any other result
    // refreshes the control.
    if (registerDialog_(this) == dialogs::kRegistrationCancelled)
        return;
    // The control reads the registered computers again whatever the name.
    control_->SetRegisteredName(QStringLiteral("foo"));
    control_->Refresh();
}

void CBrowserView::UnregisterComputer()
{
    if (control_->SelectedCount() <= 0)
        return;
    // This holds the display name of the last selected node that had information, host or not; it
    // stays empty when none did.
    QString last;
    for (NodeHandle node : SelectedNodes()) {
        const std::optional<NodeInformation> info = control_->Information(node);
        if (!info)
            continue;
        last = info->displayName;
        // A registration that cannot be removed stays, without a message.
        if (SameIgnoringCase(info->typeName, Text(kHostString)))
            network::registration::UnregisterComputer(info->displayName.toStdU16String());
    }
    control_->SetRegisteredName(last);
    control_->Refresh();
}

} // namespace qv::views
