/*
 * Makes network text fit to show: control bytes become spaces, and the text is cut on a UTF-8
 * boundary with an ellipsis added.
 */
#include "network/protocol/PeerText.h"

#include <algorithm>

namespace qv::network::protocol {

std::string ShownPeerText(std::string_view text, std::size_t longest)
{
    std::string result;
    result.reserve(std::min(text.size(), longest + 3));
    // Collecting stops one byte past `longest`, which is enough to tell that the text was cut.
    for (std::size_t at = 0; at < text.size() && result.size() <= longest; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        // A C1 control is two bytes in UTF-8; both are consumed for one space.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F in UTF-8
            result += ' ';
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            result += ' ';
        } else {
            result += static_cast<char>(byte);
        }
    }
    if (result.find_first_not_of(' ') == std::string::npos)
        return {};
    if (result.size() <= longest)
        return result;
    std::size_t end = longest;
    // Steps back over continuation bytes (10xxxxxx) so that the cut lands at the start of a
    // sequence.
    while (end > 0 && (static_cast<unsigned char>(result[end]) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 sequence
    result.resize(end);
    return result + "\u2026";
}

} // namespace qv::network::protocol
