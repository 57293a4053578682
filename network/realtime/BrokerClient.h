#pragma once
/// \file
/// What every broker connection of the monitor's libraries shares in its
/// use of libmosquitto.

#include <mosquitto.h>

#include <chrono>
#include <string>
#include <string_view>

namespace qv::network::realtime {

/// Pauses between connection attempts grow from the first to the last.
inline constexpr auto kMinReconnectPause = std::chrono::milliseconds(100);
inline constexpr auto kMaxReconnectPause = std::chrono::seconds(2);
inline constexpr int kKeepAliveSeconds = 10;
/// How long one turn of a connection's network loop may wait; bounds how
/// late its thread notices that it should stop.
inline constexpr int kLoopTimeoutMs = 100;
inline constexpr auto kLoopTimeout = std::chrono::milliseconds(kLoopTimeoutMs);
/// A broker that has not answered a connection attempt by then counts as a
/// host that cannot be reached, and the attempt starts again.
inline constexpr auto kConnectTimeout = std::chrono::seconds(10);

/// A client for one broker connection: MQTT 3.1.1, each message sent at
/// once (no Nagle delay), callbacks on the thread that runs its loop, and
/// `context` handed to them. Null when it cannot be made.
mosquitto* NewBrokerClient(const std::string& clientId, void* context);

/// The payload of `message`; empty when it has none.
inline std::string_view PayloadOf(const mosquitto_message& message)
{
    return message.payload == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(message.payload),
                                  static_cast<std::size_t>(message.payloadlen));
}

} // namespace qv::network::realtime
