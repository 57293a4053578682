// Fuzz target for the parser of registry store files. The parser may only
// refuse with WinError 1009 (a corrupt store); a tree it accepts must format
// to a text that parses to the same tree and formats to the same text.

#include "FuzzFailure.h"
#include "fen/osdep/OSException.h"
#include "fen/osdep/RegistryFormat.h"
#include "fen/osdep/RegistryTree.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

using qv::fen::osdep::WinError;
using namespace qv::fen::osdep::registry;

constexpr char kFileName[] = "fuzz.reg";
constexpr char kRootName[] = "HKEY_CURRENT_USER";

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Registry store", what);
}

/// Names, values and subkeys, in order, all the way down.
bool SameTree(const StoredKey& a, const StoredKey& b)
{
    if (a.Name() != b.Name() || a.Values().size() != b.Values().size() || a.Subkeys().size() != b.Subkeys().size())
        return false;
    for (std::size_t i = 0; i < a.Values().size(); ++i) {
        if (a.Values()[i].name != b.Values()[i].name || !(a.Values()[i].value == b.Values()[i].value))
            return false;
    }
    for (std::size_t i = 0; i < a.Subkeys().size(); ++i) {
        if (!SameTree(a.Subkeys()[i], b.Subkeys()[i]))
            return false;
    }
    return true;
}

void CheckRoundTrip(const StoredKey& root)
{
    const std::string text = FormatStore(root, kRootName);
    try {
        const StoredKey again = ParseStore(text, kFileName);
        if (!SameTree(root, again))
            Fail("formatted text parses to another tree");
        if (FormatStore(again, kRootName) != text)
            Fail("formatting is not stable");
    } catch (const WinError& e) {
        Fail(e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Guard<>("Registry store", [&] {
        try {
            CheckRoundTrip(ParseStore({reinterpret_cast<const char*>(data), size}, kFileName));
        } catch (const WinError& e) {
            if (e.GetOSErrorCode() != kErrorCorruptStore) // the one refusal the parser documents
                Fail(e.what());
        }
    });
    return 0;
}
