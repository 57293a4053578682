/*
 * Keeps one board of alarms and run states for followed processes on many hosts, fed by one
 * HostLink per host to that host's data server. The owner's calls change what is followed, the
 * login and acknowledgements under one mutex; each link's listeners run on the link's threads and
 * take the same mutex, dropping calls from links that have been replaced. A connection or reload
 * marks a host's alarms unconfirmed, retained messages confirm them, and the end of the reading
 * drops the rest. The owner is told of changes through one callback, which is not called again
 * until AcknowledgeChanges.
 */
#include "network/alarms/AlarmBoard.h"

#include "fen/String.h"
#include "fen/osdep/OrvekPort.h"
#include "network/alarms/ProcessKey.h"
#include "network/protocol/AlarmAck.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/PeerText.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/realtime/HostLink.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace qv::network::alarms {
namespace {

namespace proto = protocol;
using realtime::HostLink;
using realtime::HostStatus;
using realtime::ProcessStatus;
using Clock = std::chrono::steady_clock;

/// What of a peer's text an alarm list shows.
constexpr std::size_t kLongestText = 1000;
// The longest user name or error text kept from a peer.
constexpr std::size_t kLongestName = 200;
/// More alarms than an operator could read; what a process sends beyond it is left out.
constexpr std::size_t kMostAlarmsPerProcess = 2000;

/// Orders texts as the same when they differ only in case.
struct IgnoringCaseLess {
    // Host names as map keys ignore case, so "Plant1" and "PLANT1" are one host.
    bool operator()(const std::string& a, const std::string& b) const
    {
        return fen::detail::CompareIgnoringCase(a, b) < 0;
    }
};

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return fen::detail::CompareIgnoringCase(a, b) == 0;
}

// parts is empty when the process key cannot be split; such a process gets no topic filters and no
// source entry in Read.
struct Process {
    FollowedProcess followed;
    std::optional<ProcessKeyParts> parts;
    ProcessStatus status = ProcessStatus::Unknown;
    /// Alarms beyond the most a process may list were left out.
    bool overflowing = false;
};

// link is null when no link could be started for the host; status and detail then describe that.
struct Host {
    std::shared_ptr<HostLink> link;
    HostStatus status = HostStatus::Connecting;
    std::string detail;
    /// The retained messages of the current connection have all been read.
    bool synced = false;
};

/// An alarm by host (any case), process and id (as on the wire).
using AlarmKey = std::tuple<std::string, std::string, std::string>;
// Host ignores case while process and id must match exactly, so ("A","p","1") and ("a","p","1")
// are the same alarm.
struct AlarmKeyLess {
    bool operator()(const AlarmKey& a, const AlarmKey& b) const
    {
        const int host = fen::detail::CompareIgnoringCase(std::get<0>(a), std::get<0>(b));
        if (host != 0)
            return host < 0;
        return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
    }
};

// serial keeps the order in which alarms first arrived; acknowledgeDeadline is set while an
// acknowledgement waits for its answer.
struct Alarm {
    AlarmRecord record;
    std::uint64_t serial = 0;
    /// Read since the last connection or reload began.
    bool confirmed = true;
    std::optional<Clock::time_point> acknowledgeDeadline;
};

// An alarm-following process gives one filter covering all of its alarm topics, a state-following
// one its single state topic; both give two filters.
std::vector<std::string> Filters(const Process& process)
{
    std::vector<std::string> filters;
    if (!process.parts)
        return filters;
    if (process.followed.alarms)
        filters.push_back(proto::NamedTopicFilter(process.parts->process, proto::TopicKind::Alarm));
    if (process.followed.runState)
        filters.push_back(proto::ProcessTopic(process.parts->process, proto::TopicKind::State));
    return filters;
}

std::string HostProblem(const Host& host)
{
    std::string text(realtime::HostStatusText(host.status));
    if (!host.detail.empty())
        text += ": " + host.detail;
    return text;
}

} // namespace

struct AlarmBoard::Impl : std::enable_shared_from_this<Impl> {
    ChangeCallback onChange;
    AlarmBoardOptions options;

