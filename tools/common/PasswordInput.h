#pragma once
/// \file
/// Where a program takes a password from: a file, an environment variable
/// or the terminal. Never from its command line, where any user of the
/// machine could read it with ps.

#include <optional>
#include <string>

namespace qv::tools {

/// The environment variable that gives the password to scripts.
inline constexpr const char* kPasswordVariable = "VAROSCOPE_PASSWORD";

/// True when a password can be had: a file is named, the environment
/// variable is set, or standard input is a terminal to type it on.
bool PasswordSourceAvailable(const std::optional<std::string>& passwordFile);

/// The new password of `user`: the first line of `passwordFile` when given,
/// else the environment variable when set, else typed twice at the terminal
/// with echo off. An empty password, one holding a line break or NUL, two
/// typed passwords that differ or a file that cannot be read throw
/// std::runtime_error with the reason.
std::string ReadNewPassword(const std::string& user, const std::optional<std::string>& passwordFile);

/// The password with which `user` logs in: from `passwordFile` or the
/// environment variable as ReadNewPassword takes it, else typed once at the
/// terminal with echo off. Without any of these (no terminal on standard
/// input) the login goes without a password: empty. Throws
/// std::runtime_error as ReadNewPassword does.
std::string ReadLoginPassword(const std::string& user, const std::optional<std::string>& passwordFile);

} // namespace qv::tools
