#pragma once
// The data server's hash of a password, made by the broker's own password
// tool, so that the broker reads it whatever its version.

#include <string>

namespace qv::tools::wfsc {

/// The hash of `password` for `user`, as the broker's password file holds it
/// after "user:". The tool is /usr/bin/mosquitto_passwd unless
/// VAROSCOPE_MOSQUITTO_PASSWD names another. The password goes to the tool
/// on its standard input, never on a command line or into a file; the hash
/// comes back in a private folder of the runtime directory, removed at once.
/// Throws std::runtime_error when the tool is missing or fails.
std::string HashPassword(const std::string& user, const std::string& password);

} // namespace qv::tools::wfsc