    mutable std::mutex mutex;
    session::SessionCredentials login;
    std::vector<Process> processes;
    std::map<std::string, Host, IgnoringCaseLess> hosts;
    std::map<AlarmKey, Alarm, AlarmKeyLess> alarms;
    std::uint64_t nextSerial = 0;
    std::vector<std::shared_ptr<HostLink>> retiring;
    std::uint64_t changes = 0;
    bool notified = false;

    /// Counts a change; true when the owner is to be told (outside the lock).
    bool Changed()
    {
        ++changes;
        if (notified)
            return false;
        notified = true;
        return true;
    }

    void Notify(bool tell)
    {
        // Called after the lock is released, so a callback that calls Read or another locking
        // method does not block on the same mutex.
        if (tell && onChange)
            onChange();
    }

    // Process names match exactly, host names ignoring case, as in AlarmKeyLess.
    Process* FindProcess(const std::string& host, const std::string& process)
    {
        for (Process& entry : processes)
            if (entry.parts && entry.parts->process == process && SameIgnoringCase(entry.parts->host, host))
                return &entry;
        return nullptr;
    }

    /// The host entry whose current link is `link`; null for a link let go.
    Host* HostOf(const std::string& name, const HostLink* link)
    {
        // A retired link may still deliver calls; comparing the link pointer makes them reach
        // nothing.
        const auto found = hosts.find(name);
        return found != hosts.end() && found->second.link.get() == link ? &found->second : nullptr;
    }

    void ForEachAlarmOf(const std::string& host, auto&& action)
    {
        for (auto& [key, alarm] : alarms)
            if (SameIgnoringCase(std::get<0>(key), host))
                action(alarm);
    }

    void DropUnconfirmed(const std::string& host)
    {
        // erase returns the next position, so the iterator stays valid while alarms are removed.
        for (auto at = alarms.begin(); at != alarms.end();)
            if (!at->second.confirmed && SameIgnoringCase(std::get<0>(at->first), host))
                at = alarms.erase(at);
            else
                ++at;
    }

    // --- the links' listeners, on their threads ---

