#include "views/alarms/ProcessKey.h"

#include "fen/OrvekURL.h"
#include "fen/osdep/TextConversion.h"

#include <exception>

namespace qv::views {
namespace {

std::string Narrow(const fen::WString& text)
{
    const fen::String narrow = fen::osdep::ToAnsi(text);
    return std::string(narrow.View());
}

/// The name of segment `index`, or nothing when it is missing or "..".
const fen::WString* NameAt(const fen::OrvekURL& url, std::size_t index)
{
    if (index >= url.GetSegmentCount() || url.GetSegment(index).IsParent())
        return nullptr;
    return &url.GetSegment(index).GetName();
}

} // namespace

std::string ProcessKey(std::string_view url)
{
    try {
        const fen::OrvekURL parsed(fen::osdep::ToWide(fen::String(url)));
        if (parsed.GetKind() == fen::OrvekURL::HostForm) {
            const fen::WString* host = NameAt(parsed, 0);
            const fen::WString* process = NameAt(parsed, 1);
            if (host != nullptr && process != nullptr)
                return "\\\\" + Narrow(*host) + "\\" + Narrow(*process);
        } else if (parsed.GetKind() == fen::OrvekURL::LocalForm) {
            if (const fen::WString* process = NameAt(parsed, 0))
                return "\\\\.\\" + Narrow(*process);
        }
    } catch (const std::exception&) {
        // A syntax error, or text the code page cannot carry: no process.
    }
    return {};
}

} // namespace qv::views
