#pragma once
/// \file
/// The one top-level window: the browser pane on the left, the watch list
/// above the alarm pane on the right, the menus, tool bar and status bar,
/// the file and option commands, and the close sequence.

#include "views/alarms/DocumentAlarmView.h"
#include "views/watchlist/DocumentDataView.h"

#include <QMainWindow>
#include <QMessageBox>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QSplitter;

namespace qv::document {
class CMonitorDoc;
}
namespace qv::views {
class CAlarmView;
class CBrowserView;
class CDataView;
} // namespace qv::views

namespace qv::app {

class RecentFileList;

/// The pane whose commands the Items menu offers: the one that last had the
/// keyboard focus.
enum class ActivePane { Browser, Data, Alarm };

class CMainFrame final : public QMainWindow, private views::DocumentDataView::PlacementWindow {
    Q_OBJECT

public:
    /// The frame's caption after the document's title.
    static constexpr char kWindowTitle[] = "Quorvane Varnet Monitor";

    /// Builds the frame and its three panes, registered with `document` in
    /// the order browser, watch list, alarms; the alarm control logs in with
    /// `alarmLogin`. `recentFiles` may be null. An alarm control that
    /// refuses its set-up throws its AutomationError.
    CMainFrame(document::CMonitorDoc& document, RecentFileList* recentFiles, const views::AlarmLogin& alarmLogin = {},
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    views::CDataView& DataView() noexcept { return *dataView_; }
    views::CBrowserView& BrowserPane() noexcept { return *browserView_; }
    views::CAlarmView& AlarmPane() noexcept { return *alarmView_; }
    /// The menu or tool bar action of command `id`; null for an unknown id.
    QAction* Action(std::uint32_t id) const;

    ActivePane Active() const noexcept { return active_; }
    void SetActivePane(ActivePane pane);

    /// Loads `path` into the document; on failure reports the file error
    /// and returns false, keeping the document as it was.
    bool OpenDocumentFile(const std::string& path);
    /// Saves to `path`; on failure reports the error and returns false.
    bool SaveDocumentTo(const std::string& path);
    /// A new, empty document (the first one of the process auto-loads).
    void NewDocument();

    /// Recomputes every action's enabled and checked state.
    void UpdateActions();
    /// Shows the document's title in the caption and its user in the status bar.
    void UpdateCaption();
    void UpdateUserPane();

    /// Answers the save prompt in tests instead of a message box.
    using SavePrompt = std::function<QMessageBox::StandardButton(const QString& question)>;
    void SetSavePrompt(SavePrompt prompt) { savePrompt_ = std::move(prompt); }
    /// Reports errors in tests instead of a message box.
    using ErrorReporter = std::function<void(const QString& message)>;
    void SetErrorReporter(ErrorReporter reporter) { errorReporter_ = std::move(reporter); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // views::DocumentDataView::PlacementWindow
    std::optional<document::WindowPlacement> ReadPlacement() override;
    void ApplyPlacement(const document::WindowPlacement& placement) override;

    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePanes(const views::AlarmLogin& alarmLogin);
    QAction* AddAction(std::uint32_t id, QMenu* menu);
    void RebuildRecentFiles();
    /// The document now lives in `path`: caption and recent files follow.
    void TakePath(const std::string& path);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void TrackModifiedByPlacement();

    bool SaveModified();
    void OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    void ReportError(const QString& message);

    document::CMonitorDoc& document_;
    RecentFileList* recentFiles_;
    std::string path_;
    QSplitter* outerSplitter_ = nullptr;
    QSplitter* innerSplitter_ = nullptr;
    views::CBrowserView* browserView_ = nullptr;
    views::CDataView* dataView_ = nullptr;
    views::CAlarmView* alarmView_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    std::vector<QAction*> recentActions_;
    QLabel* messagePane_ = nullptr;
    QLabel* userPane_ = nullptr;
    std::map<std::uint32_t, QAction*> actions_;
    ActivePane active_ = ActivePane::Browser;
    bool clientCreated_ = false;
    bool closed_ = false;
    /// The placement last set from a document, until the window leaves it.
    std::optional<document::WindowPlacement> appliedPlacement_;
    SavePrompt savePrompt_;
    ErrorReporter errorReporter_;
};

} // namespace qv::app
