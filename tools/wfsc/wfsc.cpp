// wfsc: lists, starts and stops this machine's network services.
//
//   wfsc list                                  every defined service
//   wfsc status                                the services the monitor needs;
//                                              exit 0 all run, 3 one is stopped
//   wfsc status NAME                           one service; exit 0 running, 3 not
//   wfsc start NAME [ARG...]                   start and wait until it runs
//   wfsc stop NAME [--kill] [--timeout MS]     stop it (and its dependents)
//   wfsc stop --all [--kill] [--timeout MS]    stop every running service
//   wfsc ensure                                start the services the monitor needs
//   wfsc user ... / wfsc acl ...               the data server's logins and access
//                                              list (AccessCommands.h)
//
// Exit codes: 0 done, 1 the operation failed, 2 bad usage, 3 (status) not running.

#include "AccessCommands.h"
#include "ExitCodes.h"

#include "common/ToolCommandLine.h"

#include "fen/Exception.h"
#include "fen/osdep/Daemon.h"
#include "fen/osdep/ServiceDefinition.h"
#include "fen/osdep/ServiceRuntime.h"
#include "fen/osdep/ServiceStatus.h"
#include "fen/osdep/TextConversion.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qv::fen::osdep;
using namespace qv::tools::wfsc;

using qv::tools::ToolCommandLine;
using Arguments = std::vector<std::string>;

// The text is built at run time because kAccessUsage is a pointer defined in another file and
// cannot be joined into a literal. The result is the usage text of every command line wfsc makes.
std::string UsageText()
{
    return std::string("usage: wfsc list\n"
                       "       wfsc status [NAME]\n"
                       "       wfsc start NAME [ARG...]\n"
                       "       wfsc stop NAME|--all [--kill] [--timeout MS]\n"
                       "       wfsc ensure\n") +
           kAccessUsage +
           "       wfsc --help | --version\n"
           "Lists, starts and stops this machine's services, and sets up the logins and\n"
           "access list of its data server.\n"
           "  status         the services the monitor needs: WfClassAds, WfTimeSync and\n"
           "                 WfCairnetServer\n"
           "  stop --all     every running service\n"
           "  --kill         kill a service that has not stopped by the deadline\n"
           "  --timeout MS   the deadline, 1 to 3600000 ms (default 30000)\n"
           "Exit codes: 0 done, 1 the operation failed, 2 bad usage, 3 (status) a\n"
           "service is stopped.\n";
}

std::string LogHint(const std::string& name)
{
    // LogPath may throw. Since the hint only decorates an error message, a failure here yields an
    // empty text instead of replacing the error being reported.
    try {
        return " (see " + LogPath(name) + ")";
    } catch (const std::exception&) {
        return {};
    }
}

int List()
{
    // The required services are listed even before anything started them:
    // loading a definition writes its default when it is absent.
    for (const std::string& name : RequiredServiceNames())
        LoadServiceDefinition(name);
    std::printf("%-20s %-10s %-14s %s\n", "NAME", "PID", "STATE", "DISPLAY NAME");
    for (const std::string& name : ListServiceNames()) {
        const auto definition = LoadServiceDefinition(name);
        // A name whose definition does not load is skipped, so it does not appear in the listing.
        if (!definition)
            continue;
        const ServiceStatus status = QueryServiceStatus(name, definition->waitHint);
        // A process id of 0 or less is shown as "-".
        const std::string pid = status.processId > 0 ? std::to_string(status.processId) : "-";
        std::printf("%-20s %-10s %-14s %s\n", name.c_str(), pid.c_str(), ServiceStateName(status.state),
                    definition->displayName.c_str());
    }
    return kOk;
}

