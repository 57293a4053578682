/*
 * Queues handles under a mutex and delivers each as an invalid-URL change from one worker thread,
 * started by the first Report. The worker takes the whole queue at once and delivers it unlocked,
 * so Report never waits on the receiver.
 */
#include "network/realtime/InvalidUrlReporter.h"

#include "fen/AbsTime.h"

namespace qv::network::realtime {

InvalidUrlReporter::InvalidUrlReporter(std::shared_ptr<ReceiverLink> receiver) : shared_(std::make_shared<Shared>())
{
    shared_->receiver = std::move(receiver);
}

InvalidUrlReporter::~InvalidUrlReporter()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void InvalidUrlReporter::Report(std::int32_t handle)
{
    std::lock_guard lock(shared_->mutex);
    // Started under the lock, so two first reports cannot both start a thread.
    if (!thread_.joinable())
        thread_ = std::thread([shared = shared_] { Run(shared); });
    shared_->handles.push_back(handle);
    shared_->wake.notify_all();
}

void InvalidUrlReporter::Run(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->handles.empty(); });
        // Stopping wins over queued handles: those not yet taken are dropped.
        if (shared->stopping || shared->handles.empty())
            return;
        std::vector<std::int32_t> batch;
        batch.swap(shared->handles);
        lock.unlock();
        for (const auto handle : batch)
            shared->receiver->Deliver(handle, ChangeMask::All, value::VarData(), QualityBits::InvalidURL,
                                      ErrorCodes::InvalidURL, fen::CurrentAbsTime());
        lock.lock();
    }
}

} // namespace qv::network::realtime
