#pragma once
/// \file
/// The computers registered for the network neighbourhood: one subkey per
/// computer, named by it, under the local machine's Machines key of the
/// registry store (string 200).
///
/// Every function reads the store afresh, so registrations made by other
/// processes are seen at once. None of them throws except
/// RegisteredComputers, whose caller decides how to show a damaged store.

#include "network/registration/ComputerName.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::network::registration {

/// The Machines key's path below HKEY_LOCAL_MACHINE.
std::u16string MachinesKeyPath();

/// The registered names, in stored order; none when the Machines key does
/// not exist. A store that cannot be read throws WinError.
std::vector<std::u16string> RegisteredComputers();

/// How a registration ended.
struct RegisterOutcome {
    enum class Status {
        Registered, ///< the computer's key exists now
        Refused,    ///< the name was refused; `refusal` says why
        Failed,     ///< the store could not be read or changed; nothing was registered
    };
    Status status = Status::Failed;
    std::optional<NameRefusal> refusal;
    /// For Refused the message for the user; for Failed the store's reason.
    std::u16string message;
};

/// Checks `name` (see RefusalOf) against the registered names and, when it
/// is acceptable, creates its key under the Machines key.
RegisterOutcome RegisterComputer(std::u16string_view name);

/// Removes the registration of `name` (compared ignoring case) with
/// everything below its key. True when `name` is not registered afterwards,
/// including when there was nothing to remove (no Machines key, no such
/// computer, or a name that cannot be a computer's key); false when the
/// store could not be read or changed.
bool UnregisterComputer(std::u16string_view name);

} // namespace qv::network::registration
