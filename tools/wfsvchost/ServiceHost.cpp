/*
 * Runs one service program as a child process, holds an exclusive lock on the service's mark file
 * while it runs, and reports the service's state, restarting it when it dies. RunServiceHost
 * blocks SIGTERM, SIGINT and SIGCHLD, routes them into a signalfd, loads the definition, takes the
 * mark and hands both to a Host. Host::Launch forks the service with a notify pipe whose write end
 * is named in an environment variable. Host::Run then polls the signalfd and that pipe: lines from
 * the service, an accepting port or silence move it from start-pending to running, a stop signal
 * begins a stop, and the child's exit ends the loop. A failing exit while running leads to a
 * paused relaunch.
 */
#include "ServiceHost.h"

#include "PortProbe.h"
#include "common/ServiceGuard.h"
#include "fen/Exception.h"
#include "fen/osdep/ServiceCommandLine.h"
#include "fen/osdep/ServiceDefinition.h"
#include "fen/osdep/ServiceNotify.h"
#include "fen/osdep/ServiceRuntime.h"
#include "fen/osdep/ServiceStatus.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::tools {
namespace {

using namespace qv::fen::osdep;
using Clock = std::chrono::steady_clock;

/// A service that says nothing is taken as running after this long.
constexpr std::chrono::milliseconds kSettleTime(500);
/// How often a service waiting for its port is probed.
constexpr int kProbeIntervalMs = 100;
/// A service that dies while running is started again after 1, 2, 4, 8 and
/// 16 seconds; one that dies a sixth time within a minute of its first
/// restart stays stopped, since restarting it only repeats the fault.
constexpr int kFirstRestartPauseMs = 1000;
// Trace: the first death sets the window and resets the counter to 0, so the pause is 1000 ms;
// deaths two to five give 2000, 4000, 8000 and 16000 ms; the sixth death inside the window sees
// restarts == 5 and stops the host.
constexpr int kMostRestarts = 5;
// Measured from the first restart of a series, not from the latest death; a death more than 60 s
// after it starts a new series at 0.
constexpr auto kRestartWindow = std::chrono::seconds(60);

// Each line carries the host's pid and the service name, so output from several hosts sharing
// stderr can be told apart.
void Log(const std::string& name, const std::string& text)
{
    std::fprintf(stderr, "wfsvchost[%d] %s: %s\n", static_cast<int>(::getpid()), name.c_str(), text.c_str());
    std::fflush(stderr);
}

/// The one-line report to the starter; sent at most once.
class Handshake {
public:
    // Close-on-exec keeps the handshake descriptor out of the service program started by Launch.
    explicit Handshake(int fd) : fd_(fd)
    {
        if (fd_ >= 0)
            ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    }
    ~Handshake() { Close(); }
    // Closing after the single write is what makes any later Send a no-op; a short or failed write
    // is not retried.
    void Send(const std::string& line)
    {
        if (fd_ < 0)
            return;
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t ignored = ::write(fd_, text.data(), text.size());
        Close();
    }

private:
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

/// Takes the exclusive mark. A tester's brief shared lock may be in the way
/// for an instant, so a refusal is retried for a moment before the mark
/// counts as held by another process.
bool TakeMark(int fd)
{
    // Twenty tries 10 ms apart give another holder about 200 ms to let go; any error other than a
    // refusal or an interruption gives up at once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Host {
public:
    Host(const ServiceDefinition& definition, int signalFd) : definition_(definition), signalFd_(signalFd)
    {
        status_.state = kServiceStartPending;
        status_.waitHint = definition.waitHint;
        status_.hostPid = static_cast<int>(::getpid());
        // A start time that cannot be read is reported as 0.
        status_.hostStart = ProcessStartTime(status_.hostPid).value_or(0);
    }

    void Report() { WriteServiceStatus(definition_.name, status_); }

    // Used on exit paths, so a failure to report is only logged; throwing here would skip the
    // remaining cleanup and the return code.
    void ReportStopped()
    {
        status_.state = kServiceStopped;
        status_.checkpoint = 0;
        try {
            Report();
        } catch (const fen::exception::Exception& e) {
            Log(definition_.name, std::string("cannot report the stop: ") + e.what());
        }
    }

    /// Starts the service's process; throws on failure.
    void Launch(const std::vector<std::string>& words)
    {
        // Clears everything learned from the previous process, so a relaunch goes through
        // readiness detection afresh.
        diedWhileRunning_ = false;
        heardFrom_ = false;
        probe_.reset();
        pending_.clear();
        if (status_.state != kServiceStartPending)
            SetState(kServiceStartPending);
        int notify[2];
        if (::pipe2(notify, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        ::setenv(kServiceNotifyVariable, std::to_string(notify[1]).c_str(), 1);
        std::vector<char*> argv;
        // execvp needs non-const char pointers; argv points into this copy, which stays alive
        // until the exec.
        std::vector<std::string> copy = words;
        for (std::string& word : copy)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        const pid_t host = ::getpid();
        const pid_t child = ::fork();
        if (child < 0)
            throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (child == 0) {
            // Its own process group, so that a stop or a kill reaches all
            // of it; and it is told to stop when the host dies.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the host died before prctl ran, no death signal would ever come; a different
            // parent pid shows that, and the child gives up.
            if (::getppid() != host)
                ::_exit(127);
            ::fcntl(notify[1], F_SETFD, 0);
            // The blocked signal mask and the ignored SIGPIPE would carry across exec; both are
            // reset so the service reacts to SIGTERM and SIGPIPE normally.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            ::execvp(argv[0], argv.data());
            // An exec failure exits with 127 while the state is still start-pending, so
            // DiedWhileRunning stays false and no restart follows.
            std::fprintf(stderr, "wfsvchost: cannot run %s: %s\n", argv[0], std::strerror(errno));
            ::_exit(127);
        }
        ::setpgid(child, child);
        ::close(notify[1]);
        ::unsetenv(kServiceNotifyVariable);
        notifyFd_ = notify[0];
        child_ = child;
        started_ = Clock::now();
        status_.processId = static_cast<int>(child);
        Report();
        Log(definition_.name, "start-pending, service process " + std::to_string(child));
    }

    /// Serves the running service until its process has ended.
    void Run()
    {
        while (child_ > 0) {
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {notifyFd_, POLLIN, 0}};
            const int count = notifyFd_ >= 0 ? 2 : 1;
            // While start-pending, poll wakes every 100 ms so CheckReadiness can probe or time the
            // settle period; once running, only an event wakes it.
            const int timeout = status_.state == kServiceStartPending ? kProbeIntervalMs : -1;
            const int ready = ::poll(fds, count, timeout);
            if (ready < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            if (ready > 0 && (fds[0].revents & POLLIN))
                HandleSignals();
            // POLLHUP and POLLERR also lead into HandleNotifications, whose zero-byte read closes
            // the pipe; later rounds poll the signalfd alone.
            if (ready > 0 && count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                HandleNotifications();
            if (status_.state == kServiceStartPending)
                CheckReadiness();
        }
        if (notifyFd_ >= 0)
            ::close(notifyFd_);
    }

    /// The service's process ended on its own (killed, or failed) after it
    /// had started running: not asked to stop, and not a failed start.
    bool DiedWhileRunning() const noexcept { return diedWhileRunning_; }

    /// Waits `pause` unless asked to stop meanwhile; false when asked.
    bool PauseUnlessStopped(std::chrono::milliseconds pause)
    {
        const auto until = Clock::now() + pause;
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            pollfd fd{signalFd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
            // One extra millisecond keeps a remainder rounded down to 0 from turning into a busy
            // loop; signals other than TERM and INT are read and discarded.
            if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            signalfd_siginfo info{};
            while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT)
                    return false;
            }
        }
        return true;
    }

private:
    void SetState(std::uint32_t state)
    {
        status_.state = state;
        status_.checkpoint = 0;
        Report();
        Log(definition_.name, ServiceStateName(state));
    }

    // A second stop request while stop-pending sends nothing more; if signalling the process group
    // fails, only the child itself is signalled.
    void BeginStop()
    {
        if (status_.state == kServiceStopPending)
            return;
        SetState(kServiceStopPending);
        if (::kill(-child_, SIGTERM) != 0)
            ::kill(child_, SIGTERM);
    }

    void HandleSignals()
    {
        signalfd_siginfo info{};
        // The signalfd is non-blocking, so the loop drains every queued signal and ends on EAGAIN.
        while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT)
                BeginStop();
        }
        int code = 0;
        // Checked on every wake-up rather than per SIGCHLD, since queued SIGCHLDs merge; WNOHANG
        // leaves a live child alone.
        const pid_t ended = ::waitpid(child_, &code, WNOHANG);
        if (ended == child_) {
            // Only a failure in the running state counts: exit 0, a death during a requested stop
            // or a death while start-pending all end the host instead of restarting it.
            diedWhileRunning_ = status_.state == kServiceRunning
                && (WIFSIGNALED(code) || (WIFEXITED(code) && WEXITSTATUS(code) != 0));
            if (WIFEXITED(code))
                Log(definition_.name, "service process exited with status " + std::to_string(WEXITSTATUS(code)));
            else if (WIFSIGNALED(code))
                Log(definition_.name, "service process ended by signal " + std::to_string(WTERMSIG(code)));
            child_ = 0;
        }
    }

