/*
 * Joins the document as a data view with its own change queue, whose notifier only bumps a shared
 * arrival count and wakes waiters. Take drains the queue into per-handle deques, waits on that
 * count until its handle has an entry or the deadline passes, then pops one entry and keeps the
 * last known quality per handle.
 */
#include "QualityTap.h"

#include "document/MonitorDoc.h"

#include <boost/make_shared.hpp>

#include <condition_variable>
#include <mutex>

namespace qv::tools {

struct QualityTap::Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::uint64_t count = 0;
};

QualityTap::QualityTap(document::CMonitorDoc& document)
    : document_(document), arrivals_(std::make_shared<Arrivals>()),
      queue_(boost::make_shared<fbfen::orvekclient::ChangeQueue>([arrivals = arrivals_] {
          {
              std::lock_guard lock(arrivals->mutex);
              ++arrivals->count;
          }
          arrivals->arrived.notify_all();
      }))
{
    document_.AddView(this);
}

QualityTap::~QualityTap()
{
    document_.RemoveView(this);
}

std::optional<ChangeQuality> QualityTap::Take(std::int32_t handle, std::chrono::milliseconds timeout)
{
    using fbfen::orvekclient::ChangeBits::QualityOrError;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::deque<Seen>& waiting = waiting_[handle];
    for (;;) {
        // The count is read before draining, so a change arriving between draining and waiting
        // alters it and the wait returns at once.
        std::uint64_t before = 0;
        {
            std::lock_guard lock(arrivals_->mutex);
            before = arrivals_->count;
        }
        while (queue_->ApplyNext([this](const fbfen::orvekclient::DataChangePacket& packet) {
            waiting_[packet.handle].push_back(
                {(packet.changeMask & QualityOrError) != 0, {packet.quality, packet.errorCode}});
        })) {
        }
        if (!waiting.empty())
            break;
        std::unique_lock lock(arrivals_->mutex);
        if (!arrivals_->arrived.wait_until(lock, deadline, [&] { return arrivals_->count != before; }))
            return std::nullopt;
    }
    const Seen seen = waiting.front();
    waiting.pop_front();
    if (seen.qualityChanged)
        last_[handle] = seen.quality;
    const auto known = last_.find(handle);
    return known == last_.end() ? std::nullopt : std::optional(known->second);
}

} // namespace qv::tools
