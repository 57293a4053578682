// varoscope-watch: the watch list for a terminal. Opens a watch list or takes
// item URLs, subscribes them through the monitor's document and prints one
// line per applied change with the list's own texts: as a table (short
// name, value, time and quality), as CSV or as JSON lines.

#include "ChangePrinter.h"
#include "QualityTap.h"
#include "WatchCommandLine.h"
#include "WatchListFiles.h"
#include "WriteOnce.h"

#include "common/PasswordInput.h"
#include "common/ToolCommandLine.h"
#include "document/MonitorDoc.h"
#include "fen/osdep/Daemon.h"
#include "fen/osdep/RegKey.h"
#include "fen/osdep/RegistryStore.h"
#include "fen/osdep/TextConversion.h"
#include "views/watchlist/DocumentDataView.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using qv::document::CMonitorDoc;
using qv::views::DocumentDataView;
using qv::views::WatchList;

/// Counts posted changes; a counter cannot lose a notification the way a
/// full pipe could.
int changesPosted = -1;
/// Written by the signal handler.
int stopPosted = -1;

void RequestStop(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(stopPosted, &one, sizeof one);
}

void PostChange()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(changesPosted, &one, sizeof one);
}

/// Applies one change per notification until a stop is asked for or the
/// time is up.
void Watch(WatchList& list, double seconds, qv::tools::ChangePrinter& printer)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    pollfd fds[2] = {{changesPosted, POLLIN, 0}, {stopPosted, POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return;
            timeout = static_cast<int>(std::min<long long>(left, 1000));
        }
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
        std::uint64_t posted = 0;
        if ((fds[0].revents & POLLIN) && read(changesPosted, &posted, sizeof posted) == sizeof posted) {
            for (; posted > 0; --posted)
                if (const auto handle = list.ApplyNextChange())
                    printer.Print(*handle);
        }
    }
}

/// New records for URLs typed on the command line (checked as it was read);
/// their type and access rights are not known here, so they are listed as
/// readable.
qv::document::ItemBatch RecordsFor(const std::vector<std::string>& urls)
{
    qv::document::ItemBatch batch;
    for (const std::string& url : urls)
        batch.emplace_back(url, 0, qv::document::AccessBits::Read);
    return batch;
}

/// The login's password: the one given on the command line, else read as
/// ReadLoginPassword reads it; empty without a login.
std::string LoginPassword(const qv::tools::WatchCommandLine& line)
{
    if (!line.user)
        return {};
    if (line.password)
        return *line.password;
    return qv::tools::ReadLoginPassword(*line.user, line.passwordFile);
}

int Run(const qv::tools::WatchCommandLine& line, const std::string& password)
{
    // A damaged machine store leaves the services unstartable and every row
    // without a data port: name the file and line, and watch nothing.
    qv::fen::osdep::registry::ReadStore(qv::fen::osdep::registry::StoreFileOfRoot(qv::fen::osdep::kLocalMachine));
    if (line.write) {
        // Nothing to save on the way out: Ctrl+C ends a write at once.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        if (line.ensureServices)
            qv::fen::osdep::EnsureRequiredDaemons();
        return qv::tools::WriteOnce(line.write->url, line.write->text, line.user, password);
    }
    // A list that cannot be read, or saved at the end, stops us before
    // anything starts, not after a watch; so does nothing to watch, before
    // the services are started for it.
    qv::document::DocumentContents listed;
    if (!line.documentPath.empty())
        listed = qv::tools::CheckWatchListFile(line.documentPath);
    if (line.savePath)
        qv::tools::CheckSaveTarget(*line.savePath);
    if (line.urls.empty() && line.documentPath.empty() && qv::tools::AutoLoadedItemCount() == 0)
        throw std::invalid_argument("nothing to watch: give a watch list or item URLs");
    if (line.urls.empty() && !line.documentPath.empty() && listed.items.empty()) {
        for (const std::string& message : listed.skipped)
            std::fprintf(stderr, "varoscope-watch: %s\n", message.c_str());
        throw std::runtime_error("nothing to watch: " + line.documentPath + " lists no items");
    }

    auto document = std::make_unique<CMonitorDoc>(line.ensureServices);
    auto view = std::make_unique<DocumentDataView>(*document, PostChange);
    WatchList& list = view->List();
    // The table shows what the rows show; the machine formats also give the
    // quality word and error code, which only the changes carry. The tap
    // joins before anything is subscribed, so it sees every change.
    std::unique_ptr<qv::tools::QualityTap> tap;
    if (line.format != qv::tools::OutputFormat::Table)
        tap = std::make_unique<qv::tools::QualityTap>(*document);

    if (line.documentPath.empty() && line.urls.empty())
        document->OnNewDocument(); // the monitor's auto-loaded list
    if (!line.documentPath.empty())
        for (const std::string& message : document->OpenDocument(line.documentPath))
            std::fprintf(stderr, "varoscope-watch: %s\n", message.c_str());
    qv::document::ItemBatch typed = RecordsFor(line.urls);
    if (!typed.empty())
        view->FilterAndInsert(typed);
    if (list.RowCount() == 0)
        throw std::runtime_error(line.documentPath.empty() ? "nothing to watch: no item could be listed"
                                                           : "nothing to watch: " + line.documentPath +
                                                                 " lists no items");

    qv::document::DisplayOptions options = list.Options();
    if (line.digits)
        options.decimalDigits = *line.digits;
    options.hexForRawData = options.hexForRawData || line.hexForRawData;
    options.xxForBadQuality = options.xxForBadQuality || line.xxForBadQuality;
    list.SetOptions(options);
    if (line.user)
        document->Login(qv::fen::osdep::ToWide(qv::fen::String(line.user->c_str())),
                        qv::fen::osdep::ToWide(qv::fen::String(password.c_str())), qv::fen::WString());

    qv::tools::ChangePrinter printer(line, list, tap.get());
    printer.Start();
    Watch(list, line.seconds, printer);

    int status = 0;
    if (line.savePath) {
        try {
            document->SaveDocument(*line.savePath);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "varoscope-watch: cannot save %s: %s\n", line.savePath->c_str(), e.what());
            status = 1;
        }
    }
    view->Shutdown(false);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    constexpr const char* kProgram = "varoscope-watch";
    qv::tools::WatchCommandLine line;
    try {
        line = qv::tools::ParseWatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        return qv::tools::PrintUsageError(kProgram, e.what(), qv::tools::WatchUsage());
    }
    if (line.help)
        return qv::tools::PrintHelp(qv::tools::WatchUsage());
    if (line.version)
        return qv::tools::PrintVersion(kProgram);
    // Asked before anything starts, and before the stop signals are ours:
    // the prompt puts the terminal's echo back on Ctrl-C.
    std::string password;
    try {
        password = LoginPassword(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varoscope-watch: %s\n", e.what());
        return 1;
    }
    changesPosted = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopPosted = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (changesPosted < 0 || stopPosted < 0) {
        std::perror("varoscope-watch: eventfd");
        return 1;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    try {
        return Run(line, password);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "varoscope-watch: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varoscope-watch: %s\n", e.what());
        return 1;
    }
}