    void HandleNotifications()
    {
        char buffer[512];
        const ssize_t n = ::read(notifyFd_, buffer, sizeof buffer);
        // An interrupted read is retried on the next poll round; end of file or any other error
        // closes the pipe.
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            ::close(notifyFd_);
            notifyFd_ = -1;
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        // Only complete lines are handled; a partial tail waits in pending_ for the next read.
        for (std::size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            HandleLine(line);
        }
        // Unterminated text beyond 4096 bytes is thrown away rather than kept growing.
        if (pending_.size() > 4096)
            pending_.clear();
    }

    void HandleLine(const std::string& line)
    {
        // Any line, even an unknown one or one arriving after start-up, counts as hearing from the
        // service and turns off the settle timer.
        heardFrom_ = true;
        if (status_.state != kServiceStartPending)
            return;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "CHECKPOINT") {
            ++status_.checkpoint;
            Report();
        } else if (word == "READY") {
            SetState(kServiceRunning);
        } else if (word == "WAITPORT") {
            std::string address, port;
            // A WAITPORT line missing its address or port is ignored.
            if (words >> address >> port)
                probe_ = std::make_pair(address, port);
        }
    }

    // With a port to wait for, only a connection succeeds, each attempt waiting up to 100 ms; a
    // service that speaks but never says READY or WAITPORT stays start-pending.
    void CheckReadiness()
    {
        if (probe_) {
            if (AcceptsConnections(probe_->first, probe_->second, kProbeIntervalMs))
                SetState(kServiceRunning);
        } else if (!heardFrom_ && Clock::now() - started_ >= kSettleTime) {
            SetState(kServiceRunning);
        }
    }

