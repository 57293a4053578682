#pragma once
/// \file
/// The alarms of a set of followed processes, live, without widgets. Each
/// process is named by its key ("\\host\process", host and process as in
/// item URLs, matched without regard to case); the board reads the alarms
/// each process retains on its host's data server, keeps them up to date
/// (an empty retained message removes one), and sends acknowledgements as
/// the logged-in user.
///
/// Connections: one per host with followed processes, on its own thread,
/// logged in with the board's user name and password; a host no longer
/// followed is let go. No call waits for the network, and destroying the
/// board waits only for the threads to notice (a tenth of a second).
///
/// Faults: an unreachable host, a refused login or a process that is not
/// running shows as a SourceRecord; an alarm message that cannot be read
/// keeps the alarm listed with the reason; a lost connection marks the
/// host's alarms stale until the server is reached again, and then the
/// retained state replaces them (alarms removed meanwhile go).
///
/// Threads and changes: as the browse model. Every member may be called
/// from any thread. `onChange` may run on any thread, including the
/// caller's own, never with the board's lock held; it must not block. After
/// one call the next comes only once the owner has called
/// AcknowledgeChanges(), which it does before it reads the new state.

#include "network/alarms/AlarmRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::network::alarms {

struct AlarmBoardOptions {
    /// The data servers' port; 0 reads it from the registry store.
    std::uint16_t port = 0;
    /// An acknowledgement the process has not answered by then is reported
    /// as refused or unanswered.
    std::chrono::milliseconds acknowledgeTimeout{5000};
};

/// How one process is followed.
struct FollowedProcess {
    std::string processKey;
    /// Its alarms are read.
    bool alarms = false;
    /// Its run state is read, so that a stopped or failed process shows.
    bool runState = false;
};

class AlarmBoard {
public:
    using ChangeCallback = std::function<void()>;

    explicit AlarmBoard(ChangeCallback onChange, AlarmBoardOptions options = {});
    /// Lets every host go; no `onChange` call runs after it returns.
    ~AlarmBoard();
    AlarmBoard(const AlarmBoard&) = delete;
    AlarmBoard& operator=(const AlarmBoard&) = delete;

    /// The login of every connection (UTF-8; an empty user is anonymous).
    /// Connected hosts connect again with it.
    void SetLogin(std::string user, std::string password);

    /// Follows exactly `processes` from now on, in place of what was
    /// followed: processes that stay keep their alarms and connections,
    /// the others are forgotten. A key that names no host and process (the
    /// empty key) is kept and reads nothing. Keys equal but for case are
    /// one process; the first spelling is kept.
    void SetFollowed(const std::vector<FollowedProcess>& processes);
    /// What is followed, in the order given.
    std::vector<FollowedProcess> Followed() const;

    /// Reads every followed process's retained alarms afresh: alarms
    /// confirmed stay as they are, those the servers no longer hold go.
    void Reload();

    /// Sends an acknowledgement of alarm `id` of `processKey` as the login's
    /// user. Empty when sent; otherwise why not (no such alarm, not
    /// connected). The answer (or its absence) shows in the alarm's record.
    std::string Acknowledge(const std::string& processKey, const std::string& id, const std::string& comment = {});

    struct Contents {
        /// In the order they were first read.
        std::vector<AlarmRecord> alarms;
        /// Only the followed processes whose alarms cannot be read as they stand.
        std::vector<SourceRecord> sources;
    };
    /// The current state. An acknowledgement that has waited longer than
    /// the timeout is turned into a problem by the read that sees it, so an
    /// owner reads again now and then while any alarm is `acknowledging`.
    Contents Read() const;

    /// Ends the notice of the last `onChange` call; returns a counter that
    /// grows with every change.
    std::uint64_t AcknowledgeChanges();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace qv::network::alarms
