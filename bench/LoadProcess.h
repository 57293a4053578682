#pragma once
/// \file
/// orvek-sim's load process ("load", variables v000000, v000001, ...) for
/// the load benchmarks: running it as a child process, waiting until it
/// runs, and watch-list files of its variables.

#include "ProcessMeter.h"

#include "document/DocumentFile.h"
#include "network/RealTimeTestSupport.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "views/watchlist/WatchList.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::bench {

/// The URL of variable `i` of `process` on this machine.
inline std::string Url(const char* process, int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "\\\\localhost\\%s\\v%06d", process, i);
    return text;
}

/// The value topic of load variable `i`.
inline std::string LoadTopic(int i)
{
    char path[16];
    std::snprintf(path, sizeof path, "v%06d", i);
    return network::protocol::NamedTopic("load", network::protocol::TopicKind::Value, path);
}

/// Rows whose Value cell shows something.
inline int RowsShowingValue(const views::WatchList& list)
{
    int shown = 0;
    for (int row = 0; row < list.RowCount(); ++row)
        shown += list.CellText(row, views::Column::Value).empty() ? 0 : 1;
    return shown;
}

/// Writes a document file listing variables 0 to `rows` - 1 of `process`,
/// for a window of 1280 x 800 pixels; returns its path.
inline std::string WriteList(const std::filesystem::path& folder, const char* process, int rows)
{
    document::ItemBatch batch;
    for (int i = 0; i < rows; ++i)
        batch.emplace_back(Url(process, i), value::TypeCode::Numeric, 1);
    document::WindowPlacement placement = document::DefaultWindowPlacement();
    placement.normalLeft = placement.normalTop = 0;
    placement.normalRight = 1280;
    placement.normalBottom = 800;
    const std::string path = (folder / (std::string(process) + ".vsd")).string();
    document::SaveDocument(path, batch, placement);
    return path;
}

/// orvek-sim as a child process that dies with the harness, even when the
/// harness is killed; stopped by the destructor, and killed when it does not
/// stop at once (flat out, it never gets round to its signals).
class LoadGenerator {
public:
    LoadGenerator(std::string program, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), std::move(program));
        // Built before fork: the child of a threaded process may only exec.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(126);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~LoadGenerator() { Stop(); }
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    pid_t Pid() const noexcept { return pid_; }

    /// VmRSS of the load process in KiB; -1 when unreadable.
    long ResidentKiB() const { return bench::ResidentKiB(std::to_string(pid_)); }

    void Stop()
    {
        using namespace std::chrono_literals;
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 200ms;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

/// Waits up to 20 s until the broker holds "running" for the load process.
inline bool WaitForLoadProcess(std::uint16_t port, LoadGenerator& sim)
{
    using namespace std::chrono_literals;
    namespace proto = network::protocol;
    test::RawClient watcher(port);
    watcher.Subscribe(proto::ProcessTopic("load", proto::TopicKind::State));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && sim.Running()) {
        const auto message = watcher.WaitForMessage(500ms);
        if (message && !message->second.empty()
            && proto::DecodeProcessState(message->second).state == proto::RunState::Running)
            return true;
    }
    return false;
}

} // namespace qv::bench