    // Refers to the definition held by RunServiceHost, which outlives the Host.
    const ServiceDefinition& definition_;
    int signalFd_;
    ServiceStatus status_;
    pid_t child_ = 0;
    int notifyFd_ = -1;
    Clock::time_point started_;
    bool heardFrom_ = false;
    std::string pending_;
    std::optional<std::pair<std::string, std::string>> probe_;
    bool diedWhileRunning_ = false;
};

} // namespace

int RunServiceHost(const std::string& requested, const std::vector<std::string>& arguments, int handshakeFd)
{
    Handshake handshake(handshakeFd);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &handled, nullptr);
    // The signals were blocked first, so they arrive only through this descriptor and never run
    // default handlers.
    const int signalFd = ::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        Log(requested, std::string("signalfd: ") + std::strerror(errno));
        handshake.Send("error cannot watch signals");
        return kHostFailed;
    }

    std::optional<ServiceDefinition> definition;
    int markFd = -1;
    try {
        definition = LoadServiceDefinition(requested);
        if (!definition) {
            Log(requested, "no such service");
            handshake.Send("error no such service");
            return kHostFailed;
        }
        const std::string path = MarkPath(definition->name);
        // O_NOFOLLOW refuses a mark path that is a symbolic link.
        markFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (markFd < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    } catch (const std::exception& e) {
        Log(requested, e.what());
        handshake.Send(std::string("error ") + e.what());
        return kHostFailed;
    }
    // Failing to take the mark is reported to the starter as "running" with kHostAlreadyRunning.
    if (!TakeMark(markFd)) {
        Log(definition->name, "already running");
        handshake.Send("running");
        return kHostAlreadyRunning;
    }

    Host host(*definition, signalFd);
    std::vector<std::string> words;
    try {
        // Writes start-pending before the launch, so readers see a state even if the launch fails.
        host.Report();
        ::setenv("VAROSCOPE_BIN_DIR", BinDirectory().c_str(), 1);
        // Tells a service program that its host started it for this service.
        ::setenv(kServiceNameVariable, definition->name.c_str(), 1);
        // The definition's command line comes first, then the arguments given to the host; the
        // same words are reused for every relaunch.
        words = SplitCommandLine(definition->imagePath);
        words.insert(words.end(), arguments.begin(), arguments.end());
        if (words.empty())
            throw std::runtime_error("empty command line");
        host.Launch(words);
    } catch (const std::exception& e) {
        Log(definition->name, std::string("cannot start: ") + e.what());
        host.ReportStopped();
        handshake.Send(std::string("error ") + e.what());
        return kHostFailed;
    }
    // Sent only after a successful Launch; every earlier failure path has already sent an "error"
    // line.
    handshake.Send("started " + std::to_string(::getpid()));

    int code = kHostStopped;
    std::optional<Clock::time_point> firstRestart;
    for (int restarts = 0;; ++restarts) {
        try {
            host.Run();
        } catch (const std::exception& e) {
            Log(definition->name, e.what());
            code = kHostFailed;
            break;
        }
        if (!host.DiedWhileRunning())
            break;
        // A first death, or one more than 60 s after the series began, resets the counter; the
        // loop's ++restarts then counts this restart.
        if (!firstRestart || Clock::now() - *firstRestart > kRestartWindow) {
            firstRestart = Clock::now();
            restarts = 0;
        }
        if (restarts >= kMostRestarts) {
            Log(definition->name, "died " + std::to_string(restarts + 1) + " times in a row; not restarted");
            code = kHostFailed;
            break;
        }
        // The pause doubles with each restart: 1000 << 3 gives 8000 ms for the fourth.
        const std::chrono::milliseconds pause(kFirstRestartPauseMs << restarts);
        Log(definition->name, "died while running; restart " + std::to_string(restarts + 1) + " in "
                                  + std::to_string(pause.count()) + " ms");
        // A stop signal during the pause ends the host with kHostStopped and no relaunch.
        if (!host.PauseUnlessStopped(pause))
            break;
        try {
            host.Launch(words);
        } catch (const std::exception& e) {
            Log(definition->name, std::string("cannot restart: ") + e.what());
            code = kHostFailed;
            break;
        }
    }
    // Every way out of the loop, including failures, ends with a stopped report.
    host.ReportStopped();
    Log(definition->name, "stopped");
    // The mark goes with the process: the kernel drops the lock at exit.
    return code;
}

} // namespace qv::tools
