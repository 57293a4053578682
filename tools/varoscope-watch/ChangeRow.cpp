#include "ChangeRow.h"

#include "views/watchlist/CellText.h"

#include <cinttypes>
#include <cstdio>

namespace qv::tools {

std::string ConditionText(const ChangeRow& row)
{
    if (!row.word)
        return row.quality;
    return views::QualityCellText(row.word->quality, 0); // 0: without the error code
}

std::string QualityWordText(std::uint64_t quality)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIX64, quality);
    return text;
}

} // namespace qv::tools
