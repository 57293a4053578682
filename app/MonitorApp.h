#pragma once
/// \file
/// The application: brings the monitor up in a fixed order (settings and
/// recent files, command line, credentials, document and session, window,
/// login) and owns what lives for the whole run.

#include "app/RecentFileList.h"
#include "fen/String.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::document {
class CMonitorDoc;
}

namespace qv::app {

class CMainFrame;

class CMonitorApp {
public:
    /// With `ensureServices` false the document does not start this
    /// machine's services (tests run their own broker).
    explicit CMonitorApp(bool ensureServices = true);
    /// Closes the window, then the document and its session.
    ~CMonitorApp();
    CMonitorApp(const CMonitorApp&) = delete;
    CMonitorApp& operator=(const CMonitorApp&) = delete;

    /// Start-up with the program's arguments (without the program name).
    /// False ends the program with ExitCode(): usage was asked for, or the
    /// document or the window could not be made (the reason was reported).
    bool InitInstance(const std::vector<std::string>& args);
    int ExitCode() const noexcept { return exitCode_; }

    CMainFrame* MainFrame() const noexcept { return frame_.get(); }
    document::CMonitorDoc* Document() const noexcept { return document_.get(); }
    RecentFileList& RecentFiles() noexcept { return recentFiles_; }

    /// Reports start-up errors in tests instead of a message box.
    void SetErrorReporter(std::function<void(const std::string&)> reporter) { errorReporter_ = std::move(reporter); }

    /// The command line's user name and password, for the alarm pane.
    const fen::WString& User() const noexcept { return m_bstrUser; }
    const fen::WString& Password() const noexcept { return m_bstrPassword; }
    const fen::WString& Domain() const noexcept { return m_bstrDomain; }

private:
    void ReportStartupError(const std::string& message);

    bool ensureServices_;
    int exitCode_ = 0;
    std::function<void(const std::string&)> errorReporter_;
    RecentFileList recentFiles_;
    fen::WString m_bstrUser;
    fen::WString m_bstrPassword;
    fen::WString m_bstrDomain;
    // The frame goes before the document it shows.
    std::unique_ptr<document::CMonitorDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace qv::app
