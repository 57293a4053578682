#include "network/registration/MachineRegistry.h"

#include "fen/osdep/OSException.h"
#include "fen/osdep/RegKey.h"
#include "fen/osdep/TextConversion.h"
#include "resources/StringTable.h"

namespace qv::network::registration {
namespace {

using fen::WString;
using fen::osdep::OSException;
using fen::osdep::RegKey;

constexpr std::uint32_t kErrorNotFound = 2;
constexpr std::uint32_t kErrorBadPathName = 161;
constexpr std::uint32_t kErrorKeyDeleted = 1018;

/// Opens the Machines key itself: the store's default prefix does not apply.
constexpr char16_t kNoPrefix[] = u"";

std::u16string StdOf(const WString& text) { return {text.c_str(), text.length()}; }

/// The text of a failure, for the user; never throws.
std::u16string ReasonOf(const std::exception& failure)
{
    try {
        return StdOf(fen::osdep::ToWide(fen::String(failure.what())));
    } catch (...) {
        return u"The registry store could not be changed.";
    }
}

} // namespace

std::u16string MachinesKeyPath()
{
    const std::string_view path = resources::FindString(200).value_or(std::string_view());
    return std::u16string(path.begin(), path.end()); // the table's text is ASCII
}

std::vector<std::u16string> RegisteredComputers()
{
    std::vector<std::u16string> names;
    try {
        const RegKey machines(fen::osdep::kLocalMachine, WString(MachinesKeyPath()), true, false, kNoPrefix);
        for (const WString& name : machines.EnumerateSubkeys())
            names.push_back(StdOf(name));
    } catch (const OSException& failure) {
        if (failure.GetOSErrorCode() != kErrorNotFound)
            throw;
    }
    return names;
}

RegisterOutcome RegisterComputer(std::u16string_view name)
{
    RegisterOutcome outcome;
    const auto refuse = [&](NameRefusal refusal) {
        outcome.status = RegisterOutcome::Status::Refused;
        outcome.refusal = refusal;
        outcome.message = RefusalMessage(refusal, name);
        return outcome;
    };
    try {
        // The form of the name is judged before the store is read, so that a
        // bad name is refused even when the store cannot be used.
        if (const auto refusal = RefusalOf(name, {}))
            return refuse(*refusal);
        if (const auto refusal = RefusalOf(name, RegisteredComputers()))
            return refuse(*refusal);
        const RegKey created(fen::osdep::kLocalMachine, WString(MachinesKeyPath() + u"\\" + std::u16string(name)),
                             false, true, kNoPrefix);
        outcome.status = RegisterOutcome::Status::Registered;
    } catch (const std::exception& failure) {
        outcome.status = RegisterOutcome::Status::Failed;
        outcome.message = ReasonOf(failure);
    }
    return outcome;
}

bool UnregisterComputer(std::u16string_view name)
{
    // A name with a backslash would reach a key further down; like an empty
    // one, it cannot be a registered computer, so nothing is removed.
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos)
        return true;
    try {
        RegKey machines(fen::osdep::kLocalMachine, WString(MachinesKeyPath()), false, false, kNoPrefix);
        machines.DeleteSubkey(WString(name));
        return true;
    } catch (const OSException& failure) {
        const std::uint32_t code = failure.GetOSErrorCode();
        return code == kErrorNotFound || code == kErrorBadPathName || code == kErrorKeyDeleted;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qv::network::registration
