// The process state message.

#include "network/protocol/ProcessState.h"

#include "fen/Exception.h"
#include "network/protocol/JsonFields.h"
#include "network/protocol/ProtocolError.h"

#include <limits>

namespace qv::network::protocol {

using namespace detail;

namespace {

// The encoder and decoder share these limits: pid up to INT32_MAX, heartbeat from 100 to 60000 ms,
// and instance up to 64 bytes.
constexpr std::int64_t kMaxPid = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLeastHeartbeatMs = 100;
constexpr std::int32_t kMostHeartbeatMs = 60000;
constexpr std::size_t kMostInstanceBytes = 64;

// A value outside the three enumerators falls out of the switch and is written as "failed".
std::string_view StateName(RunState state)
{
    switch (state) {
    case RunState::Running: return "running";
    case RunState::Stopped: return "stopped";
    case RunState::Failed: return "failed";
    }
    return "failed";
}

} // namespace

std::string EncodeProcessState(const ProcessState& state)
{
    Json json = NewMessage();
    json["state"] = StateName(state.state);
    // An absent optional field is left out of the message; a present one outside the decoder's
    // range throws InvalidArgument.
    if (state.pid) {
        if (*state.pid < 1)
            QV_THROW(fen::exception::InvalidArgument());
        json["pid"] = *state.pid;
    }
    if (state.since)
        json["since"] = TimeJson(*state.since);
    if (state.heartbeatMs) {
        if (*state.heartbeatMs < kLeastHeartbeatMs || *state.heartbeatMs > kMostHeartbeatMs)
            QV_THROW(fen::exception::InvalidArgument());
        json["heartbeat"] = *state.heartbeatMs;
    }
    // An empty instance is left out, matching the decoder, which refuses an empty "instance".
    if (!state.instance.empty()) {
        if (state.instance.size() > kMostInstanceBytes)
            QV_THROW(fen::exception::InvalidArgument());
        json["instance"] = state.instance; // Dump refuses text that is not UTF-8
    }
    return Dump(json);
}

ProcessState DecodeProcessState(std::string_view payload)
{
    const Json json = ParseMessage(payload);
    CheckVersion(json);
    ProcessState state;
    const std::string& name = AsString(Required(json, "state"), "state");
    // Names are matched exactly, so "Running" is an unknown state.
    if (name == "running")
        state.state = RunState::Running;
    else if (name == "stopped")
        state.state = RunState::Stopped;
    else if (name == "failed")
        state.state = RunState::Failed;
    else
        throw ProtocolError("unknown process state \"" + name + "\"");
    // pid and heartbeat are range-checked before the narrowing casts, so the casts cannot change
    // the value.
    if (const Json* pid = Member(json, "pid"))
        state.pid = static_cast<std::int32_t>(AsInteger(*pid, 1, kMaxPid, "pid"));
    if (const Json* heartbeat = Member(json, "heartbeat"))
        state.heartbeatMs =
            static_cast<std::int32_t>(AsInteger(*heartbeat, kLeastHeartbeatMs, kMostHeartbeatMs, "heartbeat"));
    // "since" must be an object holding exactly "s" and "f" (see AsTime).
    if (const Json* since = Member(json, "since"))
        state.since = AsTime(*since, "since");
    if (const Json* instance = Member(json, "instance")) {
        state.instance = AsString(*instance, "instance");
        if (state.instance.empty() || state.instance.size() > kMostInstanceBytes)
            throw ProtocolError("\"instance\" must hold 1 to 64 bytes");
    }
    return state;
}

// Only the state is set on a default ProcessState, so the payload reports "failed".
std::string LastWillPayload()
{
    ProcessState failed;
    failed.state = RunState::Failed;
    return EncodeProcessState(failed);
}

} // namespace qv::network::protocol
