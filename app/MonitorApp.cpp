/*
 * Starts the application in InitInstance. It prints usage and stops when asked. Otherwise it loads
 * the recent files, parses the command line, checks the machine store, then creates the document
 * and the main frame, which refers to the document. It then opens the named file or starts a new
 * document, logs in when the command line asks for it, and shows the window. Each failure is
 * reported, sets exitCode_ to 1 and makes InitInstance return false.
 */
#include "app/MonitorApp.h"

#include "app/MainFrame.h"
#include "app/VSCommandLineInfo.h"
#include "document/MonitorDoc.h"
#include "fen/osdep/RegistryStore.h"
#include "fen/osdep/TextConversion.h"
#include "network/protocol/TextCoding.h"
#include "views/qt/QtText.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace qv::app {
namespace {

fen::WString Wide(const std::string& text)
{
    // Passes the size along with the pointer, so the whole string converts.
    return fen::osdep::ToWide(fen::String(text.c_str(), text.size()));
}

/// The alarm connections log in with UTF-8, as every network login does.
std::string Utf8(const fen::WString& text)
{
    return network::protocol::Utf8FromUtf16(std::u16string_view(text.c_str(), text.length()));
}

} // namespace

// The flag goes on to the document when InitInstance creates it.
CMonitorApp::CMonitorApp(bool ensureServices) : ensureServices_(ensureServices) {}

CMonitorApp::~CMonitorApp()
{
    // The frame holds a reference to the document, so it must go first.
    frame_.reset();
    document_.reset();
}

void CMonitorApp::ReportStartupError(const std::string& message)
{
    if (errorReporter_) {
        errorReporter_(message);
        return;
    }
    // Without a reporter the message goes to standard error and also to a modal box with no
    // parent, since no window may exist yet.
    std::fprintf(stderr, "varoscope: %s\n", message.c_str());
    QMessageBox::critical(nullptr, QLatin1String(CMainFrame::kWindowTitle), views::ToQString(message));
}

bool CMonitorApp::InitInstance(const std::vector<std::string>& args)
{
    // Usage is not a failure: exit code 0, and returning false keeps the window from being built.
    if (WantsUsage(args)) {
        std::fputs(UsageText().c_str(), stdout);
        exitCode_ = 0;
        return false;
    }

    recentFiles_.Load();

    VSCommandLineInfo commandLine;
    ParseCommandLine(args, commandLine);
    ApplyDocumentPathRule(commandLine);
    ApplyPasswordVariable(commandLine);

    m_bstrUser = Wide(commandLine.m_strUser);
    m_bstrPassword = Wide(commandLine.m_strPassword);
    m_bstrDomain = Wide(commandLine.m_strDomain);

    try {
        // A damaged machine store leaves the services unstartable and every
        // row without a data port: name the file and line, and end.
        fen::osdep::registry::ReadStore(fen::osdep::registry::StoreFileOfRoot(fen::osdep::kLocalMachine));
    } catch (const std::exception& error) {
        ReportStartupError(error.what());
        exitCode_ = 1;
        return false;
    }
    try {
        document_ = std::make_unique<document::CMonitorDoc>(ensureServices_);
    } catch (const std::exception& error) {
        ReportStartupError(std::string("Unable to start the network services.\n") + error.what());
        exitCode_ = 1;
        return false;
    }
    try {
        // The alarm pane logs in with the command line's user.
        const views::AlarmLogin alarmLogin{Utf8(m_bstrUser), Utf8(m_bstrPassword)};
        frame_ = std::make_unique<CMainFrame>(*document_, &recentFiles_, alarmLogin);
    } catch (const std::exception& error) {
        ReportStartupError(std::string("Unable to create the main window.\n") + error.what());
        // No frame exists to use the document, so it is released at once.
        document_.reset();
        exitCode_ = 1;
        return false;
    }

    // The frame exists before the file opens, because OpenDocumentFile belongs to it.
    if (commandLine.m_nShellCommand == CommandLineInfo::FileOpen) {
        // No auto-load here, but the display options still come back.
        document_->LoadOptions();
        // While the startup file opens, its errors go to standard error too. The reporter is
        // cleared afterwards, so later errors return to the frame's message box.
        frame_->SetErrorReporter([this](const QString& message) { ReportStartupError(views::FromQString(message)); });
        const bool opened = frame_->OpenDocumentFile(commandLine.m_strFileName);
        frame_->SetErrorReporter({});
        if (!opened) {
            frame_.reset();
            document_.reset();
            exitCode_ = 1;
            return false;
        }
    } else {
        frame_->NewDocument();
    }

    if (commandLine.m_bFlowbench) {
        // The status bar's user pane is read again after the login.
        document_->Login(m_bstrUser, m_bstrPassword, m_bstrDomain);
        frame_->UpdateUserPane();
    }

    frame_->show();
    frame_->activateWindow();
    frame_->raise();
    return true;
}

} // namespace qv::app
