/*
 * Builds the main window: a horizontal splitter with the browser pane on the left, and a vertical
 * splitter holding the watch list above the alarm pane, plus the menus, tool bar and status bar.
 * Each command gets a QAction kept in actions_ under its numeric id. UpdateActions recomputes
 * their enabled and checked states from active_ and from the watch list's display options, and
 * focus changes keep active_ up to date. File commands ask SaveModified before the document is
 * replaced, and successful opens and saves go through TakePath, which updates the caption and the
 * recent-file entries. Moves and resizes mark the document modified unless the geometry still
 * equals the placement last applied from a file.
 */
#include "app/MainFrame.h"

#include "app/DocumentTemplate.h"
#include "app/HelpLauncher.h"
#include "app/RecentFileList.h"
#include "dialogs/AboutDlg.h"
#include "document/DocumentFile.h"
#include "document/MonitorDoc.h"
#include "resources/CommandTable.h"
#include "resources/icons/Icons.h"
#include "views/qt/AlarmView.h"
#include "views/qt/BrowserView.h"
#include "views/qt/DataView.h"
#include "views/qt/QtText.h"
#include "views/qt/WindowPlacementQt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

namespace qv::app {
namespace {

namespace Command {
// Ids key actions_, become the actions' object names, and are passed to the resource lookups for
// labels and icons.
constexpr std::uint32_t Add = 32771;
constexpr std::uint32_t Remove = 32772;
constexpr std::uint32_t Write = 32773;
constexpr std::uint32_t Refresh = 32775;
constexpr std::uint32_t Properties = 32776;
constexpr std::uint32_t GoToHost = 32784;
constexpr std::uint32_t DefaultHost = 32785;
constexpr std::uint32_t AutoloadLastView = 32789;
constexpr std::uint32_t DecimalPlaces = 32791;
constexpr std::uint32_t XXForBadQuality = 32792;
constexpr std::uint32_t SelectColumns = 32793;
constexpr std::uint32_t TypeMismatch = 32794;
constexpr std::uint32_t HexForRawData = 32795;
constexpr std::uint32_t New = 57600;
constexpr std::uint32_t Open = 57601;
constexpr std::uint32_t Save = 57603;
constexpr std::uint32_t SaveAs = 57604;
// The base id of the recent-file entries: entry i gets the object name RecentFile + i.
constexpr std::uint32_t RecentFile = 57616;
constexpr std::uint32_t About = 57664;
constexpr std::uint32_t Exit = 57665;
constexpr std::uint32_t HelpTopics = 57670;
constexpr std::uint32_t NextPane = 57680;
constexpr std::uint32_t PreviousPane = 57681;
constexpr std::uint32_t ToolBar = 59392;
constexpr std::uint32_t StatusBar = 59393;
} // namespace Command

/// Status bar texts of the tool bar's commands, shown on hover.
QString StatusTip(std::uint32_t id)
{
    switch (id) {
    case Command::New:
        return QStringLiteral("Create a new document");
    case Command::Open:
        return QStringLiteral("Open an existing document");
    case Command::Save:
        return QStringLiteral("Save the active document");
    default:
        return {};
    }
}

// An empty sequence means the command has no frame shortcut, and AddAction then keeps the label's
// text after the tab.
QKeySequence Accelerator(std::uint32_t id)
{
    switch (id) {
    case Command::New:
        return QKeySequence(Qt::CTRL | Qt::Key_N);
    case Command::Open:
        return QKeySequence(Qt::CTRL | Qt::Key_O);
    case Command::Save:
        return QKeySequence(Qt::CTRL | Qt::Key_S);
    case Command::Add:
        return QKeySequence(Qt::CTRL | Qt::Key_A);
    case Command::Refresh:
        return QKeySequence(Qt::Key_F5);
    default:
        return {};
    }
}

// A null widget, meaning the focus left the application, matches no pane, so active_ keeps its
// value.
bool Contains(const QWidget* pane, const QWidget* widget)
{
    return widget != nullptr && (widget == pane || pane->isAncestorOf(widget));
}

// Fixed width, in pixels, of the status bar pane that shows the document's user name.
constexpr int kUserPaneWidth = 120;

} // namespace

// The Create steps run in this order because each step uses what the one before it made. The tool
// bar takes actions made for the menus, the status bar checks a View action, and the panes report
// to the message pane. The Update calls need the panes.
CMainFrame::CMainFrame(document::CMonitorDoc& document, RecentFileList* recentFiles,
                       const views::AlarmLogin& alarmLogin, QWidget* parent)
    : QMainWindow(parent), document_(document), recentFiles_(recentFiles)
{
    setObjectName(QStringLiteral("QVNetworkDataExplorerWndClass"));
    setWindowIcon(resources::ApplicationIcon());
    // Starts at half the primary screen's available area; with no screen the window keeps Qt's
    // default size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().width() / 2, screen->availableGeometry().height() / 2);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreatePanes(alarmLogin);

    // Follows the focus across the whole application so that active_ names the pane the user last
    // worked in.
    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    UpdateCaption();
    UpdateUserPane();
    UpdateActions();
    // Set last, so the resize above and any geometry change during construction do not mark the
    // document modified.
    clientCreated_ = true;
}

CMainFrame::~CMainFrame()
{
    // The panes are deleted by QMainWindow's destructor after this body, so focus signals stop
    // here first, and the data view's core stops calling back into this frame.
    disconnect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    if (dataView_ != nullptr)
        dataView_->Core().SetPlacementWindow(nullptr);
}

// Callers in this file dereference the result directly, so every id they pass must already have
// been added.
QAction* CMainFrame::Action(std::uint32_t id) const
{
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

QAction* CMainFrame::AddAction(std::uint32_t id, QMenu* menu)
{
    // A command missing from the table gets an empty label.
    QString label = views::ToQString(resources::FindCommandLabel(id).value_or(""));
    // The accelerator shown after the tab becomes a real shortcut where the
    // frame has one; "Del" stays a label, as the watch list handles the key.
    const QKeySequence shortcut = Accelerator(id);
    // For a label of the form "text\tkeys" only "text" stays, since Qt shows the real shortcut's
    // own text.
    if (!shortcut.isEmpty())
        label = label.section(QLatin1Char('\t'), 0, 0);
    auto* action = new QAction(label, this);
    action->setObjectName(QString::number(id));
    action->setShortcut(shortcut);
    action->setStatusTip(StatusTip(id));
    // One map entry per id; adding the same id again replaces the entry.
    actions_[id] = action;
    if (menu != nullptr)
        menu->addAction(action);
    return action;
}

// These two actions sit on the frame itself, so their shortcuts work wherever the focus is inside
// the window.
void CMainFrame::CreateActions()
{
    // Pane switching has no menu entry; it lives on the frame.
    auto* next = new QAction(this);
    next->setObjectName(QString::number(Command::NextPane));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    auto* previous = new QAction(this);
    previous->setObjectName(QString::number(Command::PreviousPane));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab));
    addAction(next);
    addAction(previous);
    actions_[Command::NextPane] = next;
    actions_[Command::PreviousPane] = previous;
    const auto cycle = [this](int step) {
        // Adding 3 keeps the sum non-negative: from Browser (0) with step -1, (0 - 1 + 3) % 3 = 2
        // gives Alarm, and from Alarm with step 1, (2 + 1 + 3) % 3 = 0 gives Browser. The array
        // follows the enum's order.
        const int pane = (static_cast<int>(active_) + step + 3) % 3;
        QWidget* panes[] = {browserView_, dataView_, alarmView_};
        // SetActivePane is called directly as well, so active_ follows the cycle without waiting
        // for focusChanged.
        panes[pane]->setFocus(Qt::ShortcutFocusReason);
        SetActivePane(static_cast<ActivePane>(pane));
    };
    connect(next, &QAction::triggered, this, [cycle] { cycle(1); });
    connect(previous, &QAction::triggered, this, [cycle] { cycle(-1); });
}

