#pragma once
// wfsc's commands for the data server's logins and access list:
//
//   wfsc user add NAME [--password-file FILE]   add a user, or set its password
//   wfsc user remove NAME                       remove it and its access entries
//   wfsc user list                              the users and their entry counts
//   wfsc acl add USER read|write|readwrite TOPIC-FILTER
//   wfsc acl remove USER TOPIC-FILTER
//   wfsc acl list                               every entry
//
// They change the registry store only; the data server applies them when it
// next starts.

#include "common/ToolCommandLine.h"

#include <string>
#include <vector>

namespace qv::tools::wfsc {

/// Usage lines of both commands, for wfsc's usage text.
extern const char* const kAccessUsage;

/// Runs "wfsc user ..." with the arguments after "user"; an exit code.
/// `line` knows wfsc's name and usage; the command adds its options.
int UserCommand(ToolCommandLine line, const std::vector<std::string>& arguments);
/// Runs "wfsc acl ..." with the arguments after "acl"; an exit code.
int AclCommand(ToolCommandLine line, const std::vector<std::string>& arguments);

} // namespace qv::tools::wfsc
