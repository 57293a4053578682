#include "views/alarms/ProcessKey.h"

#include "fen/OrvekURL.h"
#include "fen/osdep/TextConversion.h"
#include "network/protocol/TextCoding.h"

#include <exception>

namespace qv::views {
namespace {

/// Keys are UTF-8, as the network names processes, whatever the locale.
std::string Utf8(const fen::WString& text)
{
    return network::protocol::Utf8FromUtf16(std::u16string_view(text.c_str(), text.length()));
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
                return "\\\\" + Utf8(*host) + "\\" + Utf8(*process);
        } else if (parsed.GetKind() == fen::OrvekURL::LocalForm) {
            if (const fen::WString* process = NameAt(parsed, 0))
                return "\\\\.\\" + Utf8(*process);
        }
    } catch (const std::exception&) {
        // A syntax error, or text the code page cannot carry: no process.
    }
    return {};
}

} // namespace qv::views