void CMainFrame::CreateMenus()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    // A cancelled or failed save leaves the current document in place.
    connect(AddAction(Command::New, fileMenu_), &QAction::triggered, this, [this] {
        if (SaveModified())
            NewDocument();
    });
    connect(AddAction(Command::Open, fileMenu_), &QAction::triggered, this, &CMainFrame::OnFileOpen);
    connect(AddAction(Command::Save, fileMenu_), &QAction::triggered, this, &CMainFrame::OnFileSave);
    connect(AddAction(Command::SaveAs, fileMenu_), &QAction::triggered, this, &CMainFrame::OnFileSaveAs);
    // The recent-file entries are inserted between this separator and the next one.
    recentSeparator_ = fileMenu_->addSeparator();
    fileMenu_->addSeparator();
    connect(AddAction(Command::Exit, fileMenu_), &QAction::triggered, this, &QWidget::close);
    // Needs fileMenu_ and recentSeparator_, so it runs only after both exist.
    RebuildRecentFiles();

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The tool bar toggle is linked in CreateToolBar; the status bar toggle is linked below.
    QAction* toolBarToggle = AddAction(Command::ToolBar, view);
    QAction* statusBarToggle = AddAction(Command::StatusBar, view);
    toolBarToggle->setCheckable(true);
    statusBarToggle->setCheckable(true);
    view->addSeparator();
    connect(AddAction(Command::GoToHost, view), &QAction::triggered, this, [this] { browserView_->GoToHost(); });
    connect(AddAction(Command::DefaultHost, view), &QAction::triggered, this, [this] { browserView_->BrowseDefault(); });
    // Any pane other than the alarm pane, including the watch list, refreshes the browser tree.
    connect(AddAction(Command::Refresh, view), &QAction::triggered, this, [this] {
        if (active_ == ActivePane::Alarm)
            alarmView_->Refresh();
        else
            browserView_->RefreshTree();
    });
    connect(statusBarToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu* items = menuBar()->addMenu(QStringLiteral("&Items"));
    // Add and Properties belong to the browser; they are gray elsewhere.
    connect(AddAction(Command::Add, items), &QAction::triggered, this, [this] {
        if (active_ == ActivePane::Browser)
            browserView_->AddSelected();
    });
    connect(AddAction(Command::Properties, items), &QAction::triggered, this, [this] {
        if (active_ == ActivePane::Browser)
            browserView_->ShowProperties();
    });
    items->addSeparator();
    connect(AddAction(Command::Remove, items), &QAction::triggered, this, [this] { dataView_->RemoveSelected(); });
    connect(AddAction(Command::Write, items), &QAction::triggered, this, [this] { dataView_->WriteSelected(); });
    // States are recomputed just before the menu opens, so it reflects the current pane and
    // selection.
    connect(items, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    for (std::uint32_t id : {Command::AutoloadLastView, Command::TypeMismatch, Command::XXForBadQuality,
                             Command::HexForRawData})
        AddAction(id, options)->setCheckable(true);
    AddAction(Command::DecimalPlaces, options);
    AddAction(Command::SelectColumns, options);
    connect(options, &QMenu::aboutToShow, this, &CMainFrame::UpdateActions);
    // The option flips from the list's current value, not from the action's check mark.
    connect(Action(Command::AutoloadLastView), &QAction::triggered, this, [this] {
        auto& list = dataView_->List();
        list.SetAutoloadLastView(!list.Options().autoloadLastView);
    });
    connect(Action(Command::TypeMismatch), &QAction::triggered, this, [this] {
        auto& list = dataView_->List();
        list.SetTypeMismatchWarning(!list.Options().typeMismatchWarning);
    });
    connect(Action(Command::XXForBadQuality), &QAction::triggered, this, [this] { dataView_->ToggleXXForBadQuality(); });
    connect(Action(Command::HexForRawData), &QAction::triggered, this, [this] { dataView_->ToggleHexForRawData(); });
    connect(Action(Command::DecimalPlaces), &QAction::triggered, this, [this] { dataView_->SetDecimalPlaces(); });
    connect(Action(Command::SelectColumns), &QAction::triggered, this, [this] { dataView_->SelectColumns(); });
    // Checked actions flip their own mark when triggered; the view's option
    // is the truth, so read it back.
    for (std::uint32_t id : {Command::AutoloadLastView, Command::TypeMismatch, Command::XXForBadQuality,
                             Command::HexForRawData})
        connect(Action(id), &QAction::triggered, this, &CMainFrame::UpdateActions);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // The result is ignored: a missing help page opens nothing and shows nothing.
    connect(AddAction(Command::HelpTopics, help), &QAction::triggered, this, [] { OpenDefaultHelp(); });
    connect(AddAction(Command::About, help), &QAction::triggered, this, [this] {
        // A modal dialog on the stack, destroyed when exec returns.
        dialogs::CAboutDlg about(this);
        about.exec();
    });
}

void CMainFrame::CreateToolBar()
{
    QToolBar* toolBar = addToolBar(QStringLiteral("Standard"));
    toolBar->setObjectName(QStringLiteral("59392"));
    toolBar->setIconSize(QSize(16, 16));
    // These actions were made in CreateMenus; the tool bar shares them, so a click here runs the
    // same handlers.
    for (std::uint32_t id : {Command::New, Command::Open, Command::Save}) {
        QAction* action = Action(id);
        action->setIcon(resources::ToolBarIcon(id));
        toolBar->addAction(action);
    }
    QAction* toggle = Action(Command::ToolBar);
    // Checked before the connections exist, so this first change reaches nothing.
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, toolBar, &QWidget::setVisible);
    // The two connections keep action and bar in step both ways: the check shows or hides the bar,
    // and a bar hidden some other way clears the check.
    connect(toolBar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
}

void CMainFrame::CreateStatusBar()
{
    messagePane_ = new QLabel(QStringLiteral("Ready"), this);
    // Messages may quote a process's text: never read it as markup.
    messagePane_->setTextFormat(Qt::PlainText);
    // The stretch factor 1 gives the message pane all the width the permanent panes leave.
    statusBar()->addWidget(messagePane_, 1);
    userPane_ = new QLabel(this);
    userPane_->setObjectName(QStringLiteral("59142"));
    userPane_->setFixedWidth(kUserPaneWidth);
    statusBar()->addPermanentWidget(userPane_);
    // The lock-key panes keep their places; Qt cannot read the lock states,
    // so they stay blank.
    for (const char* name : {"59137", "59138", "59139"}) {
        auto* pane = new QLabel(this);
        pane->setObjectName(QLatin1String(name));
        // Each blank pane is as wide as "SCRL" in its font, plus 8 pixels.
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        statusBar()->addPermanentWidget(pane);
    }
    // The toggled connection made in CreateMenus runs here and shows the status bar.
    Action(Command::StatusBar)->setChecked(true);
}

void CMainFrame::CreatePanes(const views::AlarmLogin& alarmLogin)
{
    // Read before the splitters exist, from the size the constructor set.
    const int cx = width();
    const int cy = height();
    outerSplitter_ = new QSplitter(Qt::Horizontal, this);
    browserView_ = new views::CBrowserView(document_, outerSplitter_);
    browserView_->SetPropertiesHelp([] { OpenHelpTopic(help::kPropertiesPage); });
    innerSplitter_ = new QSplitter(Qt::Vertical, outerSplitter_);
    innerSplitter_->setFrameShape(QFrame::StyledPanel);
    dataView_ = new views::CDataView(document_, innerSplitter_);
    alarmView_ = new views::CAlarmView(document_, views::NewAlarmControl(nullptr), alarmLogin, innerSplitter_);
    // For an 800 by 600 window the outer sizes are {200, 600} and the inner {150, 450}; for a
    // height of 100 the inner sizes become {25, 100}, the alarm pane keeping at least 100.
    outerSplitter_->setSizes({static_cast<int>(0.25 * cx), static_cast<int>(0.75 * cx)});
    innerSplitter_->setSizes({static_cast<int>(0.25 * cy), std::max(100, static_cast<int>(0.75 * cy))});
    setCentralWidget(outerSplitter_);

    // The operator works in the list: it has the keyboard from the start.
    dataView_->setFocus(Qt::OtherFocusReason);
    // Set directly rather than left to OnFocusChanged, because the frame is not shown yet.
    active_ = ActivePane::Data;
    dataView_->RegisterAsDropWindow();
    dataView_->SetWriteHelp([] { OpenHelpTopic(help::kWritingValuePage); });
    // What became of a write stays in the message pane until the next one.
    connect(dataView_, &views::CDataView::writeReported, messagePane_, &QLabel::setText);
    // The data view's core reads and applies the window's geometry through ReadPlacement and
    // ApplyPlacement; the destructor undoes this.
    dataView_->Core().SetPlacementWindow(this);
    // The row count decides whether Remove and Write are available and which user the status bar
    // names.
    connect(dataView_, &views::CDataView::rowCountChanged, this, [this] {
        UpdateActions();
        UpdateUserPane();
    });
    // A removal of many rows changes the selection once per row: the
    // actions follow once, afterwards.
    connect(dataView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMainFrame::UpdateActions,
            Qt::QueuedConnection);
    // Queued for the same reason as the watch list's selection.
    connect(browserView_, &views::CBrowserView::selectionChanged, this, &CMainFrame::UpdateActions,
            Qt::QueuedConnection);
}

void CMainFrame::SetActivePane(ActivePane pane)
{
    // Each pane change recomputes the actions, since the Items entries depend on the pane.
    active_ = pane;
    UpdateActions();
}

void CMainFrame::OnFocusChanged(QWidget* /*old*/, QWidget* now)
{
    // Focus on anything outside the three panes, such as a dialog, leaves active_ as it was.
    if (Contains(browserView_, now))
        SetActivePane(ActivePane::Browser);
    else if (Contains(dataView_, now))
        SetActivePane(ActivePane::Data);
    else if (Contains(alarmView_, now))
        SetActivePane(ActivePane::Alarm);
}

void CMainFrame::UpdateActions()
{
    // Items: each pane offers its own commands; the alarm pane has none.
    const views::ItemsMenuState rows = active_ == ActivePane::Data ? dataView_->ItemsMenu() : views::ItemsMenuState{};
    const views::BrowserItemsMenuState browse =
        active_ == ActivePane::Browser ? browserView_->UpdateItemsMenu() : views::BrowserItemsMenuState{};
    Action(Command::Add)->setEnabled(browse.addEnabled);
    Action(Command::Properties)->setEnabled(browse.propertiesEnabled);
    Action(Command::Remove)->setEnabled(rows.removeEnabled);
    Action(Command::Write)->setEnabled(rows.writeEnabled);

    // The watch list's options are read back whichever pane is active.
    const document::DisplayOptions& options = dataView_->List().Options();
    Action(Command::AutoloadLastView)->setChecked(options.autoloadLastView);
    Action(Command::XXForBadQuality)->setChecked(options.xxForBadQuality);
    Action(Command::TypeMismatch)->setChecked(options.typeMismatchWarning);
    Action(Command::HexForRawData)->setChecked(options.hexForRawData);
}

void CMainFrame::UpdateCaption()
{
    // A document titled "plant" gives "plant - " followed by kWindowTitle.
    setWindowTitle(views::ToQString(document_.GetTitle()) + QStringLiteral(" - ") + QLatin1String(kWindowTitle));
}

void CMainFrame::UpdateUserPane()
{
    userPane_->setText(views::ToQString(document_.GetUserName()));
}

void CMainFrame::RebuildRecentFiles()
{
    // The old entries are removed and deleted before new ones go in, so repeated rebuilds never
    // stack entries.
    for (QAction* action : recentActions_) {
        fileMenu_->removeAction(action);
        delete action;
    }
    recentActions_.clear();
    const std::vector<std::string> entries = recentFiles_ != nullptr ? recentFiles_->Entries() : std::vector<std::string>{};
    // The action right after the separator; value() gives null past the end, and insertAction then
    // appends.
    QAction* before = fileMenu_->actions().value(fileMenu_->actions().indexOf(recentSeparator_) + 1);
    // An empty list shows one disabled entry carrying the command table's label.
    if (entries.empty()) {
        auto* placeholder = new QAction(views::ToQString(resources::FindCommandLabel(Command::RecentFile).value_or("")), this);
        placeholder->setObjectName(QString::number(Command::RecentFile));
        placeholder->setEnabled(false);
        fileMenu_->insertAction(before, placeholder);
        recentActions_.push_back(placeholder);
        return;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QString path = views::ToQString(entries[i]);
        // Entry 0 with path "/data/a.vsd" reads "&1 a.vsd", with the full path as its status tip.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()), this);
        action->setObjectName(QString::number(Command::RecentFile + i));
        action->setStatusTip(path);
        // The lambda keeps its own copy of the path, so it outlives entries.
        connect(action, &QAction::triggered, this, [this, path = entries[i]] {
            if (SaveModified())
                OpenDocumentFile(path);
        });
        fileMenu_->insertAction(before, action);
        recentActions_.push_back(action);
    }
}

void CMainFrame::NewDocument()
{
    document_.OnNewDocument();
    // No path, so the next Save goes through Save As.
    path_.clear();
    UpdateCaption();
    UpdateActions();
}

bool CMainFrame::OpenDocumentFile(const std::string& path)
{
    std::vector<std::string> skipped;
    try {
        // The returned lines describe items of the file that were left out; a failure throws and
        // leaves the document as it was.
        skipped = document_.OpenDocument(path);
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Failed to open document.\n%1").arg(views::ToQString(error.what())));
        // A recent file that is gone leaves the list.
        if (recentFiles_ != nullptr && !QFileInfo::exists(views::ToQString(path))) {
            const auto& entries = recentFiles_->Entries();
            const auto found = std::find(entries.begin(), entries.end(), path);
            if (found != entries.end()) {
                recentFiles_->Remove(static_cast<std::size_t>(found - entries.begin()));
                RebuildRecentFiles();
            }
        }
        return false;
    }
    TakePath(path);
    UpdateActions();
    // A partial load still counts as success: it is reported, and the call returns true.
    if (!skipped.empty()) {
        QString message = QStringLiteral("Some items of %1 were left out:").arg(views::ToQString(path));
        for (const std::string& line : skipped)
            message += QLatin1Char('\n') + views::ToQString(line);
        ReportError(message);
    }
    return true;
}

bool CMainFrame::SaveDocumentTo(const std::string& path)
{
    try {
        document_.SaveDocument(path);
    } catch (const std::exception& error) {
        ReportError(QStringLiteral("Failed to save document.\n%1").arg(views::ToQString(error.what())));
        // path_ stays as it was on failure.
        return false;
    }
    TakePath(path);
    return true;
}

void CMainFrame::TakePath(const std::string& path)
{
    path_ = path;
    if (recentFiles_ != nullptr) {
        // The recent list takes the path first, then the menu is rebuilt from it.
        recentFiles_->Add(path);
        RebuildRecentFiles();
    }
    UpdateCaption();
}

void CMainFrame::OnFileOpen()
{
    if (!SaveModified())
        return;
    // A cancelled dialog gives an empty path, and nothing opens.
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QLatin1String(kFilterText));
    if (!path.isEmpty())
        OpenDocumentFile(views::FromQString(path));
}

