#pragma once
/// \file
/// Reads one message's JSON in a single pass, in time proportional to its
/// size, refusing before it grows: text over the size limit, nesting deeper
/// than the depth limit, more values than the element limit, and a member
/// name given twice in one object.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace qv::network::protocol::detail {

/// The largest message, in bytes, that is read at all.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024 * 1024;
/// Deeper than any message needs: a value nested to its limit takes three
/// JSON levels per value level.
inline constexpr int kMaxJsonDepth = 256;
/// The most JSON values (objects, arrays, strings, numbers...) one message holds.
inline constexpr std::size_t kMaxJsonValues = 2'000'000;

/// The JSON value of `payload`; a payload over a limit, or one that is not
/// strict JSON, throws ProtocolError.
nlohmann::json ReadJson(std::string_view payload);

} // namespace qv::network::protocol::detail
