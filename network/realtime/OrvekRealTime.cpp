/*
 * Implements the real-time object. Each subscription URL is parsed into host, process and path.
 * Subscriptions for the same lowercased host and data port share one Connection, and each caller
 * gets a Subscription that forwards writes to that connection and leaves it on its last release. A
 * URL that names no variable gets a Subscription with no connection, and its handle goes to the
 * InvalidUrlReporter. The connection map is guarded by mutex_. Destruction takes the map out under
 * the lock, asks every connection to stop and then stops each one. Only after that does it release
 * the session and stop the library that the constructor started.
 */
#include "network/realtime/OrvekRealTime.h"

#include "fen/OrvekURL.h"
#include "fen/osdep/OrvekPort.h"
#include "network/protocol/TextCoding.h"
#include "network/protocol/Topics.h"
#include "network/realtime/Connection.h"
#include "network/realtime/InvalidUrlReporter.h"
#include "network/realtime/PendingWrites.h"
#include "value/dynamic/RefCounted.h"

#include <cctype>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace qv::network::realtime {
namespace {

using value::dynamic::RefCounted;
using session::kIID_IUnknown;

/// {3C8E5A21-9D47-4B6F-A1E3-0F52C7B9D864}
constexpr Guid kIID_IOrvekRealTime{0x3C8E5A21, 0x9D47, 0x4B6F, {0xA1, 0xE3, 0x0F, 0x52, 0xC7, 0xB9, 0xD8, 0x64}};
/// {8F0D2B6C-4E71-4A95-B3C8-61D9E0A4F217}
constexpr Guid kIID_ISubscription{0x8F0D2B6C, 0x4E71, 0x4A95, {0xB3, 0xC8, 0x61, 0xD9, 0xE0, 0xA4, 0xF2, 0x17}};

// The parts of a URL that locate a variable; host stays empty for the local form.
struct Target {
    std::string host;
    std::string process;
    std::string path;
};

/// Host, process and path of `url`, or nothing when it names no variable.
std::optional<Target> TargetOf(const char16_t* text)
{
    // Any exception from parsing or converting becomes nullopt, so a malformed URL gives an
    // invalid-URL subscription rather than a failed Subscribe.
    try {
        const fen::OrvekURL url(text);
        Target target;
        if (url.GetKind() == fen::OrvekURL::HostForm) {
            // A host-form URL must begin with a named segment; no segments, or a parent step
            // first, means no host.
            if (url.GetSegmentCount() == 0 || url.GetSegment(0).IsParent())
                return std::nullopt;
            const auto& host = url.GetSegment(0).GetName();
            target.host = protocol::Utf8FromUtf16(std::u16string_view(host.c_str(), host.length()));
        } else if (url.GetKind() != fen::OrvekURL::LocalForm) {
            return std::nullopt;
        }
        target.process = protocol::ProcessName(url);
        target.path = protocol::VariablePath(url);
        // Both a process name and a variable path are required.
        if (target.process.empty() || target.path.empty())
            return std::nullopt;
        return target;
    } catch (...) {
        return std::nullopt;
    }
}

std::string LowerCase(std::string text)
{
    // std::tolower gets each byte as an unsigned char, as it requires for bytes above 127; "Host"
    // and "HOST" both give "host".
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Holds a shared reference to its connection, which keeps the connection alive after the real-time
// object is gone, together with its id on that connection.
class Subscription final : public RefCounted<ISubscription> {
public:
    Subscription(std::shared_ptr<Connection> connection, std::uint64_t id)
        : connection_(std::move(connection)), id_(id)
    {
    }
    // On the last Release the subscription leaves its connection; an invalid-URL subscription has
    // none to leave.
    ~Subscription() override
    {
        if (connection_)
            connection_->RemoveSubscription(id_);
    }

    std::int32_t QueryInterface(const Guid& iid, void** out) override
    {
        if (out == nullptr)
            return session::kStatusNullPointer;
        // Only IUnknown and ISubscription are answered, and each success adds a reference that the
        // caller must release.
        if (iid == kIID_IUnknown || iid == kIID_ISubscription) {
            AddRef();
            *out = static_cast<ISubscription*>(this);
            return 0;
        }
        *out = nullptr;
        return value::dynamic::kNoInterface;
    }

    std::int32_t Write(const value::VarData& value) override
    {
        // With no connection the URL was invalid, so the write fails with the invalid-URL error
        // code.
        if (!connection_)
            return ErrorCodes::InvalidURL;
        return connection_->Write(id_, value);
    }

    std::int32_t WriteReported(const value::VarData& value, WriteOutcomeCallback done) override
    {
        if (!connection_) {
            // Even without a connection, `done` runs once inside this call, before the status is
            // returned.
            ReportWriteOutcome(done, {WriteStatus::InvalidURL, {}});
            return WriteStatus::InvalidURL;
        }
        return connection_->WriteReported(id_, value, std::move(done));
    }

private:
    std::shared_ptr<Connection> connection_; // null for an invalid URL
    std::uint64_t id_;
};

class RealTime final : public RefCounted<IOrvekRealTime> {
public:
    // receiver_ is declared before invalidUrls_, so the reporter is built from a link that already
    // exists.
    RealTime(session::IOrvekSession* session, IOrvekRealTimeReceiver* receiver)
        : session_(session), receiver_(std::make_shared<ReceiverLink>(receiver)),
          invalidUrls_(std::make_unique<InvalidUrlReporter>(receiver_))
    {
        session::OrvekLibraryStart();
        if (session_ != nullptr)
            session_->AddRef();
    }

    ~RealTime() override
    {
        receiver_->Close();
        // The reporter holds the receiver; it ends before it may be released.
        invalidUrls_.reset();
        // The map is taken out under the lock and emptied outside it, so connections are stopped
        // without mutex_ held.
        std::map<std::pair<std::string, std::uint16_t>, std::shared_ptr<Connection>> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        // Every connection is told first, so that they all end together.
        for (auto& [key, connection] : connections)
            connection->RequestStop();
        for (auto& [key, connection] : connections)
            connection->Stop();
        connections.clear();
        // The session reference and the library start taken in the constructor are given back only
        // after every connection has stopped.
        if (session_ != nullptr)
            session_->Release();
        session::OrvekLibraryStop();
    }

    std::int32_t QueryInterface(const Guid& iid, void** out) override
    {
        if (out == nullptr)
            return session::kStatusNullPointer;
        if (iid == kIID_IUnknown || iid == kIID_IOrvekRealTime) {
            AddRef();
            *out = static_cast<IOrvekRealTime*>(this);
            return 0;
        }
        *out = nullptr;
        return value::dynamic::kNoInterface;
    }

    // The options record is not read.
    std::int32_t Subscribe(const char16_t* url, std::int32_t handle, const SubscribeOptions*,
                           ISubscription** subscription) override
    {
        if (subscription == nullptr)
            return session::kStatusNullPointer;
        *subscription = nullptr;
        if (url == nullptr)
            return session::kStatusNullPointer;
        try {
            const auto target = TargetOf(url);
            if (!target) {
                // An unusable URL still yields a subscription. If reporting its handle throws, the
                // object is released and the exception goes on to the catch clauses below.
                auto* created = new (std::nothrow) Subscription(nullptr, 0);
                if (created == nullptr)
                    return session::kStatusOutOfMemory;
                try {
                    invalidUrls_->Report(handle);
                } catch (...) {
                    created->Release();
                    throw;
                }
                *subscription = created;
                return 0;
            }
            // The port is read on every Subscribe and is part of the connection key, so a
            // different port gets its own connection.
            const std::uint16_t port = fen::osdep::ReadOrvekDataPort();
            auto [connection, id] = AddSubscription(*target, port, handle);
            auto* created = new (std::nothrow) Subscription(connection, id);
            if (created == nullptr) {
                // The id just added is removed again, so the connection keeps no subscription that
                // has no owner.
                connection->RemoveSubscription(id);
                return session::kStatusOutOfMemory;
            }
            *subscription = created;
            return 0;
        } catch (const std::bad_alloc&) {
            return session::kStatusOutOfMemory;
        } catch (...) {
            // Any exception other than bad_alloc, such as one from Start, is reported as
            // SubscriptionFailed.
            return ErrorCodes::SubscriptionFailed;
        }
    }

private:
    /// Adds a subscription to the connection of the target's host, made
    /// anew when there is none or the one there has closed for want of
    /// subscriptions.
    std::pair<std::shared_ptr<Connection>, std::uint64_t> AddSubscription(const Target& target, std::uint16_t port,
                                                                          std::int32_t handle)
    {
        // A connection found closed is stopped (joined) after the lock is
        // given up, whatever happens meanwhile.
        struct StopOnExit {
            std::shared_ptr<Connection> connection;
            ~StopOnExit()
            {
                if (connection)
                    connection->Stop();
            }
        } closed;
        // The lock is declared after `closed`, so it is released first on return or throw, and
        // `closed` stops its connection without mutex_ held.
        std::unique_lock lock(mutex_);
        // Host names ignore letter case; the connection keeps the first spelling.
        const auto key = std::make_pair(LowerCase(target.host), port);
        if (const auto found = connections_.find(key); found != connections_.end()) {
            // A zero id means the connection has closed. It is then moved into `closed` and
            // replaced by a new connection under the same key.
            if (const auto id = found->second->AddSubscription(handle, target.process, target.path))
                return {found->second, id};
            closed.connection = std::move(found->second);
            connections_.erase(found);
        }
        auto connection = std::make_shared<Connection>(target.host, port, session_, receiver_);
        // The new connection is entered before Start and removed again if Start throws, so a
        // connection that failed to start is not left in the map.
        const auto slot = connections_.emplace(key, connection).first;
        try {
            connection->Start();
        } catch (...) {
            connections_.erase(slot);
            throw;
        }
        const auto id = connection->AddSubscription(handle, target.process, target.path);
        return {std::move(connection), id};
    }

    // One reference is taken in the constructor; null means anonymous.
    session::IOrvekSession* session_;
    std::shared_ptr<ReceiverLink> receiver_;
    std::mutex mutex_;
    // Keyed by lowercased host and data port.
    std::map<std::pair<std::string, std::uint16_t>, std::shared_ptr<Connection>> connections_;
    std::unique_ptr<InvalidUrlReporter> invalidUrls_;
};

} // namespace

// A null output pointer or a null receiver fails, and an exception from the constructor gives
// false with *realTime still null.
bool NewOrvekRealTime(session::IOrvekSession* session, IOrvekRealTimeReceiver* receiver, IOrvekRealTime** realTime)
{
    if (realTime == nullptr)
        return false;
    *realTime = nullptr;
    if (receiver == nullptr)
        return false;
    try {
        *realTime = new RealTime(session, receiver);
    } catch (...) {
        return false; // what the constructor took, it has given back
    }
    return true;
}

} // namespace qv::network::realtime
