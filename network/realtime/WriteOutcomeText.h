#pragma once
/// \file
/// The words that tell an operator what became of a write, shared by the
/// window and the terminal watcher.

#include "network/realtime/OrvekRealTime.h"

#include <string>

namespace qv::network::realtime {

/// A short lower-case text of `outcome`: "written", "not writable", "no
/// answer", ... For WriteStatus::Failed it is the process's own text, or
/// "failed" when that is empty; an unknown status reads "failed (status N)".
/// The process's text comes off the network: its control characters
/// (which could move a terminal's cursor or start a new line) become spaces,
/// and it is cut to 200 bytes.
std::string WriteOutcomeText(const WriteOutcome& outcome);

} // namespace qv::network::realtime
