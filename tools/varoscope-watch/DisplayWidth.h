#pragma once
/// \file
/// The width of text on a terminal, for aligning columns.

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::tools {

/// The columns `text` takes on a terminal: in a locale whose characters it
/// holds, as wcswidth counts them (East Asian wide characters take 2);
/// otherwise, or when it holds characters without a width, one per UTF-8
/// character.
std::size_t DisplayWidth(std::string_view text);

/// `text` followed by blanks up to `width` display columns.
std::string PadToWidth(std::string_view text, std::size_t width);

} // namespace qv::tools
