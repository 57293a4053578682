/*
 * Checks an item URL by parsing it with the URL class and throwing std::invalid_argument at the
 * first stage it fails: the grammar, a form that names no host, then the process and variable
 * lookups the network code itself uses.
 */
#include "ItemUrlCheck.h"

#include "fen/Exception.h"
#include "fen/OrvekURL.h"
#include "fen/osdep/TextConversion.h"
#include "network/protocol/Topics.h"

#include <optional>
#include <stdexcept>

namespace qv::tools {
namespace {

[[noreturn]] void Refuse(const std::string& url, const char* why)
{
    throw std::invalid_argument("not an item URL: \"" + url + "\" " + why +
                                "; write \\\\host\\process\\variable or \\\\.\\process\\variable");
}

} // namespace

void CheckItemUrl(const std::string& url)
{
    if (url.empty())
        Refuse(url, "is empty");
    std::optional<fen::OrvekURL> parsed;
    try {
        // The narrow text is widened before parsing; any exception the parser throws counts as a
        // grammar failure.
        parsed.emplace(fen::osdep::ToWide(fen::String(url.data(), url.size())));
    } catch (const fen::exception::Exception&) {
        Refuse(url, "does not follow the URL grammar");
    }
    switch (parsed->GetKind()) {
    // Refuse never returns, so these cases need no break.
    case fen::OrvekURL::RelativeForm: Refuse(url, "is relative: it names no host");
    case fen::OrvekURL::RootForm: Refuse(url, "starts at a root: it names no host");
    case fen::OrvekURL::HostForm:
        // A host form with no segments, or whose first segment is a parent step, still names no
        // host.
        if (parsed->GetSegmentCount() == 0 || parsed->GetSegment(0).IsParent())
            Refuse(url, "names no host");
        break;
    default: break;
    }
    // The library finds the variable with these very functions.
    try {
        network::protocol::ProcessName(*parsed);
    } catch (const fen::exception::Exception&) {
        Refuse(url, "names no process");
    }
    try {
        network::protocol::VariablePath(*parsed);
    } catch (const fen::exception::Exception&) {
        Refuse(url, "names no variable inside its process");
    }
}

} // namespace qv::tools
