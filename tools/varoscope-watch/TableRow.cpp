/*
 * Pads name, value and time to their column widths and ends the line with the unpadded quality;
 * value and time widths grow to the widest yet seen.
 */
#include "TableRow.h"

#include "DisplayWidth.h"

#include <algorithm>

namespace qv::tools {

std::string TableRow::Line(const ChangeRow& row)
{
    const std::string value = ShownText(row.value);
    valueWidth_ = std::max(valueWidth_, DisplayWidth(value));
    timeWidth_ = std::max(timeWidth_, DisplayWidth(row.time));
    return PadToWidth(ShownText(row.name), nameWidth_) + "  " + PadToWidth(value, valueWidth_) + "  " +
           PadToWidth(row.time, timeWidth_) + "  " + row.quality + "\n";
}

} // namespace qv::tools
