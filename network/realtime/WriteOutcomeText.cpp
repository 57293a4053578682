/*
 * Maps each write status to a fixed lower-case phrase. Only Failed carries the process's own text,
 * passed through ShownPeerText with a limit of 200. A status not listed yields its number.
 */
#include "network/realtime/WriteOutcomeText.h"

#include "network/protocol/PeerText.h"

namespace qv::network::realtime {

std::string WriteOutcomeText(const WriteOutcome& outcome)
{
    switch (outcome.status) {
    case WriteStatus::Written: return "written";
    case WriteStatus::Failed: {
        std::string text = protocol::ShownPeerText(outcome.text, 200);
        // When nothing is left of the process's text, the plain word stands in.
        return text.empty() ? "failed" : text;
    }
    case WriteStatus::NotWritable: return "not writable";
    case WriteStatus::UserMayNotWrite: return "access denied";
    case WriteStatus::NoSuchVariable: return "no such variable";
    case WriteStatus::ValueUnsuitable: return "conversion failed";
    case WriteStatus::RequestUnreadable: return "request not understood";
    case WriteStatus::NoAnswer: return "no answer";
    case WriteStatus::NotConnected: return "not connected";
    case WriteStatus::ProcessNotRunning: return "process not running";
    case WriteStatus::InvalidURL: return "invalid URL";
    case WriteStatus::NotSent: return "could not be sent";
    // Example: an unlisted status 42 reads "failed (status 42)".
    default: return "failed (status " + std::to_string(outcome.status) + ")";
    }
}

} // namespace qv::network::realtime
