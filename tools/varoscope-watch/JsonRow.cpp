/*
 * Builds each change as an ordered JSON object, so members keep the order they are set in, and
 * dumps it as one line.
 */
#include "JsonRow.h"

#include <nlohmann/json.hpp>

namespace qv::tools {

std::string JsonRow::Line(const ChangeRow& row)
{
    nlohmann::ordered_json line;
    line["url"] = row.url;
    line["name"] = row.name;
    line["value"] = row.value;
    line["time"] = row.time;
    line["quality"] = ConditionText(row);
    line["qualityWord"] = row.word ? nlohmann::ordered_json(QualityWordText(row.word->quality)) : nullptr;
    line["errorCode"] = row.word ? nlohmann::ordered_json(row.word->errorCode) : nullptr;
    line["access"] = row.access;
    // An indent of -1 keeps the object on one line; false leaves non-ASCII characters unescaped.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace qv::tools
