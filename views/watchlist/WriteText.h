#pragma once
/// \file
/// How a text typed for a write becomes a number.

#include <string>

namespace qv::views {

/// The text read as a decimal number: optional leading blanks and sign,
/// then the longest prefix that forms a decimal floating-point number,
/// "inf", "infinity" or "nan" (any case); 0 when no number starts the text.
/// Hexadecimal is not read ("0x10" gives 0). The full stop is the decimal
/// separator whatever the locale. Too large a number gives an infinity.
double DecimalValueOf(const std::string& text);

/// Whether the text counts as a number for a numeric item: its value is
/// nonzero or not a number, or the text is exactly "0". So "12abc" counts
/// (as 12) and "0.0" does not.
bool IsNumericText(const std::string& text);

} // namespace qv::views
