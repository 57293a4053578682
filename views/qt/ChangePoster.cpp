#include "views/qt/ChangePoster.h"

#include <QCoreApplication>

#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace qv::views {

// The event type is registered once, on first call, and shared by every poster.
QEvent::Type ChangePoster::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

std::shared_ptr<ChangePoster> ChangePoster::Create(QObject* target)
{
    return std::shared_ptr<ChangePoster>(new ChangePoster(target));
}

// Coalesces notices from any thread into at most one pending Qt event for the target. Post counts
// under a mutex; Take resets the count and the pending flag; Detach stops further posts.
void ChangePoster::Post()
{
    const std::lock_guard<std::mutex> guard(lock_);
    if (target_ == nullptr)
        return;
    ++notices_;
    // While an event is pending, later posts only raise the count: three Posts before Take give
    // one event, and Take returns 3.
    if (posted_)
        return;
    posted_ = true;
    auto* event = new QEvent(EventType());
#if defined(__SANITIZE_THREAD__)
    // This release pairs with the acquire in Received on the same event address.
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(target_, event);
}

std::size_t ChangePoster::Take()
{
    const std::lock_guard<std::mutex> guard(lock_);
    posted_ = false;
    return std::exchange(notices_, 0);
}

void ChangePoster::Received([[maybe_unused]] QEvent* event) noexcept
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#endif
}

void ChangePoster::Detach()
{
    const std::lock_guard<std::mutex> guard(lock_);
    target_ = nullptr;
}

} // namespace qv::views