int Status(const std::string& name)
{
    const auto definition = LoadServiceDefinition(name);
    if (!definition) {
        std::fprintf(stderr, "wfsc: no service named %s\n", name.c_str());
        return kFailed;
    }
    const ServiceStatus status = QueryServiceStatus(definition->name, definition->waitHint);
    std::printf("name:         %s\n", definition->name.c_str());
    std::printf("display name: %s\n", definition->displayName.c_str());
    std::printf("command:      %s\n", definition->imagePath.c_str());
    std::string depends;
    // Dependencies are joined with ", ": A and B give "A, B", and none gives "-".
    for (const std::string& dependency : definition->dependOnService)
        depends += (depends.empty() ? "" : ", ") + dependency;
    std::printf("depends on:   %s\n", depends.empty() ? "-" : depends.c_str());
    std::printf("state:        %s\n", ServiceStateName(status.state));
    // Process ids are printed only when the state is not stopped; a host pid of 0 is labelled as
    // marked by another process.
    if (status.state != kServiceStopped) {
        std::printf("pid:          %d\n", status.processId);
        std::printf("host pid:     %d%s\n", status.hostPid, status.hostPid == 0 ? " (marked by another process)" : "");
    }
    std::printf("log:          %s\n", LogPath(definition->name).c_str());
    // Any state other than kServiceStopped gives kOk, so a script sees only stopped as not
    // running.
    return status.state == kServiceStopped ? kNotRunning : kOk;
}

/// The services the monitor needs, a line each; kNotRunning when one of
/// them is stopped, so that a script can tell.
int RequiredStatus()
{
    bool allUp = true;
    std::printf("%-20s %-10s %s\n", "NAME", "PID", "STATE");
    for (const std::string& name : RequiredServiceNames()) {
        const auto definition = LoadServiceDefinition(name);
        // A required service without a definition is still queried, with kDefaultWaitHintMs as its
        // hint, so it is listed instead of skipped as in List.
        const ServiceStatus status = QueryServiceStatus(name, definition ? definition->waitHint : kDefaultWaitHintMs);
        const std::string pid = status.processId > 0 ? std::to_string(status.processId) : "-";
        std::printf("%-20s %-10s %s\n", name.c_str(), pid.c_str(), ServiceStateName(status.state));
        // One stopped service is enough to make the result kNotRunning, but the loop still prints
        // the rest.
        allUp = allUp && status.state != kServiceStopped;
    }
    if (!allUp)
        std::fprintf(stderr, "wfsc: a service the monitor needs is stopped (wfsc ensure starts them)\n");
    return allUp ? kOk : kNotRunning;
}

int StatusCommand(ToolCommandLine line, const Arguments& arguments)
{
    if (const auto code = line.Parse(arguments))
        return *code;
    // Without a name, the status of the required services is reported instead of one service.
    if (line.Operands().empty())
        return RequiredStatus();
    if (line.Operands().size() > 1)
        return line.Refuse("status takes one service name at most");
    return Status(line.Operands().front());
}

int Start(const std::string& name, const std::vector<std::string>& arguments)
{
    if (!LoadServiceDefinition(name)) {
        std::fprintf(stderr, "wfsc: no service named %s\n", name.c_str());
        return kFailed;
    }
    // The wide strings are kept in wide while StartDaemon runs, because argv holds pointers into
    // them.
    std::vector<qv::fen::WString> wide;
    for (const std::string& argument : arguments)
        wide.push_back(ToWide(qv::fen::String(argument.c_str())));
    std::vector<const char16_t*> argv;
    for (const auto& argument : wide)
        argv.push_back(argument.c_str());
    try {
        StartDaemon(WideName(name), static_cast<std::uint32_t>(argv.size()), argv.data(), false);
    } catch (const qv::fen::exception::Exception& e) {
        std::fprintf(stderr, "wfsc: %s: %s%s\n", name.c_str(), e.what(), LogHint(name).c_str());
        return kFailed;
    }
    std::printf("%s is running\n", name.c_str());
    return kOk;
}

int StartCommand(ToolCommandLine line, const Arguments& arguments)
{
    // What follows the name goes to the service.
    line.StopAtFirstOperand();
    if (const auto code = line.Parse(arguments))
        return *code;
    if (line.Operands().empty())
        return line.Refuse("which service?");
    // The first operand is the service, and the rest, possibly none, are passed on unchanged.
    return Start(line.Operands().front(), Arguments(line.Operands().begin() + 1, line.Operands().end()));
}

int Stop(const std::string& name, bool kill, std::uint32_t timeout)
{
    if (!LoadServiceDefinition(name)) {
        std::fprintf(stderr, "wfsc: no service named %s\n", name.c_str());
        return kFailed;
    }
    try {
        StopDaemon(WideName(name), kill, timeout);
    } catch (const qv::fen::exception::Exception&) {
        std::fprintf(stderr, "wfsc: %s: could not be stopped within %u ms%s%s\n", name.c_str(), timeout,
                     kill ? " and was killed" : "", LogHint(name).c_str());
        return kFailed;
    }
    std::printf("%s is stopped\n", name.c_str());
    return kOk;
}