    void OnStatus(const std::string& name, const HostLink* link, HostStatus status, const std::string& detail)
    {
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            Host* host = HostOf(name, link);
            if (host == nullptr)
                return;
            // Losing a reachable connection marks the host's alarms stale and the host unsynced
            // until the next complete reading.
            if (host->status == HostStatus::Reachable && status != HostStatus::Reachable) {
                host->synced = false;
                ForEachAlarmOf(name, [](Alarm& alarm) { alarm.record.stale = true; });
            }
            host->status = status;
            host->detail = detail;
            tell = Changed();
        }
        Notify(tell);
    }

    void OnConnected(const std::string& name, const HostLink* link)
    {
        std::lock_guard lock(mutex);
        Host* host = HostOf(name, link);
        if (host == nullptr)
            return;
        host->synced = false;
        // Every alarm of the host must be confirmed again by this connection's retained messages
        // before OnSynced, or it is dropped then.
        ForEachAlarmOf(name, [](Alarm& alarm) { alarm.confirmed = false; });
    }

    void OnRereading(const std::string& name, const HostLink* link)
    {
        std::lock_guard lock(mutex);
        if (HostOf(name, link) == nullptr)
            return;
        // Only what this reading confirms stays once it is complete.
        ForEachAlarmOf(name, [](Alarm& alarm) { alarm.confirmed = false; });
    }

    void OnSynced(const std::string& name, const HostLink* link)
    {
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            Host* host = HostOf(name, link);
            if (host == nullptr)
                return;
            // Once synced, whatever was not confirmed is removed and the rest are no longer stale.
            host->synced = true;
            // What the server no longer holds went while nobody was looking.
            DropUnconfirmed(name);
            ForEachAlarmOf(name, [](Alarm& alarm) { alarm.record.stale = false; });
            tell = Changed();
        }
        Notify(tell);
    }

    void OnMessage(const std::string& name, const HostLink* link, const std::string& topic, std::string_view payload)
    {
        proto::ParsedTopic parsed;
        try {
            // Topic parsing touches no shared state, so it runs before the lock is taken.
            parsed = proto::ParseTopic(topic);
        } catch (const std::exception&) {
            return; // no topic of this protocol
        }
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            if (HostOf(name, link) == nullptr)
                return;
            // Messages of processes no longer followed, or of a kind not followed for the process,
            // are ignored.
            Process* process = FindProcess(name, parsed.process);
            if (process == nullptr)
                return;
            if (parsed.kind == proto::TopicKind::Alarm && process->followed.alarms)
                tell = ApplyAlarm(*process, std::move(parsed.name), payload);
            else if (parsed.kind == proto::TopicKind::State && process->followed.runState)
                tell = ApplyState(*process, payload);
        }
        Notify(tell);
    }

    std::size_t AlarmCount(const Process& process) const
    {
        // Scans the whole board, counting alarms of this process with the same host and process
        // matching as AlarmKeyLess.
        return static_cast<std::size_t>(std::count_if(alarms.begin(), alarms.end(), [&](const auto& entry) {
            return std::get<1>(entry.first) == process.parts->process
                   && SameIgnoringCase(std::get<0>(entry.first), process.parts->host);
        }));
    }

    bool ApplyAlarm(Process& process, std::string id, std::string_view payload)
    {
        AlarmKey key{process.parts->host, process.parts->process, id};
        // An empty payload is a cleared alarm; any removal lets the process report overflow again
        // the next time it reaches the limit.
        if (payload.empty()) {
            if (alarms.erase(key) == 0)
                return false;
            process.overflowing = false;
            return Changed();
        }
        // Counting is linear: only when the whole board holds enough.
        if (alarms.size() >= kMostAlarmsPerProcess && !alarms.contains(key)
            && AlarmCount(process) >= kMostAlarmsPerProcess) {
            // A process that floods the list would bury every other one.
            if (!process.overflowing) {
                // Overflow is reported once; further alarms left out raise no change.
                process.overflowing = true;
                return Changed();
            }
            return false;
        }
        auto [at, added] = alarms.try_emplace(key);
        Alarm& alarm = at->second;
        AlarmRecord& record = alarm.record;
        if (added) {
            // A new alarm takes the next serial; later updates keep it, and so its place in Read.
            alarm.serial = nextSerial++;
            record.processKey = process.followed.processKey;
            record.host = process.parts->host;
            record.process = process.parts->process;
            record.id = id;
        }
        // Confirmed and not stale before decoding, so an unreadable message still shows that the
        // alarm exists on the server.
        alarm.confirmed = true;
        record.stale = false;
        try {
            const proto::AlarmMessage message = proto::DecodeAlarmMessage(payload);
            // Only the AlarmMessage part of the record is overwritten; the key fields and the
            // acknowledge state set here stay, and text and user are then replaced by their
            // shortened shown forms.
            proto::AlarmMessage& state = record;
            state = message;
            record.text = proto::ShownPeerText(message.text, kLongestText);
            record.user = proto::ShownPeerText(message.user, kLongestName);
            record.problem.clear();
            // An acknowledged message ends a pending acknowledgement before its deadline.
            if (message.acknowledged && alarm.acknowledgeDeadline) {
                alarm.acknowledgeDeadline.reset();
                record.acknowledging = false;
            }
        } catch (const std::exception& error) {
            // The last state read stays shown, with the reason it is not newer.
            record.problem = "unreadable alarm message: " + proto::ShownPeerText(error.what(), kLongestName);
        }
        return Changed();
    }

    bool ApplyState(Process& process, std::string_view payload)
    {
        // An empty payload means the server holds no state, which is shown as Unknown.
        ProcessStatus status = ProcessStatus::Unknown;
        if (!payload.empty()) {
            try {
                switch (proto::DecodeProcessState(payload).state) {
                case proto::RunState::Running: status = ProcessStatus::Running; break;
                case proto::RunState::Stopped: status = ProcessStatus::Stopped; break;
                case proto::RunState::Failed: status = ProcessStatus::Failed; break;
                }
            } catch (const std::exception&) {
                // An unreadable state tells nothing; the last one stands.
                return false;
            }
        }
        // An unchanged status raises no change.
        if (process.status == status)
            return false;
        process.status = status;
        return Changed();
    }

    // --- the owner's side, under the lock ---

    void StartLink(const std::string& name, Host& host)
    {
        // The listeners hold only a weak pointer, so they neither keep Impl alive nor act once it
        // is gone.
        std::weak_ptr<Impl> weak = weak_from_this();
        // The listener must exist before the link, so the link's address is filled in afterwards;
        // the link is started only after that, and its listeners need the mutex the caller holds.
        auto holder = std::make_shared<const HostLink*>(nullptr);
        HostLink::Listener listener;
        listener.status = [weak, name, holder](HostStatus status, const std::string& detail) {
            if (auto self = weak.lock())
                self->OnStatus(name, *holder, status, detail);
        };
        listener.connected = [weak, name, holder] {
            if (auto self = weak.lock())
                self->OnConnected(name, *holder);
        };
        listener.synced = [weak, name, holder] {
            if (auto self = weak.lock())
                self->OnSynced(name, *holder);
        };
        listener.rereading = [weak, name, holder] {
            if (auto self = weak.lock())
                self->OnRereading(name, *holder);
        };
        listener.message = [weak, name, holder](const std::string& topic, std::string_view payload) {
            if (auto self = weak.lock())
                self->OnMessage(name, *holder, topic, payload);
        };
        std::vector<std::string> filters;
        for (const Process& process : processes)
            if (process.parts && SameIgnoringCase(process.parts->host, name))
                for (std::string& filter : Filters(process))
                    filters.push_back(std::move(filter));
        // The link gets a copy of the current login; SetLogin replaces every link rather than
        // changing this copy.
        const session::SessionCredentials credentials = login;
        // "." is the local form's name for this computer.
        const std::string lookup = name == "." ? std::string("localhost") : name;
        host.link = std::make_shared<HostLink>(
            lookup, options.port, [credentials] { return credentials; }, std::move(filters), std::move(listener),
            "varoscope-alarms");
        *holder = host.link.get();
        // Status and sync are reset before Start, so the new link's listener calls find a fresh
        // entry.
        host.status = HostStatus::Connecting;
        host.detail.clear();
        host.synced = false;
        host.link->Start();
    }

    /// StartLink, or the host marked as not reachable when no thread can
    /// be made for it; the next change of what is followed tries again.
    void TryStartLink(const std::string& name, Host& host)
    {
        try {
            StartLink(name, host);
        } catch (...) {
            host.link.reset();
            host.status = HostStatus::Unreachable;
            host.detail = "no connection can be started: out of resources";
        }
    }

    void RetireLink(Host& host)
    {
        if (!host.link)
            return;
        // The stop is only requested here; the link is kept in retiring until it has ended, and
        // the destructor joins those still left. Each retirement removes the ones that have
        // already ended.
        host.link->RequestStop();
        retiring.push_back(std::move(host.link));
        std::erase_if(retiring, [](const std::shared_ptr<HostLink>& link) { return link->Ended(); });
    }
};

