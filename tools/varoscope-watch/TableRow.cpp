#include "TableRow.h"

#include "DisplayWidth.h"

#include <algorithm>

namespace qv::tools {

std::string TableRow::Line(const ChangeRow& row)
{
    valueWidth_ = std::max(valueWidth_, DisplayWidth(row.value));
    timeWidth_ = std::max(timeWidth_, DisplayWidth(row.time));
    return PadToWidth(row.name, nameWidth_) + "  " + PadToWidth(row.value, valueWidth_) + "  " +
           PadToWidth(row.time, timeWidth_) + "  " + row.quality + "\n";
}

} // namespace qv::tools
