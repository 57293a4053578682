#pragma once
/// \file
/// Whether a name typed by the user may be registered as a computer of the
/// network neighbourhood, and the message that tells the user why not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::network::registration {

/// Why a computer name is refused.
enum class NameRefusal {
    Empty,             ///< nothing typed
    HasBlank,          ///< white space anywhere in the name
    HasSlash,          ///< '/' or '\', which would name a path of keys
    NotHostName,       ///< neither a host name nor an IPv4 or IPv6 address
    LocalMachine,      ///< this machine, which the neighbourhood always shows as "localhost"
    AlreadyRegistered, ///< a registered name, ignoring letter case
};

/// Why `name` is neither a host name (dot-separated labels of 1 to 63
/// letters, digits and inner hyphens, 253 characters at most, the last label
/// not all digits) nor an IPv4 or IPv6 address; nothing when it is one.
std::optional<NameRefusal> SyntaxRefusalOf(std::u16string_view name);

/// Whether `name` stands for this machine: "localhost", a loopback address,
/// or the machine's network name, short or fully qualified, ignoring case.
bool IsLocalMachine(std::u16string_view name);

/// The first reason to refuse registering `name`: its form, then this
/// machine, then a name among `registered` equal to it ignoring case.
std::optional<NameRefusal> RefusalOf(std::u16string_view name, const std::vector<std::u16string>& registered);

/// The message that explains `refusal` of `name` to the user.
std::u16string RefusalMessage(NameRefusal refusal, std::u16string_view name);

} // namespace qv::network::registration
