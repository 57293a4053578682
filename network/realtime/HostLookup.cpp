/*
 * Resolves a host without blocking: immediate answers are kept at once, and the rest go to a
 * detached thread that fills a shared block, which WaitUntil copies in once answered.
 */
#include "network/realtime/HostLookup.h"

#include "network/realtime/HostResolver.h"

#include <thread>

namespace qv::network::realtime {

HostLookup::HostLookup(const std::string& host)
{
    if (auto address = ImmediateAddressOfHost(host)) {
        answered_ = true;
        address_ = std::move(address);
        return;
    }
    shared_ = std::make_shared<Shared>();
    // The thread captures its own shares of the block, the host and the resolver, so it can finish
    // after this lookup is destroyed.
    std::thread([shared = shared_, host, resolver = CurrentHostResolver()] {
        std::optional<std::string> address;
        try {
            address = resolver->Resolve(host);
        } catch (...) {
        }
        std::lock_guard lock(shared->mutex);
        shared->address = std::move(address);
        shared->answered = true;
        shared->done.notify_all();
    }).detach();
}

bool HostLookup::WaitUntil(std::chrono::steady_clock::time_point until)
{
    if (answered_)
        return true;
    std::unique_lock lock(shared_->mutex);
    if (!shared_->done.wait_until(lock, until, [&] { return shared_->answered; }))
        return false;
    answered_ = true;
    address_ = shared_->address;
    return true;
}

} // namespace qv::network::realtime
