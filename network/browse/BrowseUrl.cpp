/*
 * Prints the item URLs of hosts, processes and variables with the URL printer, and splits a
 * printed variable path into its unquoted segment names. Text passes between the callers' UTF-8
 * and the printer's UTF-16 wide strings through Wide on the way in and Utf8FromUtf16 on the way
 * out.
 */
#include "network/browse/BrowseUrl.h"

#include "fen/Exception.h"
#include "fen/OrvekURL.h"
#include "network/protocol/ProtocolError.h"
#include "network/protocol/TextCoding.h"

namespace qv::network::browse {
namespace {

using fen::OrvekURL;
using protocol::Utf16FromUtf8;
using protocol::Utf8FromUtf16;

fen::WString Wide(std::string_view text)
{
    const std::u16string wide = Utf16FromUtf8(text);
    return fen::WString(wide.data(), wide.size());
}

/// Prints a host-form URL of the given segment names.
std::string Print(std::initializer_list<std::string_view> names)
{
    fen::Vector<OrvekURL::Segment> segments;
    for (std::string_view name : names)
        segments.push_back(OrvekURL::Segment(segments.empty() ? u'\0' : u'\\', Wide(name)));
    // A host-form URL is made first and then given the segments, so the printer prints the names
    // in host form and quotes them where the grammar needs it.
    OrvekURL url(u"\\\\h");
    url.SetSegments(segments);
    return Utf8FromUtf16(url.ToString().View());
}

} // namespace

std::string HostUrl(std::string_view host) { return Print({host}); }

std::string ProcessUrl(std::string_view host, std::string_view process) { return Print({host, process}); }

std::string VariableUrl(std::string_view host, std::string_view process, std::string_view path)
{
    // A printed path prints as itself, so it is appended as it is.
    return ProcessUrl(host, process) + "\\" + std::string(path);
}

std::vector<std::string> PathSegments(std::string_view path)
{
    std::vector<std::string> names;
    try {
        // Parsing the path unquotes each segment, so "a\'x.y'" yields "a" and "x.y".
        const OrvekURL url(Wide(path));
        for (const OrvekURL::Segment& segment : url.GetSegments()) {
            if (segment.IsParent())
                throw protocol::ProtocolError("variable path steps to a parent");
            names.push_back(Utf8FromUtf16(segment.GetName().View()));
        }
    } catch (const fen::exception::Exception&) {
        // A printer exception becomes a ProtocolError that quotes the rejected text.
        throw protocol::ProtocolError("\"" + std::string(path) + "\" is no variable path");
    }
    // A text that parses but yields no segment is refused as well.
    if (names.empty())
        throw protocol::ProtocolError("empty variable path");
    return names;
}

} // namespace qv::network::browse
