/*
 * Computes the strings shown in the watch list's cells from one item's data, with no state kept
 * between calls. FormatValueText chooses by type code: logicals, numbers other than bit fields,
 * and raw bytes are formatted here, and every other type goes through the value model's conversion
 * to 8-bit text on a copy. Fixed texts come from the string table through StringText, and library
 * strings become std::string through ToStd.
 */
#include "views/watchlist/CellText.h"

#include "document/ItemDataPacket.h"
#include "fen/Exception.h"
#include "fen/osdep/TextConversion.h"
#include "fen/osdep/TimeText.h"
#include "resources/StringTable.h"
#include "value/QualityText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv::views {
namespace {

constexpr std::uint32_t kInvalidTimestamp = 61294;
// Indexed by the Column constants, so the order of these ids must follow the column order.
constexpr std::array<std::uint32_t, kColumnCount> kHeaderIds = {61318, 61317, 61315, 61316, 61450, 61319};

// Beyond 17 significant digits a double has nothing more to show.
constexpr std::uint32_t kMaxDigits = 17;

// An id missing from the table gives an empty text rather than an error.
std::string_view StringText(std::uint32_t id) { return resources::FindString(id).value_or(std::string_view()); }

std::string ToStd(const fen::String& text) { return std::string(text.c_str(), text.length()); }

/// "%.*G" of `number`, but with a full stop whatever the locale.
std::string NumberText(double number, std::uint32_t digits)
{
    // Even with 17 digits, a sign, a point and an exponent, the text fits well within 64
    // characters.
    char buffer[64];
    // Digits are capped at 17, so 20 acts as 17. For example, 3.14159 with 3 digits gives "3.14",
    // and 1e20 with 3 digits gives "1e+20", which becomes "1E+20".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general,
                                      static_cast<int>(std::min(digits, kMaxDigits)));
    std::string text(buffer, result.ptr);
    // to_chars writes "e", "inf" and "nan" where "%G" writes capitals.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string RawBytesText(const value::VarData& value, bool hex)
{
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
    // A value that cannot give its bytes, or gives a null pointer, shows as an empty cell.
    if (!value.GetRaw(data, count) || data == nullptr)
        return std::string();
    if (!hex)
        return std::string(reinterpret_cast<const char*>(data), count);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Widened before doubling so that the product cannot overflow 32 bits.
    text.reserve(std::size_t{count} * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The high nibble comes first, so the byte 0x3C gives "3C". A count of 0 gives an empty
        // string.
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0xF]);
    }
    return text;
}

} // namespace

std::string_view ColumnHeader(int column)
{
    if (column < 0 || column >= kColumnCount)
        return {};
    return StringText(kHeaderIds[static_cast<std::size_t>(column)]);
}

std::size_t ShortNameStart(std::string_view url) noexcept
{
    // For "\\host\a\b" the offset points at "b". A URL ending in a backslash gives its own length,
    // which makes the short name empty.
    const std::size_t slash = url.rfind('\\');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string ShortName(std::string_view url) { return std::string(url.substr(ShortNameStart(url))); }

std::string FormatValueText(const value::VarData& value, std::uint32_t decimalDigits, bool hexForRawData)
{
    using value::TypeCode::AnsiString;
    switch (value.Code()) {
    case value::TypeCode::Logical: return value.ToBool() ? "True" : "False";
    case value::TypeCode::Numeric:
        if (value.Kind() != value::NumericKind::BitField)
            return NumberText(value.ToDouble(), decimalDigits);
        // Bit fields fall through to the text conversion below.
        break;
    case value::TypeCode::RawBytes: return RawBytesText(value, hexForRawData);
    default: break;
    }
    // Converted on a copy: the caller's value stays as it was received.
    value::VarData text(value);
    // The conversion is skipped when the copy already holds 8-bit text.
    if (text.Code() != AnsiString)
        text.ConvertTo(AnsiString);
    return ToStd(text.GetString());
}

std::string TimeCellText(const fen::AbsTime& time)
{
    try {
        return ToStd(fen::osdep::ToAnsi(fen::osdep::AbsTimeToString(
            time, nullptr, nullptr, 0, fen::osdep::kShowLocalTime, false, nullptr, fen::osdep::kLocaleSeparator)));
    } catch (const fen::exception::Exception&) {
        // Any library exception from formatting shows the string-table text for an invalid time.
        return std::string(StringText(kInvalidTimestamp));
    }
}

std::string QualityCellText(std::uint64_t quality, std::int32_t errorCode)
{
    // The 64-bit quality is split into its low and high 32-bit halves. An error code of -5 appends
    // "; error code: -5", while zero or a positive code appends nothing.
    std::string text = ToStd(value::QualityText(static_cast<std::uint32_t>(quality),
                                                static_cast<std::uint32_t>(quality >> 32), ";"));
    if (errorCode < 0)
        text += "; error code: " + std::to_string(errorCode);
    return text;
}

std::string_view AccessText(std::uint16_t access)
{
    const bool read = (access & document::AccessBits::Read) != 0;
    const bool write = (access & document::AccessBits::Write) != 0;
    // Tested in order: both bits set, read only, write only, then neither.
    if (read && write)
        return StringText(61635);
    if (read)
        return StringText(61637);
    if (write)
        return StringText(61636);
    return StringText(61630);
}

} // namespace qv::views
