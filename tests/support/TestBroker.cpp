/*
 * Runs a real mosquitto broker as a child process on a loopback port, for tests. The constructor
 * makes a private temporary folder with mkdtemp, picks the port once, writes the configuration,
 * password and ACL files there, and then calls Start. Start forks and execs the broker and polls
 * with a TCP connect until it listens. Stop sends SIGTERM and falls back to SIGKILL. pid_ holds
 * the child's id, or -1 when none runs; Start, Stop and Hang all test it first. Both the
 * destructor and a failing constructor stop the child and delete the folder.
 */
#include "support/TestBroker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::test {
namespace {

// Absolute paths: execv and execl do not search PATH, so both programs must be at exactly these
// places.
constexpr const char* kBrokerProgram = "/usr/sbin/mosquitto";
constexpr const char* kPasswdProgram = "/usr/bin/mosquitto_passwd";

// The port is given in host byte order, and both it and INADDR_LOOPBACK are converted to network
// order; port 0 lets bind choose one.
sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::string CurrentUserName()
{
    // The effective user's name goes into the configuration's "user" line; "root" is used when no
    // passwd entry exists.
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_name;
    return "root";
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    // trunc replaces earlier contents; the stream state checked afterwards catches both a failed
    // open and a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Runs a program to completion with its output discarded; its exit status.
int RunQuietly(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv takes argv[0] as the program path; if exec fails, the child leaves with 127
        // through _exit, so it runs none of the parent's exit handlers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // Retries only on EINTR; a child ended by a signal, or a failed wait, yields -1.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::uint16_t FreeLoopbackPort()
{
    // Binds to port 0 so the kernel assigns a free port and reads it back with getsockname. The
    // port is free only at that moment; another process could take it before the broker binds.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot find a free loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

TestBroker::TestBroker(TestBrokerOptions options) : options_(std::move(options))
{
    // mkdtemp rewrites the trailing XXXXXX in place, hence the mutable buffer from data().
    std::string pattern = (std::filesystem::temp_directory_path() / "varoscope-broker-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    // From here the folder exists, so any failure must remove it; Stop does nothing while pid_ is
    // still -1.
    try {
        port_ = FreeLoopbackPort();
        WriteFiles();
        Start();
    } catch (...) {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }
}

TestBroker::~TestBroker()
{
    Stop();
    // Errors from remove_all are ignored so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void TestBroker::WriteFiles()
{
    std::ostringstream config;
    config << "listener " << port_ << " 127.0.0.1\n"
           << "persistence false\n"
           << "user " << CurrentUserName() << "\n"
           << "log_dest file " << (directory_ / "broker.log").string() << "\n"
           << "log_type all\n"
           << "connection_messages true\n"
           << "set_tcp_nodelay " << (options_.tcpNoDelay ? "true" : "false") << "\n";
    // With no users, anonymous clients are allowed. Otherwise plain "user:password" lines are
    // written and then hashed in place by mosquitto_passwd -U, and a nonzero exit aborts the
    // constructor.
    if (options_.users.empty()) {
        config << "allow_anonymous true\n";
    } else {
        std::string lines;
        for (const auto& [user, password] : options_.users)
            lines += user + ":" + password + "\n";
        const auto passwordFile = directory_ / "passwords";
        WriteFile(passwordFile, lines);
        chmod(passwordFile.c_str(), 0600);
        if (RunQuietly({kPasswdProgram, "-U", passwordFile.string()}) != 0)
            throw std::runtime_error("mosquitto_passwd -U failed");
        config << "allow_anonymous false\n"
               << "password_file " << passwordFile.string() << "\n";
    }
    // An ACL file is written and named only when ACL text was given.
    if (!options_.acl.empty()) {
        const auto aclFile = directory_ / "acl";
        WriteFile(aclFile, options_.acl);
        chmod(aclFile.c_str(), 0600);
        config << "acl_file " << aclFile.string() << "\n";
    }
    // extraConfig comes after every generated line and ends with a newline even when it is empty.
    config << options_.extraConfig << "\n";
    WriteFile(directory_ / "mosquitto.conf", config.str());
}

bool TestBroker::AcceptsConnections() const
{
    // The probe is a bare TCP connect; it succeeds as soon as anything listens on the port, and
    // the socket is closed either way.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = LoopbackAddress(port_);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

void TestBroker::Start()
{
    if (pid_ > 0)
        return;
    // Everything the child needs is built before fork, so the child only uses ready data before
    // exec.
    const std::string program = kBrokerProgram;
    const std::string configFile = (directory_ / "mosquitto.conf").string();
    const std::string outputFile = (directory_ / "broker.out").string();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // Dies with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no death signal will ever come, so the child
        // quits with 126 instead of running as an orphan.
        if (getppid() != parent)
            _exit(126);
        // O_APPEND lets the output of successive starts build up in broker.out. If open fails, the
        // broker keeps the test's own streams.
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execl(program.c_str(), program.c_str(), "-c", configFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Recorded before polling so that Stop can reap the child on timeout.
    pid_ = child;

    // A restart may briefly find the port still held by the old broker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every 10 ms for up to 5 s. If the child has already exited, it is reaped, pid_ is
    // reset and the log goes into the error; otherwise each round checks whether the port accepts
    // connections.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("mosquitto exited at start:\n" + Log());
        }
        if (AcceptsConnections())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout the broker is killed and reaped before the exception leaves.
    Stop();
    throw std::runtime_error("mosquitto did not accept connections:\n" + Log());
}

void TestBroker::Stop()
{
    // pid_ <= 0 means no child, so repeated Stop calls, and Stop from a failed constructor, do
    // nothing.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT); // a hung broker ends too
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // ECHILD means the child was already reaped, so it counts as gone.
        if (done == pid_ || (done < 0 && errno == ECHILD))
            break;
        // After 3 s without exit, SIGKILL and a blocking wait, retried on EINTR, end it.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
}

void TestBroker::Hang(bool hung) const
{
    // Nothing happens when no broker runs. SIGSTOP leaves the broker's sockets open, so clients
    // stay connected but get no answers.
    if (pid_ > 0)
        kill(pid_, hung ? SIGSTOP : SIGCONT);
}

void TestBroker::Restart()
{
    // port_ is set only in the constructor, so the new broker listens on the same port.
    Stop();
    Start();
}

std::string TestBroker::Log() const
{
    std::string text;
    // broker.out (the process's own output) comes first, then broker.log; a file that cannot be
    // opened adds nothing.
    for (const char* name : {"broker.out", "broker.log"}) {
        std::ifstream in(directory_ / name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

} // namespace qv::test
