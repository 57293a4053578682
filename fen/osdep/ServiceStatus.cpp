/*
 * Writes and reads a service's status file of six "key=value" lines and decides from it, and from
 * whether the service's mark is held, what state to report. The report is trusted only while its
 * host process is the same one that wrote it: the recorded host start time must equal the start
 * time that /proc gives now for that pid, so a reused pid does not pass. Any file that is missing,
 * too large, unreadable or malformed counts as no report.
 */
#include "fen/osdep/ServiceStatus.h"

#include "fen/Exception.h"
#include "fen/osdep/RegularFile.h"
#include "fen/osdep/ServiceRuntime.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace qv::fen::osdep {
namespace {

template <typename T>
bool ParseNumber(std::string_view text, T& out)
{
    // The whole text must be one number: "12" parses, while "12x", "" or a value out of T's range
    // fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

/// The status file's text; nothing when it is missing, unreadable or not a
/// regular file (which would block the reader), all of which read as "no
/// status".
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    RegularFile file(path);
    if (!file.IsOpen())
        return std::nullopt;
    // A file above 64 KiB, or a read that throws a std::exception, reads as no status rather than
    // passing the error on.
    try {
        return file.ReadAll(64 * 1024);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

const char* ServiceStateName(std::uint32_t state) noexcept
{
    switch (state) {
    case kServiceStopped: return "stopped";
    case kServiceStartPending: return "start-pending";
    case kServiceStopPending: return "stop-pending";
    case kServiceRunning: return "running";
    default: return "unknown";
    }
}

std::optional<std::uint64_t> ProcessStartTime(int pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text)
        return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it
    // are state (3rd) ... starttime (22nd).
    const std::size_t close = text->rfind(')');
    // Without a closing parenthesis the line is not a stat line of the expected form.
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text->substr(close + 1));
    std::string field;
    // Counting starts at 3 because the first field after the command name is the state; the loop
    // stops at field 22, the start time.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        // A zombie has ended, so it gets no start time and cannot match a recorded host.
        if (index == 3 && field == "Z")
            return std::nullopt;
        if (index == 22) {
            std::uint64_t start = 0;
            if (ParseNumber(field, start))
                return start;
        }
    }
    return std::nullopt;
}

void WriteServiceStatus(const std::string& name, const ServiceStatus& s)
{
    std::ostringstream text;
    // All six keys are always written, as ReadServiceStatusFile accepts a file only when it has
    // read six known lines.
    text << "state=" << s.state << "\ncheckpoint=" << s.checkpoint << "\nwaithint=" << s.waitHint
         << "\nhost=" << s.hostPid << "\nhoststart=" << s.hostStart << "\npid=" << s.processId << "\n";
    ReplaceFile(StatusPath(name), text.str());
}

std::optional<ServiceStatus> ReadServiceStatusFile(const std::string& name)
{
    std::optional<std::string> text;
    try {
        // A library exception while finding or reading the path gives no status instead of failing
        // the query.
        text = ReadWholeFile(StatusPath(name));
    } catch (const fen::exception::Exception&) {
        return std::nullopt;
    }
    if (!text)
        return std::nullopt;
    ServiceStatus s;
    int seen = 0;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // Key and value split at the first '=': "pid=12" gives key "pid" and value "12"; lines
        // without '=' and unknown keys are skipped and not counted.
        const std::string_view key(line.data(), equals);
        const std::string_view value(line.data() + equals + 1, line.size() - equals - 1);
        bool ok = true;
        if (key == "state")
            ok = ParseNumber(value, s.state);
        else if (key == "checkpoint")
            ok = ParseNumber(value, s.checkpoint);
        else if (key == "waithint")
            ok = ParseNumber(value, s.waitHint);
        else if (key == "host")
            ok = ParseNumber(value, s.hostPid);
        else if (key == "hoststart")
            ok = ParseNumber(value, s.hostStart);
        else if (key == "pid")
            ok = ParseNumber(value, s.processId);
        else
            continue;
        // A known key with a value that is not a number makes the whole file unusable.
        if (!ok)
            return std::nullopt;
        ++seen;
    }
    if (seen != 6)
        return std::nullopt;
    return s;
}

ServiceStatus QueryServiceStatus(const std::string& name, std::uint32_t waitHint)
{
    ServiceStatus result;
    result.waitHint = waitHint;
    // Without the mark, the status stays as default-constructed, with only the caller's wait hint
    // set.
    if (!IsMarkHeld(name))
        return result;
    const auto reported = ReadServiceStatusFile(name);
    // A pid whose start time cannot be read gives nullopt, which never equals the recorded start,
    // so the report is ignored.
    if (reported && reported->hostPid > 0 && ProcessStartTime(reported->hostPid) == reported->hostStart) {
        result = *reported;
        // The host writes "stopped" just before it exits and lets the mark go.
        if (result.state == kServiceStopped)
            result.state = kServiceStopPending;
        // A report with no wait hint of its own takes the caller's.
        if (result.waitHint == 0)
            result.waitHint = waitHint;
        return result;
    }
    // The mark is held but no report can be trusted, so the service is taken to be running.
    result.state = kServiceRunning;
    return result;
}

} // namespace qv::fen::osdep
