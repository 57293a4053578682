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
/// else typed twice with echo off when standard input is a terminal, else
/// the environment variable. At a terminal the variable is not used: it
/// likely holds the caller's own login. An empty password, one holding a
/// line break, NUL or ':', one beginning or ending with a blank or tab, two
/// typed passwords that differ or a file that cannot be read throw
/// std::runtime_error with the reason.
std::string ReadNewPassword(const std::string& user, const std::optional<std::string>& passwordFile);

/// The password with which `user` logs in: the first line of `passwordFile`
/// when given, else the environment variable when set, else typed once at
/// the terminal with echo off. Without any of these (no terminal on standard
/// input) the login goes without a password: empty. Throws
/// std::runtime_error for an unreadable file, an empty password or one
/// holding a line break or NUL.
std::string ReadLoginPassword(const std::string& user, const std::optional<std::string>& passwordFile);

} // namespace qv::tools