/// Stops every service that runs, the latest defined first (dependents are
/// stopped with the service they depend on in any case); goes on past a
/// failure and then reports it.
int StopAll(bool kill, std::uint32_t timeout)
{
    std::vector<std::string> names = ListServiceNames();
    // Required services are appended when they are not listed, so they are still stopped when they
    // run.
    for (const std::string& name : RequiredServiceNames())
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    int code = kOk;
    bool anyRunning = false;
    // Walking in reverse tries the names listed last first: for A, B, C it tries C, then B, then
    // A.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        // A service that already stopped as a dependent of an earlier one is found not running
        // here and skipped.
        if (!IsDaemonRunning(WideName(*name)))
            continue;
        anyRunning = true;
        // A failure is remembered but does not end the loop, so the remaining services are still
        // stopped.
        if (Stop(*name, kill, timeout) != kOk)
            code = kFailed;
    }
    if (!anyRunning)
        std::printf("no service is running\n");
    return code;
}

int StopCommand(ToolCommandLine line, const Arguments& arguments)
{
    bool all = false;
    bool kill = false;
    std::uint32_t timeout = 30000;
    // Flag returns the line, so the registrations chain, and all of them must come before Parse.
    line.Flag("--all", all).Flag("--kill", kill).Option("--timeout", [&](const std::string& value) {
        timeout = static_cast<std::uint32_t>(qv::tools::WholeNumberValue("--timeout", value, 1, 3600000));
    });
    if (const auto code = line.Parse(arguments))
        return *code;
    if (all && !line.Operands().empty())
        return line.Refuse("stop takes a service name or --all, not both");
    if (all)
        return StopAll(kill, timeout);
    if (line.Operands().size() != 1)
        return line.Refuse(line.Operands().empty() ? "which service? (or --all)" : "stop takes one service name");
    return Stop(line.Operands().front(), kill, timeout);
}

int Ensure()
{
    try {
        EnsureRequiredDaemons();
    } catch (const qv::fen::exception::Exception& e) {
        std::fprintf(stderr, "wfsc: %s\n", e.what());
        return kFailed;
    }
    // These lines are printed after EnsureRequiredDaemons returns without throwing; they come from
    // RequiredServiceNames, not from a new query.
    for (const std::string& name : RequiredServiceNames())
        std::printf("%s is running\n", name.c_str());
    return kOk;
}

/// A command that takes no arguments.
template <typename Run>
int Plain(ToolCommandLine line, const Arguments& arguments, const char* command, Run run)
{
    if (const auto code = line.Parse(arguments))
        return *code;
    // run is called only when no operand is left, so wfsc list x is refused.
    if (!line.Operands().empty())
        return line.Refuse(std::string(command) + " takes no arguments");
    return run();
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // The whole command line is read before any command touches the store
    // or the runtime directory.
    const ToolCommandLine base("wfsc", UsageText());
    // A copy of base reads only the command word, since StopAtFirstOperand leaves the rest for the
    // command. Each command gets its own fresh copy of base, so the options it adds do not exist
    // at the top level.
    ToolCommandLine line = base;
    line.StopAtFirstOperand();
    if (const auto code = line.Parse(argc, argv))
        return *code;
    if (line.Operands().empty())
        return line.Refuse("which command?");
    const std::string& command = line.Operands().front();
    const Arguments rest(line.Operands().begin() + 1, line.Operands().end());
    // Exceptions from any command, such as std::runtime_error from password hashing, end as
    // kFailed with their message. An unknown command falls out of the try to the refusal.
    try {
        if (command == "list")
            return Plain(base, rest, "list", List);
        if (command == "ensure")
            return Plain(base, rest, "ensure", Ensure);
        if (command == "status")
            return StatusCommand(base, rest);
        if (command == "start")
            return StartCommand(base, rest);
        if (command == "stop")
            return StopCommand(base, rest);
        if (command == "user")
            return UserCommand(base, rest);
        if (command == "acl")
            return AclCommand(base, rest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wfsc: %s\n", e.what());
        return kFailed;
    }
    return line.Refuse("unknown command " + command);
}
