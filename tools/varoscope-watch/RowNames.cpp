/*
 * Counts how many rows share each short name in a first pass, then names each row by handle in a
 * second: the full URL when asked for or when that count exceeds one.
 */
#include "RowNames.h"

#include "views/watchlist/WatchList.h"

namespace qv::tools {

std::unordered_map<std::int32_t, std::string> RowNames(const views::WatchList& list, bool fullNames)
{
    std::unordered_map<std::string, int> rowsByShortName;
    for (int row = 0; row < list.RowCount(); ++row)
        ++rowsByShortName[list.CellText(row, views::Column::ShortName)];
    std::unordered_map<std::int32_t, std::string> names;
    for (int row = 0; row < list.RowCount(); ++row) {
        const std::string& shortName = list.CellText(row, views::Column::ShortName);
        const bool full = fullNames || rowsByShortName[shortName] > 1;
        names[list.HandleAt(row)] = list.CellText(row, full ? views::Column::FullName : views::Column::ShortName);
    }
    return names;
}

} // namespace qv::tools
