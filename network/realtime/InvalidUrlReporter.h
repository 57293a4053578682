#pragma once
/// \file
/// Reports subscriptions whose URL names no variable. Every change reaches
/// the receiver from a thread of the library, so these too are told from
/// one, but from a single thread for all of them, started when first needed.

#include "network/realtime/Connection.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::network::realtime {

class InvalidUrlReporter {
public:
    explicit InvalidUrlReporter(std::shared_ptr<ReceiverLink> receiver) : receiver_(std::move(receiver)) {}
    /// Ends the thread after it has told every handle reported so far.
    ~InvalidUrlReporter();
    InvalidUrlReporter(const InvalidUrlReporter&) = delete;
    InvalidUrlReporter& operator=(const InvalidUrlReporter&) = delete;

    /// Tells the subscription `handle`, once, that its URL is invalid;
    /// throws when no thread can be started.
    void Report(std::int32_t handle);

private:
    void Run();

    std::shared_ptr<ReceiverLink> receiver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::int32_t> handles_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qv::network::realtime
