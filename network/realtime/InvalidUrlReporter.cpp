#include "network/realtime/InvalidUrlReporter.h"

#include "fen/AbsTime.h"

namespace qv::network::realtime {

InvalidUrlReporter::~InvalidUrlReporter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void InvalidUrlReporter::Report(std::int32_t handle)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    handles_.push_back(handle);
    wake_.notify_all();
}

void InvalidUrlReporter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !handles_.empty(); });
        if (handles_.empty())
            return;
        std::vector<std::int32_t> batch;
        batch.swap(handles_);
        lock.unlock();
        for (const auto handle : batch)
            receiver_->Deliver(handle, ChangeMask::All, value::VarData(), QualityBits::InvalidURL,
                               ErrorCodes::InvalidURL, fen::CurrentAbsTime());
        lock.lock();
    }
}

} // namespace qv::network::realtime
