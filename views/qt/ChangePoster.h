#pragma once
/// \file
/// Turns "a change was queued" notices from library threads into one posted
/// event per packet for the watch list's widget, and stops posting once the
/// widget is going away.

#include <QEvent>

#include <memory>
#include <mutex>

class QObject;

namespace qv::views {

class ChangePoster {
public:
    /// The event type posted once per queued change.
    static QEvent::Type EventType();

    /// A poster for `target`, which must call Detach before it is destroyed.
    static std::shared_ptr<ChangePoster> Create(QObject* target);

    /// Posts one change event to the target, or nothing once detached. Any
    /// thread may call it; Qt drops the events still pending when the target
    /// is destroyed.
    void Post();

    /// Stops all further posting; on return no Post is under way.
    void Detach();

    /// Called first by the target's event handler for every event: tells a
    /// ThreadSanitizer build that Qt's event queue (built without it) hands
    /// an event over from the posting thread. Does nothing otherwise.
    static void Received(QEvent* event) noexcept;

private:
    explicit ChangePoster(QObject* target) : target_(target) {}

    std::mutex lock_;
    QObject* target_;
};

} // namespace qv::views
