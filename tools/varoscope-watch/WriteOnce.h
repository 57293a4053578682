#pragma once
/// \file
/// varoscope-watch --write: one value written to one item, and the answer.

#include "value/VarData.h"

#include <optional>
#include <string>

namespace qv::tools {

/// The value that `text` stands for, for an item whose last value is `last`:
/// a truth value ("1", "0", "true" or "false" in any case) for a logical
/// item; for a bit field, a word in hexadecimal ("0x" and up to 8 digits) or
/// decimal; for any other number, the decimal number the text starts with;
/// the text itself for a text item. Nothing, with the reason in `why`, when
/// the text suits none of these or the item's type cannot be written.
std::optional<value::VarData> ValueForText(const value::VarData& last, const std::string& text, std::string& why);

/// Subscribes `url`, waits for its first value to learn its type, writes
/// `text` and waits for the owning process's answer. Prints what became of
/// the write; 0 when the process took it, 1 otherwise.
int WriteOnce(const std::string& url, const std::string& text, const std::optional<std::string>& user,
              const std::string& password);

} // namespace qv::tools
