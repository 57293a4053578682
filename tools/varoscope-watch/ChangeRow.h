#pragma once
/// \file
/// One printed line of the watcher: what a change left in an item's row,
/// and the formats that print it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::tools {

/// The quality word and error code a change came with.
struct ChangeQuality {
    std::uint64_t quality = 0;
    /// Negative for an error.
    std::int32_t errorCode = 0;
};

/// The texts of an item's row after one of its changes.
struct ChangeRow {
    std::string url;
    /// The name the table shows (see RowNames.h); the short name for the
    /// machine formats.
    std::string name;
    std::string value;
    /// As the output shows times: the locale's format or ISO 8601.
    std::string time;
    /// As the watch list shows it: the condition names, then
    /// "; error code: N" for an error.
    std::string quality;
    /// What the change said, when known.
    std::optional<ChangeQuality> word;
    std::string access;
};

/// The condition names alone ("good", "stale;sensor failure"), for formats
/// that give the error code a field of its own; the listed text when the
/// word is not known.
std::string ConditionText(const ChangeRow& row);

/// "0x" and the 16 upper-case hexadecimal digits of the quality word, as the
/// protocol's value messages write it.
std::string QualityWordText(std::uint64_t quality);

/// `text` as a line may show it: each control character (C0, C1, DEL) as a
/// blank, nothing cut. Names and values come from files and the network, and
/// an escape sequence or a line break in them must neither steer the
/// terminal nor split a line or a column.
std::string ShownText(std::string_view text);

/// One output format.
class RowFormat {
public:
    virtual ~RowFormat() = default;
    /// What comes before the first line; empty for nothing.
    virtual std::string Header() const { return {}; }
    /// The line of one change, with its line break.
    virtual std::string Line(const ChangeRow& row) = 0;
};

} // namespace qv::tools
