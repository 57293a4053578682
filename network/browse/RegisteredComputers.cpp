/*
 * Reads the registered computer names, converting each from UTF-16 to UTF-8, and builds the
 * neighbourhood host list from them, dropping repeats by ASCII case folding and ending with a
 * local host entry.
 */
#include "network/browse/RegisteredComputers.h"

#include "network/protocol/TextCoding.h"
#include "network/registration/MachineRegistry.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cctype>

namespace qv::network::browse {
namespace {

std::string Lower(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::vector<std::string> RegisteredComputers()
{
    std::vector<std::string> names;
    // An exception partway through the loop keeps the names converted before it.
    try {
        for (const std::u16string& name : registration::RegisteredComputers())
            names.push_back(protocol::Utf8FromUtf16(name));
    } catch (const std::exception&) {
        // A store that cannot be read: nobody is registered.
    }
    return names;
}

std::vector<std::string> NeighbourhoodHosts(const std::vector<std::string>& registered)
{
    std::vector<std::string> hosts;
    std::vector<std::string> seen;
    auto add = [&](const std::string& name) {
        // Host names are ASCII; folding ASCII letters is enough to find repeats.
        std::string folded = Lower(name);
        // Repeats are found by the folded form, but the given spelling is kept: "Plant1" then
        // "PLANT1" yields only "Plant1".
        if (name.empty() || std::find(seen.begin(), seen.end(), folded) != seen.end())
            return;
        seen.push_back(std::move(folded));
        hosts.push_back(name);
    };
    for (const std::string& name : registered)
        add(name);
    // String table entry 502, or "localhost" when the table lacks it; a registered name that folds
    // to the same text keeps this one out.
    add(std::string(resources::FindString(502).value_or("localhost")));
    return hosts;
}

} // namespace qv::network::browse
