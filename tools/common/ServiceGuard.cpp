#include "ServiceGuard.h"

#include "ToolCommandLine.h"

#include "fen/osdep/ServiceRuntime.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <strings.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace qv::tools {
namespace {

/// Takes the exclusive mark of `service` for the rest of the process; false
/// when another process holds it. The descriptor is never closed and stays
/// open on exec, so that a program that becomes another one (wfcairnet
/// becomes the broker) keeps the mark. A tester's brief shared lock may be
/// in the way for an instant, so a refusal is retried for a moment, as the
/// service host does. Any other failure throws.
bool TakeMarkForGood(const std::string& service)
{
    const std::string path = fen::osdep::MarkPath(service);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
    return false;
}

/// Why the start is refused, or empty.
std::string Refusal(const char* program, const std::string& service, bool foreground)
{
    if (foreground)
        return TakeMarkForGood(service) ? std::string()
                                        : "the service " + service + " is running; stop it first (wfsc stop " +
                                              service + "), so that its files are left alone";
    const char* hosted = std::getenv(kServiceNameVariable);
    if (hosted != nullptr && ::strcasecmp(hosted, service.c_str()) == 0)
        return {};
    const std::string how = "start the service with wfsc start " + service + ", or run " + program +
                            " --foreground to debug it";
    if (hosted != nullptr && hosted[0] != '\0')
        return "started for the service " + std::string(hosted) + ", not for " + service + "; " + how;
    return "not started by the service host; " + how;
}

} // namespace

std::optional<int> RefuseStrayStart(const char* program, const std::string& service, bool foreground)
{
    try {
        const std::string reason = Refusal(program, service, foreground);
        if (reason.empty())
            return std::nullopt;
        std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
}

std::optional<int> ReadPeriodicServiceCommandLine(const char* program, const std::string& service,
                                                  std::string_view usage, int argc, char** argv,
                                                  std::chrono::milliseconds& interval)
{
    bool foreground = false;
    ToolCommandLine line(program, std::string(usage));
    line.Option("--interval", [&](const std::string& value) {
        interval = std::chrono::milliseconds(WholeNumberValue("--interval", value, 100, 3600000));
    });
    line.Flag("--foreground", foreground);
    if (const auto code = line.Parse(argc, argv))
        return code;
    if (!line.Operands().empty())
        return line.Refuse("unexpected argument " + line.Operands().front());
    return RefuseStrayStart(program, service, foreground);
}

} // namespace qv::tools
