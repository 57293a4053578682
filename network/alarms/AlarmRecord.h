#pragma once
/// \file
/// What an alarm list shows: the alarms of the followed processes, and a
/// line for each followed process whose alarms cannot be read (its data
/// server cannot be reached, refuses the login, or the process is not
/// running), so that no alarms never stands for "cannot tell".

#include "fen/AbsTime.h"
#include "network/realtime/LinkStatus.h"

#include <cstdint>
#include <string>

namespace qv::network::alarms {

struct AlarmRecord {
    /// The followed process key ("\\host\process") the alarm was read for.
    std::string processKey;
    std::string host;    ///< UTF-8, as in the key
    std::string process; ///< UTF-8, as in the key
    std::string id;      ///< the alarm's id within its process
    bool raised = true;
    bool acknowledged = false;
    std::string text;
    /// 0 to 1000; larger is more severe.
    std::uint16_t severity = 0;
    /// When the alarm last changed; the earliest time means none was given.
    fen::AbsTime time = fen::AbsTime::Earliest();
    /// Who acknowledged it; empty when nobody did or it is not known.
    std::string user;
    /// The connection to its data server was lost: this is the last state
    /// known, until the server is reached again.
    bool stale = false;
    /// An acknowledgement sent from here has not been answered yet.
    bool acknowledging = false;
    /// Why the alarm's last message could not be read (the rest of the
    /// record is then the last state read, or the defaults), or why an
    /// acknowledgement failed; empty when all is well.
    std::string problem;
};

/// A followed process whose alarms cannot be read as they stand.
struct SourceRecord {
    std::string processKey;
    std::string host;
    std::string process;
    realtime::HostStatus hostStatus = realtime::HostStatus::NotConnected;
    /// Unknown unless the process's run state is followed.
    realtime::ProcessStatus processStatus = realtime::ProcessStatus::Unknown;
    /// A text for the operator: what is wrong, or "" when all is well.
    std::string problem;
};

} // namespace qv::network::alarms
