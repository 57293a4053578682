#pragma once
/// \file
/// The network browser's pane. It hosts the browser control, sets it up,
/// answers its events and turns the user's choices into work for the rest
/// of the program: items for the watch list, a variable's properties, the
/// host to browse, computers to register or unregister. It keeps no
/// document data; the document's notices leave it alone.

#include "controls/BrowserControlApi.h"
#include "document/DocumentViews.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace qv::views {

/// Command ids of the node menu and of the pane's own commands.
namespace BrowserCommand {
inline constexpr std::uint32_t MenuAdd = 32782;
inline constexpr std::uint32_t MenuProperties = 32783;
inline constexpr std::uint32_t MenuRefresh = 32790;
inline constexpr std::uint32_t RegisterComputer = 500;
inline constexpr std::uint32_t UnregisterComputer = 501;
} // namespace BrowserCommand

/// What the selection allows; each flag only ever turns on while scanning.
struct BrowserSelection {
    bool exactlyOne = false;    ///< one node is selected
    bool addable = false;       ///< a point or range is among them
    bool neighbourhood = false; ///< the neighbourhood node is among them
    bool unregistrable = false; ///< a registered host is among them
};

/// The Items menu's states while the browser is the active pane.
struct BrowserItemsMenuState {
    bool addEnabled = false;
    bool propertiesEnabled = false;
};

class CBrowserView final : public QWidget, public document::DocumentView, public document::BrowserView {
    Q_OBJECT

public:
    /// Registers with `document` as its browser view; `document` must
    /// outlive the pane. `control` (null: a new BrowserControl) becomes the
    /// pane's: its widget is parented to the pane and goes with it.
    explicit CBrowserView(document::CMonitorDoc& document, QWidget* parent = nullptr,
                          std::unique_ptr<controls::BrowserControlApi> control = nullptr);
    ~CBrowserView() override;

    controls::BrowserControlApi& Control() noexcept { return *control_; }

    // document::DocumentView
    document::BrowserView* AsBrowserView() override { return this; }
    // document::BrowserView
    void RefreshTree() override { control_->Refresh(); }

    /// Examines the selected nodes, or only `menuNode` when the menu is
    /// opened for it and it is the one selected node.
    BrowserSelection ScanSelection(std::optional<controls::NodeHandle> menuNode = std::nullopt) const;
    /// The node menu for `node`, as ShowNodeMenu shows it; each action's
    /// data holds its command id.
    std::unique_ptr<QMenu> BuildNodeMenu(controls::NodeHandle node);
    /// Opens the node menu at the cursor and runs the command chosen.
    void ShowNodeMenu(controls::NodeHandle node);
    /// Runs one of the node menu's commands (BrowserCommand).
    void RunCommand(std::uint32_t command);
    BrowserItemsMenuState UpdateItemsMenu() const;

    /// Sends the selected points and ranges to every view in one batch,
    /// empty when none is; nothing when no node is selected.
    void AddSelected();
    /// Sends node `node`'s item, when it is a point or range, in one batch.
    void AddNode(controls::NodeHandle node);
    /// Shows the one selected node's properties; nothing unless exactly one
    /// node is selected.
    void ShowProperties();
    void GoToHost();
    void BrowseDefault();
    void RegisterComputer();
    void UnregisterComputer();

    /// What the properties sheet's Help button opens.
    void SetPropertiesHelp(std::function<void()> help) { propertiesHelp_ = std::move(help); }
    /// Replaces the register-computer prompt (tests); it returns 2 when the
    /// user cancelled, as InvokeRegisterMachineDialog does.
    void SetRegisterDialog(std::function<int(QWidget*)> dialog) { registerDialog_ = std::move(dialog); }

signals:
    /// The selection changed: the Items menu's states may have too.
    void selectionChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The selected nodes by method 17 and 18, in the control's order.
    std::vector<controls::NodeHandle> SelectedNodes() const;
    void ScanNode(controls::NodeHandle node, BrowserSelection& scan) const;
    void SendItems(const std::vector<controls::NodeHandle>& nodes);

    document::CMonitorDoc& document_;
    std::unique_ptr<controls::BrowserControlApi> control_;
    std::function<void()> propertiesHelp_;
    std::function<int(QWidget*)> registerDialog_;
};

} // namespace qv::views
