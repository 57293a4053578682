#pragma once
/// \file
/// JSON Lines: one object per change, on one line, with the members url,
/// name, value, time, quality, qualityWord ("0x" and 16 hexadecimal digits,
/// as in the protocol's value messages), errorCode (a number) and access.
/// An unknown word or code is null. Bytes that are not UTF-8 (raw data
/// shown as bytes) become U+FFFD, so every line parses.

#include "ChangeRow.h"

namespace qv::tools {

class JsonRow final : public RowFormat {
public:
    std::string Line(const ChangeRow& row) override;
};

} // namespace qv::tools
