#include "PasswordHash.h"

#include "fen/osdep/RegularFile.h"
#include "fen/osdep/ServiceRuntime.h"

#include <cerrno>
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

void WriteNewFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

/// Runs `program` with `argument`, its output going to `errors`; its exit
/// status, or -1 when it could not run or did not end normally.
int Run(const std::string& program, const std::string& argument, const std::string& errors)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int out = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "-U", argument.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    WriteNewFile(file, user + ":" + password + "\n");
    const int status = Run(program, file, folder.File("errors"));
    if (status != 0) {
        const auto said = fen::osdep::ReadRegularFile(folder.File("errors"), 4096).value_or("");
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
