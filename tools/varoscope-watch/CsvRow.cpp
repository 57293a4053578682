/*
 * Turns one change into a CSV line: the url, name and value pass through ShownText, then every
 * text field through CsvField, which quotes only when needed; the quality word and error code are
 * plain hexadecimal and digits and go in unquoted.
 */
#include "CsvRow.h"

namespace qv::tools {

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // Each quote is doubled inside the quotes: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRow::Header() const
{
    return "url,name,value,time,quality,quality word,error code,access\n";
}

std::string CsvRow::Line(const ChangeRow& row)
{
    // An unknown word or code is an empty field.
    const std::string word = row.word ? QualityWordText(row.word->quality) : std::string();
    const std::string code = row.word ? std::to_string(row.word->errorCode) : std::string();
    return CsvField(ShownText(row.url)) + "," + CsvField(ShownText(row.name)) + "," + CsvField(ShownText(row.value)) +
           "," + CsvField(row.time) + "," + CsvField(ConditionText(row)) + "," + word + "," + code + "," +
           CsvField(row.access) + "\n";
}

} // namespace qv::tools
