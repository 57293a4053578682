#pragma once
/// \file
/// How a publisher tells whether another instance of its process runs on
/// the same data server.
///
/// Each run of a publisher puts a token of its own in its state. At start,
/// before it publishes anything, it reads the retained state of its process:
/// a "running" state that promises a heartbeat is taken for a live instance
/// when that instance's next beat comes within two beats and half a second.
/// A running state without a heartbeat cannot be checked, and is taken for a
/// leftover. Two instances that pass this check together (or one that comes
/// back to its data server while another started) find each other later by
/// the running states they send; the one that started later gives way.

#include "fen/AbsTime.h"
#include "network/protocol/ProcessState.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qv::network::publisher {

/// A token for one run of a publisher: 16 random hexadecimal digits.
std::string NewInstanceToken();

/// How long to listen for a beat of the instance whose state the broker
/// retains (`retained`), or nothing when that state does not say that
/// another instance runs and beats.
std::optional<std::chrono::milliseconds> BeatWait(const std::optional<protocol::ProcessState>& retained,
                                                  std::string_view ownInstance);

/// Whether a state message that came live, not retained, is the beat of
/// another running instance.
bool IsOtherInstanceBeat(const protocol::ProcessState& state, std::string_view ownInstance);

/// Whether the instance whose running state is `other` started before this
/// one, which started at `since` with the token `ownInstance`, so that this
/// one gives way. Equal start times go by the tokens: the greater gives way.
/// A state without a start time cannot be shown to be later, and is taken
/// for the earlier.
bool StartedBefore(const protocol::ProcessState& other, const fen::AbsTime& since, std::string_view ownInstance);

/// Says that another instance runs, with its process id and token when its
/// state tells them.
std::string OtherInstanceText(std::string_view process, const protocol::ProcessState& other);

} // namespace qv::network::publisher
