/*
 * Helpers for the start check that keeps two runs of one process from publishing on the same data
 * server. A run first makes its token, then BeatWait reads the broker's retained state to decide
 * how long to listen, and IsOtherInstanceBeat sorts the live states that arrive. StartedBefore
 * later decides which of two running instances gives way, and OtherInstanceText words the
 * conflict. The functions share no state.
 */
#include "network/publisher/InstanceCheck.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace qv::network::publisher {

std::string NewInstanceToken()
{
    std::array<std::uint32_t, 2> bits{};
    try {
        std::random_device device;
        bits = {device(), device()};
    } catch (...) {
        // Without a random device the clock and the process id still make
        // two runs on one machine differ.
        bits = {static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()),
                static_cast<std::uint32_t>(::getpid())};
    }
    char text[17];
    // Zero-padded to eight digits each, so the token is always 16 characters and fits text[17]
    // with its NUL; bits {0x1a, 0xff} give "0000001a000000ff".
    std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(bits[0]), static_cast<unsigned>(bits[1]));
    return text;
}

// With a heartbeat of 1000 ms the wait is 2 × 1000 + 500 = 2500 ms.
std::optional<std::chrono::milliseconds> BeatWait(const std::optional<protocol::ProcessState>& retained,
                                                  std::string_view ownInstance)
{
    if (!retained || retained->state != protocol::RunState::Running || !retained->heartbeatMs)
        return std::nullopt;
    // An empty token never matches, so a tokenless retained state still counts as another
    // instance.
    if (!retained->instance.empty() && retained->instance == ownInstance)
        return std::nullopt;
    // The rule monitors apply: a state is overdue after two beats and half a second.
    return 2 * std::chrono::milliseconds(*retained->heartbeatMs) + std::chrono::milliseconds(500);
}

bool IsOtherInstanceBeat(const protocol::ProcessState& state, std::string_view ownInstance)
{
    return state.state == protocol::RunState::Running && (state.instance.empty() || state.instance != ownInstance);
}

bool StartedBefore(const protocol::ProcessState& other, const fen::AbsTime& since, std::string_view ownInstance)
{
    if (!other.since)
        return true;
    if (*other.since != since)
        return *other.since < since;
    // On equal times the lexically smaller token is earlier: other "0a…" against own "1b…" gives
    // true.
    return other.instance < ownInstance;
}

std::string OtherInstanceText(std::string_view process, const protocol::ProcessState& other)
{
    std::string text =
        "another instance of the process \"" + std::string(process) + "\" is running on this data server";
    // Pid 4711 and token "abc" append " (process id 4711, instance abc)"; with neither, no
    // parentheses.
    if (other.pid || !other.instance.empty()) {
        text += " (";
        if (other.pid)
            text += "process id " + std::to_string(*other.pid) + (other.instance.empty() ? "" : ", ");
        if (!other.instance.empty())
            text += "instance " + other.instance;
        text += ")";
    }
    return text;
}

} // namespace qv::network::publisher
