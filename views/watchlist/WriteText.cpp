#include "views/watchlist/WriteText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace qv::views {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// The value of a decimal number in [begin, end) that from_chars found too
/// large or too small for a double: an infinity or 0, by the power of ten of
/// its first nonzero digit.
double OutOfRangeValue(const char* begin, const char* end)
{
    long long integerDigits = 0;
    long long digitIndex = 0;
    long long firstNonzero = -1;
    bool afterPoint = false;
    const char* p = begin;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (firstNonzero < 0 && *p != '0')
            firstNonzero = digitIndex;
        ++digitIndex;
        if (!afterPoint)
            ++integerDigits;
    }
    long long exponent = 0;
    if (p != end) {
        const char* digits = p + 1;
        const bool negative = digits != end && *digits == '-';
        if (digits != end && (*digits == '+' || *digits == '-'))
            ++digits;
        // An exponent beyond long long is simply very large.
        if (std::from_chars(digits, end, exponent).ec == std::errc::result_out_of_range)
            exponent = 1'000'000;
        // Far beyond any double either way, and safe to add to below.
        exponent = std::min(exponent, 1'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    const long long leadingPower = integerDigits - firstNonzero - 1;
    return leadingPower + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

double DecimalValueOf(const std::string& text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a minus of its own; a second sign ends the number.
    if (p == end || *p == '+' || *p == '-')
        return 0.0;
    double value = 0.0;
    const auto [last, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = OutOfRangeValue(p, last);
    return negative ? -value : value;
}

bool IsNumericText(const std::string& text)
{
    const double value = DecimalValueOf(text);
    return value != 0.0 || std::isnan(value) || text == "0";
}

} // namespace qv::views