AlarmBoard::AlarmBoard(ChangeCallback onChange, AlarmBoardOptions options) : impl_(std::make_shared<Impl>())
{
    impl_->onChange = std::move(onChange);
    impl_->options = options;
    // A port of 0 takes the stored data port, which stores the default when none is stored.
    if (impl_->options.port == 0)
        impl_->options.port = fen::osdep::GetOrvekDataPort();
}

AlarmBoard::~AlarmBoard()
{
    // Links are moved out under the lock but stopped and joined outside it, as their listeners
    // take the same mutex; requesting every stop before any join lets them end together.
    std::vector<std::shared_ptr<HostLink>> links;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [name, host] : impl_->hosts)
            if (host.link)
                links.push_back(std::move(host.link));
        impl_->hosts.clear();
        for (auto& link : impl_->retiring)
            links.push_back(std::move(link));
        impl_->retiring.clear();
    }
    for (auto& link : links)
        link->RequestStop();
    for (auto& link : links)
        link->Join();
}

void AlarmBoard::SetLogin(std::string user, std::string password)
{
    Impl& impl = *impl_;
    bool tell = false;
    {
        std::lock_guard lock(impl.mutex);
        session::SessionCredentials login{std::move(user), std::move(password)};
        // The same login changes nothing and starts no new links.
        if (login == impl.login)
            return;
        impl.login = std::move(login);
        // Each link asks for its login when it connects: new links carry the new one.
        for (auto& [name, host] : impl.hosts) {
            // Every host gets a new link; its alarms are stale until that link has read them
            // again.
            impl.RetireLink(host);
            impl.ForEachAlarmOf(name, [](Alarm& alarm) { alarm.record.stale = true; });
            impl.TryStartLink(name, host);
        }
        tell = impl.Changed();
    }
    impl.Notify(tell);
}

