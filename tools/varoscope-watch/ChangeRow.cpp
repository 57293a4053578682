#include "ChangeRow.h"

#include "network/protocol/PeerText.h"
#include "views/watchlist/CellText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace qv::tools {

std::string ConditionText(const ChangeRow& row)
{
    if (!row.word)
        return row.quality;
    return views::QualityCellText(row.word->quality, 0); // 0: without the error code
}

std::string ShownText(std::string_view text)
{
    std::string shown = network::protocol::ShownPeerText(text, text.size());
    // ShownPeerText gives nothing for blanks alone; a value of blanks is
    // still a value, one blank per character.
    if (shown.empty()) {
        const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
        });
        shown.assign(static_cast<std::size_t>(characters), ' ');
    }
    return shown;
}

std::string QualityWordText(std::uint64_t quality)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, quality);
    return text;
}

} // namespace qv::tools
