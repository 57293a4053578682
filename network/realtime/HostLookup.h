#pragma once
/// \file
/// A host name lookup that never holds up its caller for longer than it
/// chooses to wait: names that need the resolver are looked up on a thread
/// of their own, which owns everything it touches, so the caller can give up
/// (on closing) while the resolver takes as long as it likes.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qv::network::realtime {

class HostLookup {
public:
    /// Starts looking up `host` (UTF-8, the host of an item URL); local
    /// names and addresses are answered at once, without a thread.
    explicit HostLookup(const std::string& host);

    /// Waits until the answer is in or `until` passes. True once answered,
    /// and `Address()` then holds it.
    bool WaitUntil(std::chrono::steady_clock::time_point until);
    /// The numeric address, or nothing when the name does not resolve.
    const std::optional<std::string>& Address() const { return address_; }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        std::optional<std::string> address;
    };

    std::shared_ptr<Shared> shared_;
    bool answered_ = false;
    std::optional<std::string> address_;
};

} // namespace qv::network::realtime
