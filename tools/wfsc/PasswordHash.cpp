#include "PasswordHash.h"

#include "fen/osdep/RegularFile.h"
#include "fen/osdep/ServiceRuntime.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::tools::wfsc {
namespace {

/// A private folder that is removed with everything in it.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = fen::osdep::RuntimeDirectory() + "/passwd-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(std::string("cannot make a private folder: ") + std::strerror(errno));
        path_ = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Writes `text` to `fd`, stopping early when the reader went away.
void WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            return;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

/// Runs `program -c FILE USER`, which writes the hash to FILE of the
/// password it reads twice from standard input, as typed and confirmed.
/// The password goes through a pipe, so no file holds it in plain text,
/// not even for a moment. The tool's prompts and messages go to
/// `messages`. Its exit status, or -1 when it could not run or did not end
/// normally.
int Run(const char* program, const std::string& file, const std::string& user, const std::string& password,
        const std::string& messages)
{
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(program, program, "-c", file.c_str(), user.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    if (child > 0) {
        // Written once the tool runs, as the pipe may not hold both lines.
        // A tool that ends without reading them must not end wfsc by SIGPIPE:
        // its exit status tells of the failure.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before {};
        ::sigaction(SIGPIPE, &ignore, &before);
        WriteAll(input[1], password + "\n" + password + "\n");
        ::sigaction(SIGPIPE, &before, nullptr);
    }
    ::close(input[1]);
    if (child < 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// What the tool said about its failure, without its prompts.
std::string Complaint(const std::string& messages)
{
    std::string said = fen::osdep::ReadRegularFile(messages, 4096).value_or("");
    if (const std::size_t error = said.find("Error"); error != std::string::npos)
        said.erase(0, error);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    return said;
}

} // namespace

std::string HashPassword(const std::string& user, const std::string& password)
{
    const char* program = std::getenv("VAROSCOPE_MOSQUITTO_PASSWD");
    if (program == nullptr || program[0] == '\0')
        program = "/usr/bin/mosquitto_passwd";
    if (::access(program, X_OK) != 0)
        throw std::runtime_error(std::string("cannot run ") + program + " (scripts/setup-deps.sh installs it)");

    const PrivateFolder folder;
    const std::string file = folder.File("passwords");
    const int status = Run(program, file, user, password, folder.File("messages"));
    if (status != 0) {
        const std::string said = Complaint(folder.File("messages"));
        throw std::runtime_error(std::string(program) + " failed" +
                                 (status > 0 ? " with status " + std::to_string(status) : std::string()) +
                                 (said.empty() ? std::string() : ": " + said));
    }
    std::string line = fen::osdep::ReadRegularFile(file, 65536).value_or("");
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    const std::string prefix = user + ":";
    if (line.compare(0, prefix.size(), prefix) != 0 || line.size() == prefix.size() ||
        line.find_first_of(" \t\r\n", prefix.size()) != std::string::npos)
        throw std::runtime_error(std::string(program) + " wrote no hash for " + user);
    return line.substr(prefix.size());
}

} // namespace qv::tools::wfsc
