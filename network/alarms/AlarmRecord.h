#pragma once
/// \file
/// What an alarm list shows: the alarms of the followed processes, and a
/// line for each followed process whose alarms cannot be read (its data
/// server cannot be reached, refuses the login, or the process is not
/// running), so that no alarms never stands for "cannot tell".

#include "network/protocol/AlarmMessage.h"
#include "network/realtime/LinkStatus.h"

#include <string>

namespace qv::network::alarms {

/// An alarm as its process last published it (the state, with its text
/// and user made fit to show), and where it stands here.
struct AlarmRecord : protocol::AlarmMessage {
    /// The followed process key ("\\host\process") the alarm was read for.
    std::string processKey;
    std::string host;    ///< UTF-8, as in the key
    std::string process; ///< UTF-8, as in the key
    std::string id;      ///< the alarm's id within its process, as sent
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
