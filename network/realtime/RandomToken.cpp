/*
 * Makes an eight-digit hexadecimal token from one draw of std::random_device, and falls back to
 * the steady clock's tick count when the device throws.
 */
#include "network/realtime/RandomToken.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

namespace qv::network::realtime {

std::string RandomToken()
{
    std::uint32_t bits = 0;
    try {
        bits = std::random_device{}();
    } catch (...) {
        bits = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    // Nine bytes hold eight digits and the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(bits));
    return text;
}

} // namespace qv::network::realtime
