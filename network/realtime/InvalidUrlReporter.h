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
    explicit InvalidUrlReporter(std::shared_ptr<ReceiverLink> receiver);
    /// Ends the thread after the reports under way; from the thread itself
    /// (a receiver that lets the library go while told) it only asks it to end.
    ~InvalidUrlReporter();
    InvalidUrlReporter(const InvalidUrlReporter&) = delete;
    InvalidUrlReporter& operator=(const InvalidUrlReporter&) = delete;

    /// Tells the subscription `handle`, once, that its URL is invalid;
    /// throws when no thread can be started.
    void Report(std::int32_t handle);

private:
    /// What the thread uses, owned with it so that it may outlive the reporter.
    struct Shared {
        std::shared_ptr<ReceiverLink> receiver;
        std::mutex mutex;
        std::condition_variable wake;
        std::vector<std::int32_t> handles;
        bool stopping = false;
    };
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace qv::network::realtime
