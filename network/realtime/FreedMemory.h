#pragma once
/// \file
/// Gives back to the system the memory a large message took while it was
/// decoded. Decoding builds a document many times the message's size out of
/// small blocks; once it is freed, the allocator keeps those blocks for
/// reuse, scattered between the ones still in use, and the monitor would
/// hold that memory for the rest of its life.

#include <cstddef>

namespace qv::network::realtime {

/// Messages from this size up are large.
inline constexpr std::size_t kLargeMessageBytes = 64 * 1024;

/// Returns the allocator's free memory to the system, at most once a second
/// (it walks the whole heap): call it after large messages, with no lock held.
void ReturnFreedMemory() noexcept;

} // namespace qv::network::realtime