void AlarmBoard::SetFollowed(const std::vector<FollowedProcess>& processes)
{
    Impl& impl = *impl_;
    bool tell = false;
    {
        std::lock_guard lock(impl.mutex);
        std::vector<Process> next;
        for (const FollowedProcess& followed : processes) {
            // Entries whose keys differ only in case are merged with their flags joined: "h:p" for
            // alarms and "H:P" for run state become one entry following both.
            auto same = std::find_if(next.begin(), next.end(), [&](const Process& entry) {
                return SameIgnoringCase(entry.followed.processKey, followed.processKey);
            });
            if (same != next.end()) {
                same->followed.alarms |= followed.alarms;
                same->followed.runState |= followed.runState;
                continue;
            }
            Process entry{followed, SplitProcessKey(followed.processKey), ProcessStatus::Unknown};
            // A process followed before keeps its spelling and run state.
            for (const Process& old : impl.processes)
                if (SameIgnoringCase(old.followed.processKey, followed.processKey)) {
                    entry.followed.processKey = old.followed.processKey;
                    entry.parts = old.parts;
                    entry.status = old.status;
                }
            next.push_back(std::move(entry));
        }

        // Topic filters per host, before and after.
        std::map<std::string, std::vector<std::string>, IgnoringCaseLess> before, after;
        for (const Process& process : impl.processes)
            if (process.parts)
                for (std::string& filter : Filters(process))
                    before[process.parts->host].push_back(std::move(filter));
        for (const Process& process : next)
            if (process.parts)
                for (std::string& filter : Filters(process))
                    after[process.parts->host].push_back(std::move(filter));

        // The alarms of processes no longer followed go.
        for (auto at = impl.alarms.begin(); at != impl.alarms.end();) {
            const auto& [host, process, id] = at->first;
            const bool kept = std::any_of(next.begin(), next.end(), [&](const Process& entry) {
                return entry.parts && entry.followed.alarms && entry.parts->process == process
                       && SameIgnoringCase(entry.parts->host, host);
            });
            at = kept ? std::next(at) : impl.alarms.erase(at);
        }
        impl.processes = std::move(next);

        for (auto at = impl.hosts.begin(); at != impl.hosts.end();) {
            // A host with no filters left loses its link and its entry.
            if (!after.contains(at->first)) {
                impl.RetireLink(at->second);
                at = impl.hosts.erase(at);
                continue;
            }
            // A host whose link could not be started is tried again below instead of being
            // resubscribed.
            if (!at->second.link) {
                ++at;
                continue;
            }
            std::vector<std::string>& was = before[at->first];
            std::vector<std::string>& now = after[at->first];
            std::vector<std::string> dropped, added;
            // Filters are compared by exact text; only the differences are sent to the link.
            for (const std::string& filter : was)
                if (std::find(now.begin(), now.end(), filter) == now.end())
                    dropped.push_back(filter);
            for (const std::string& filter : now)
                if (std::find(was.begin(), was.end(), filter) == was.end())
                    added.push_back(filter);
            if (!dropped.empty())
                at->second.link->Unsubscribe(dropped);
            if (!added.empty()) {
                // The new processes' retained messages are still to come.
                at->second.synced = false;
                at->second.link->Subscribe(added);
            }
            ++at;
        }
        for (auto& [name, filters] : after)
            if (Host& host = impl.hosts[name]; !host.link)
                impl.TryStartLink(name, host);
        tell = impl.Changed();
    }
    impl.Notify(tell);
}

std::vector<FollowedProcess> AlarmBoard::Followed() const
{
    std::lock_guard lock(impl_->mutex);
    std::vector<FollowedProcess> followed;
    for (const Process& process : impl_->processes)
        followed.push_back(process.followed);
    return followed;
}

void AlarmBoard::Reload()
{
    std::lock_guard lock(impl_->mutex);
    // Each link marks what it held when it sends the new reading, so that
    // the end of an earlier one cannot drop what this one will confirm.
    for (auto& [name, host] : impl_->hosts)
        if (host.link)
            host.link->Resubscribe();
}

