#pragma once
/// \file
/// Comma-separated values: a header line, then one line per change with the
/// fields url, name, value, time, quality, quality word, error code, access.
/// Fields are quoted as RFC 4180 says (in double quotes, a quote doubled)
/// when they hold a comma, a quote or a line break, and lines end in "\n"
/// as the system's line tools expect; CSV readers take either line end.
/// The url, name and value are shown as ShownText shows them, so a line
/// read on a terminal cannot steer it.

#include "ChangeRow.h"

#include <string_view>

namespace qv::tools {

/// `text` as one CSV field.
std::string CsvField(std::string_view text);

class CsvRow final : public RowFormat {
public:
    std::string Header() const override;
    std::string Line(const ChangeRow& row) override;
};

} // namespace qv::tools
