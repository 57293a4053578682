#include "ServiceGuard.h"

#include "fen/osdep/ServiceRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <strings.h>

namespace qv::tools {
namespace {

/// Why the start is refused, or empty.
std::string Refusal(const char* program, const std::string& service, bool foreground)
{
    if (foreground)
        return fen::osdep::IsMarkHeld(service) ? "the service " + service + " is running; stop it first (wfsc stop " +
                                                     service + "), so that its files are left alone"
                                               : std::string();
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

} // namespace qv::tools