std::string AlarmBoard::Acknowledge(const std::string& processKey, const std::string& id, const std::string& comment)
{
    Impl& impl = *impl_;
    bool tell = false;
    std::string refusal;
    {
        std::lock_guard lock(impl.mutex);
        const auto parts = SplitProcessKey(processKey);
        // A key that cannot be split finds neither an alarm nor a host.
        const auto found = parts ? impl.alarms.find({parts->host, parts->process, id}) : impl.alarms.end();
        const auto host = parts ? impl.hosts.find(parts->host) : impl.hosts.end();
        if (found == impl.alarms.end())
            return "there is no such alarm";
        // Both a host without an entry and a host whose link could not be started count as not
        // followed.
        if (host == impl.hosts.end() || !host->second.link)
            return "the process is not followed";
        std::string payload;
        try {
            // Encoding can throw for text that is not valid; the alarm is then left as it was.
            payload = proto::EncodeAlarmAck({impl.login.user, comment});
        } catch (const std::exception&) {
            return "the user name or comment is not valid text";
        }
        Alarm& alarm = found->second;
        // A failed publish returns its reason and shows it on the alarm; a sent one waits for an
        // acknowledged message until the deadline.
        if (!host->second.link->Publish(proto::NamedTopic(parts->process, proto::TopicKind::AlarmAck, id),
                                        std::move(payload))) {
            refusal = "not connected to the data server of " + parts->host;
            alarm.record.problem = "the acknowledgement could not be sent: " + refusal;
        } else {
            // With a 10 s timeout, a Read at least 10 s after sending ends the wait with a problem
            // unless an acknowledged message came first.
            alarm.acknowledgeDeadline = Clock::now() + impl.options.acknowledgeTimeout;
            alarm.record.acknowledging = true;
            alarm.record.problem.clear();
        }
        tell = impl.Changed();
    }
    impl.Notify(tell);
    // Empty when the acknowledgement was sent; the early returns give a reason without changing
    // the board.
    return refusal;
}

AlarmBoard::Contents AlarmBoard::Read() const
{
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    Contents contents;
    const auto now = Clock::now();
    std::vector<const Alarm*> ordered;
    // Though Read is const, expired deadlines are settled here through the non-const Impl, before
    // the alarms are copied.
    for (auto& [key, alarm] : impl.alarms) {
        if (alarm.acknowledgeDeadline && now >= *alarm.acknowledgeDeadline) {
            alarm.acknowledgeDeadline.reset();
            alarm.record.acknowledging = false;
            alarm.record.problem = "the acknowledgement was not answered: the process is not running, or does "
                                   "not let this user acknowledge the alarm";
        }
        ordered.push_back(&alarm);
    }
    // Alarms are listed in order of first arrival, not in key order.
    std::sort(ordered.begin(), ordered.end(), [](const Alarm* a, const Alarm* b) { return a->serial < b->serial; });
    for (const Alarm* alarm : ordered)
        contents.alarms.push_back(alarm->record);

    for (const Process& process : impl.processes) {
        if (!process.parts)
            continue;
        const auto host = impl.hosts.find(process.parts->host);
        if (host == impl.hosts.end())
            continue;
        SourceRecord source{process.followed.processKey, process.parts->host, process.parts->process,
                            host->second.status, process.status, {}};
        // One problem per source, in this order: host connection, stopped or failed process,
        // missing state, overflow; sources with no problem are not listed.
        if (host->second.status != HostStatus::Reachable)
            source.problem = HostProblem(host->second);
        else if (process.followed.runState && process.status == ProcessStatus::Stopped)
            source.problem = "the process has stopped";
        else if (process.followed.runState && process.status == ProcessStatus::Failed)
            source.problem = "the process ended without stopping";
        else if (process.followed.runState && process.status == ProcessStatus::Unknown && host->second.synced)
            source.problem = "the data server holds no state of this process";
        else if (process.overflowing)
            source.problem = "the process lists more than " + std::to_string(kMostAlarmsPerProcess)
                             + " alarms; the rest are not shown";
        if (!source.problem.empty())
            contents.sources.push_back(std::move(source));
    }
    return contents;
}

std::uint64_t AlarmBoard::AcknowledgeChanges()
{
    std::lock_guard lock(impl_->mutex);
    // Clearing notified lets the next change call the callback again; the returned count shows
    // whether anything changed since the owner last asked.
    impl_->notified = false;
    return impl_->changes;
}

} // namespace qv::network::alarms
