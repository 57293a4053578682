/*
 * Implements the helpers the service tests share: shell runs with merged output, process and
 * loopback checks, a child process that holds service marks, and the fixture's service definitions
 * and tear-down. Shell is the base of Wfsc and of every command-line check. ForeignMark's child
 * holds its flock locks from construction until destruction. TearDown stops the services from the
 * last defined to the first and then kills any leftover process whose start time still matches.
 * MqttConnectAnswer relies on ConnectLoopback's 3 s receive timeout, so a silent broker yields a
 * short answer instead of a hang.
 */
#include "ServiceTestSupport.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if !defined(QV_TEST_SERVICE) || !defined(QV_BIN_DIR)
#error QV_TEST_SERVICE must name the scripted test service and QV_BIN_DIR the bin folder
#endif

namespace qv::test {

using namespace qv::fen::osdep;

Ran Shell(const std::string& command)
{
    // Standard input comes from /dev/null, so a program that asks for input finds no terminal.
    FILE* pipe = ::popen((command + " 2>&1 </dev/null").c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = pipe != nullptr ? ::pclose(pipe) : -1;
    // The exit code is -1 when popen failed or the command ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

Ran Wfsc(const std::string& arguments)
{
    return Shell(std::string(QV_BIN_DIR) + "/wfsc " + arguments);
}

bool ProcessGone(int pid)
{
    if (pid <= 0)
        return true;
    // Signal 0 only probes; ESRCH means no such process, while other errors such as EPERM mean the
    // process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    return !ProcessStartTime(pid).has_value(); // a zombie has no start time for us
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One more check at the deadline, so a condition that turns true during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ForeignMark::ForeignMark(const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(MarkPath(name));
    // The pipe lets the parent wait until the child holds every lock.
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        for (const std::string& path : paths) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            // A failure exits the child without writing, so the parent's read sees end-of-file and
            // the constructor throws.
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                ::_exit(1);
        }
        [[maybe_unused]] const ssize_t ignored = ::write(ready[1], "x", 1);
        // The child sleeps until it is killed, holding the locks all that time.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool locked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!locked)
        throw std::runtime_error("the marks could not be taken");
}

ForeignMark::~ForeignMark()
{
    // The child's locks are released when it dies, and waitpid reaps it.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ServiceTest::TearDown()
{
    // Stop everything this test started, later definitions (the dependents,
    // as a rule) first; kill whatever will not stop.
    std::vector<std::string> names;
    try {
        names = ListServiceNames();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot list the services to stop: " << e.what();
    }
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        try {
            // Errors are ignored so that the remaining services are still stopped.
            StopDaemon(W(*name), true, 2000);
        } catch (const std::exception&) {
        }
        if (auto status = ReadServiceStatusFile(*name)) {
            KillDaemonProcess(true, status->processId);
            // The host is killed only when its start time still matches, so a reused pid is not
            // hit.
            if (!ProcessGone(status->hostPid) && ProcessStartTime(status->hostPid) == status->hostStart)
                ::kill(status->hostPid, SIGKILL);
        }
    }
}

void ServiceTest::Define(const std::string& name, const std::string& options, std::vector<std::string> dependOn,
                         std::uint32_t waitHint)
{
    ServiceDefinition d;
    d.name = name;
    d.displayName = "Test service " + name;
    d.imagePath = std::string("\"") + QV_TEST_SERVICE + "\" --name " + name + " --record \"" + RecordFile() +
                  "\" " + options;
    d.dependOnService = std::move(dependOn);
    d.waitHint = waitHint;
    WriteServiceDefinition(d);
}

ServiceStatus ServiceTest::StatusOf(const std::string& name)
{
    // The name must already be defined, because the definition is dereferenced without a check.
    return QueryServiceStatus(name, LoadServiceDefinition(name)->waitHint);
}

std::vector<std::string> ServiceTest::Recorded() const
{
    std::vector<std::string> lines;
    std::ifstream in(RecordFile());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

int ConnectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<unsigned char> MqttConnectAnswer(std::uint16_t port)
{
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return {};
    const unsigned char connect[] = {0x10, 16, 0, 4, 'M', 'Q', 'T', 'T', 4, 0x02, 0, 60, 0, 4, 'v', 'a', 'r', 'o'};
    std::vector<unsigned char> answer(4);
    ssize_t got = 0;
    // MSG_WAITALL waits for all four bytes, until the 3 s timeout or until the peer closes.
    if (::write(fd, connect, sizeof connect) == static_cast<ssize_t>(sizeof connect))
        got = ::recv(fd, answer.data(), answer.size(), MSG_WAITALL);
    ::close(fd);
    // A failed or timed-out receive (-1) gives an empty answer.
    answer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return answer;
}

} // namespace qv::test
