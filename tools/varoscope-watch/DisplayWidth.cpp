/*
 * Measures terminal width by converting the text to wide characters in the current locale and
 * asking wcswidth, falling back to a count of UTF-8 lead bytes when either step fails; PadToWidth
 * builds on it to align the table's columns.
 */
#include "DisplayWidth.h"

#include <cstdlib>
#include <cwchar>
#include <vector>

namespace qv::tools {
namespace {

std::size_t Utf8Characters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    return count;
}

} // namespace

std::size_t DisplayWidth(std::string_view text)
{
    const std::string terminated(text);
    // With a null target mbstowcs only counts the wide characters; -1 means a byte sequence the
    // locale cannot read.
    const std::size_t length = std::mbstowcs(nullptr, terminated.c_str(), 0);
    if (length == static_cast<std::size_t>(-1))
        return Utf8Characters(text);
    // One more element than counted, so the converted text keeps its terminating null.
    std::vector<wchar_t> wide(length + 1);
    std::mbstowcs(wide.data(), terminated.c_str(), wide.size());
    const int width = ::wcswidth(wide.data(), length);
    return width < 0 ? Utf8Characters(text) : static_cast<std::size_t>(width);
}

std::string PadToWidth(std::string_view text, std::size_t width)
{
    std::string padded(text);
    const std::size_t used = DisplayWidth(text);
    if (used < width)
        padded.append(width - used, ' ');
    return padded;
}

} // namespace qv::tools
