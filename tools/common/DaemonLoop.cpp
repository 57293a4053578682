/*
 * Runs a small service's periodic work. SIGTERM and SIGINT are blocked, the work runs once, and
 * READY is sent to the host. The loop then waits for either signal with a timeout of one interval
 * and runs the work again on each timeout. JsonString quotes text for JSON, and UtcTimeText
 * formats the current UTC time.
 */
#include "DaemonLoop.h"

#include "fen/osdep/ServiceNotify.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace qv::tools {

int RunPeriodicService(const char* program, std::chrono::milliseconds interval, const std::function<void()>& work,
                       const std::function<void()>& onStop)
{
    // Both signals are blocked so they stay pending for sigtimedwait instead of ending the
    // process; the first work already runs with them blocked.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    fen::osdep::NotifyServiceHost("READY");
    // An interval of 1500 ms becomes 1 s and 500,000,000 ns.
    const timespec wait{static_cast<time_t>(interval.count() / 1000),
                        static_cast<long>(interval.count() % 1000) * 1000000L};
    for (;;) {
        const int signal = ::sigtimedwait(&stops, nullptr, &wait);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        // A timeout sets EAGAIN and falls through to the work. EINTR waits again for a full
        // interval.
        if (signal < 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "%s: sigtimedwait: %s\n", program, std::strerror(errno));
            break;
        }
        if (signal < 0 && errno == EINTR)
            continue;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
        }
    }
    if (onStop)
        onStop();
    return 0;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string UtcTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace qv::tools
