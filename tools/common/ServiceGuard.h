#pragma once
// Keeps a service program from running beside its own service. A stray
// start of one by hand would rewrite the running service's configuration
// or, at its stop, remove the running service's files; so a service program
// runs only when the service host started it for its service, or when asked
// to with --foreground for debugging while that service is not running. A
// foreground copy then holds the service's mark itself, so that a start of
// the service (wfsc ensure) finds it running instead of starting another.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv::tools {

/// The variable the service host sets for the process it starts: the name
/// of the service it runs it for.
inline constexpr char kServiceNameVariable[] = "VAROSCOPE_SERVICE";

/// Nothing when `program`, which runs `service`, may run: its host named
/// `service` in the variable (its case aside), or `foreground` was asked
/// for and the service's mark was free and is now taken. The mark is held
/// until the process ends, also across an exec (its descriptor is left
/// open on exec), like the mark the service host holds for the service.
/// Otherwise prints the reason on standard error and returns the exit code:
/// 2 for a refused start, 1 when the mark cannot be taken.
std::optional<int> RefuseStrayStart(const char* program, const std::string& service, bool foreground);

/// The command line of a service program that works every `interval`
/// ("--interval MS", 100 to 3,600,000, and "--foreground"), read by the
/// tools' conventions, then RefuseStrayStart. Nothing when the program is to
/// run, with `interval` set; otherwise the exit code (help, version, a wrong
/// command line, a refused start).
std::optional<int> ReadPeriodicServiceCommandLine(const char* program, const std::string& service,
                                                  std::string_view usage, int argc, char** argv,
                                                  std::chrono::milliseconds& interval);

} // namespace qv::tools