bool CMainFrame::OnFileSave()
{
    if (path_.empty())
        return OnFileSaveAs();
    return SaveDocumentTo(path_);
}

bool CMainFrame::OnFileSaveAs()
{
    // A document titled "plant" suggests "plant.vsd".
    const QString suggested = views::ToQString(document_.GetTitle()) + QLatin1String(kFilterExtension);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), suggested, QLatin1String(kFilterText));
    if (path.isEmpty())
        return false;
    // Only a name with no suffix gets one: "a" becomes "a.vsd", while "a.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(kFilterExtension);
    return SaveDocumentTo(views::FromQString(path));
}

// True means the caller may go on. Yes goes on only if the save succeeds, which a cancelled Save
// As prevents. No goes on without saving. Cancel, or closing the box, stops the caller.
bool CMainFrame::SaveModified()
{
    if (!document_.IsModified())
        return true;
    const QString question = QStringLiteral("Save changes to %1?").arg(views::ToQString(document_.GetTitle()));
    const QMessageBox::StandardButton answer =
        savePrompt_ ? savePrompt_(question)
                    : QMessageBox::question(this, QLatin1String(kWindowTitle), question,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    switch (answer) {
    case QMessageBox::Yes:
        return OnFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void CMainFrame::ReportError(const QString& message)
{
    // Tests and startup code can set a reporter; otherwise a warning box opens.
    if (errorReporter_)
        errorReporter_(message);
    else
        QMessageBox::warning(this, QLatin1String(kWindowTitle), message);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A second close after a completed one is accepted without asking again or shutting the watch
    // list down twice.
    if (closed_) {
        event->accept();
        return;
    }
    // The auto-loaded list is written back at exit anyway: no prompt for it.
    const bool autoLoaded = dataView_->List().Options().autoloadLastView && document_.GetTitle() == "AutoLoad";
    if (!autoLoaded && !SaveModified()) {
        event->ignore();
        return;
    }
    // The flag is cleared so nothing asks to save again during the rest of the shutdown.
    document_.SetModifiedFlag(false);
    dataView_->Shutdown(true);
    closed_ = true;
    event->accept();
}

void CMainFrame::TrackModifiedByPlacement()
{
    // Moving or resizing changes what the document file keeps. Geometry set
    // from a document being read is not a change.
    if (!clientCreated_ || closed_)
        return;
    if (appliedPlacement_) {
        // While the window still has exactly the applied geometry, nothing changes; the first
        // difference drops appliedPlacement_, so every later move or resize counts.
        if (views::PlacementOf(*this) == *appliedPlacement_)
            return;
        appliedPlacement_.reset();
    }
    // The flag becomes whether the list has rows, so an empty list leaves the document unmodified.
    document_.SetModifiedFlag(dataView_->List().RowCount() > 0);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    TrackModifiedByPlacement();
    QMainWindow::moveEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    TrackModifiedByPlacement();
    QMainWindow::resizeEvent(event);
}

std::optional<document::WindowPlacement> CMainFrame::ReadPlacement()
{
    return views::PlacementOf(*this);
}

void CMainFrame::ApplyPlacement(const document::WindowPlacement& placement)
{
    views::ApplyPlacement(*this, placement);
    // Stores the geometry the window actually took rather than the requested one, so the
    // comparison in TrackModifiedByPlacement matches.
    appliedPlacement_ = views::PlacementOf(*this);
}

} // namespace qv::app
