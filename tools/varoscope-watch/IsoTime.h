#pragma once
/// \file
/// Times in ISO 8601, for output that is kept and processed.

#include "fen/AbsTime.h"

#include <string>

namespace qv::tools {

/// `time` in the local time zone as ISO 8601 with milliseconds and the
/// zone's offset from UTC: "2026-12-08T02:13:26.188+00:00". The nearest
/// millisecond: a time made from whole milliseconds is a binary fraction a
/// little off, which cutting would show a millisecond early. Empty for "no
/// time" and for a time outside the years 0 to 9999.
std::string IsoTimeText(const fen::AbsTime& time);

} // namespace qv::tools
