#pragma once
/// \file
/// Turns "a change was queued" notices from library threads into posted
/// events for the watch list's widget, and stops posting once the widget is
/// going away. Every notice is counted and answered (see Take); an event is
/// posted only when none is outstanding, so a stream of packets wakes the
/// user-interface thread once per batch instead of once per packet.

#include <QEvent>

#include <cstddef>
#include <memory>
#include <mutex>

class QObject;

namespace qv::views {

class ChangePoster {
public:
    /// The event type posted when notices start to wait.
    static QEvent::Type EventType();

    /// A poster for `target`, which must call Detach before it is destroyed.
    static std::shared_ptr<ChangePoster> Create(QObject* target);

    /// Counts one notice and posts a change event to the target unless one
    /// is outstanding; once detached it does nothing. Any thread may call it;
    /// Qt drops the events still pending when the target is destroyed.
    void Post();

    /// The notices counted since the last call, each to be answered with one
    /// ApplyNextChange; the next notice posts an event again.
    std::size_t Take();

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
    std::size_t notices_ = 0;
    bool posted_ = false;
};

} // namespace qv::views
