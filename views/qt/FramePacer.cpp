/*
 * Spaces runs of an action at least kFrameMs apart using a single-shot timer. Request arms the
 * timer for whatever remains of the frame, and Ran restarts the frame clock and cancels any run
 * that is waiting.
 */
#include "views/qt/FramePacer.h"

#include <algorithm>

namespace qv::views {

FramePacer::FramePacer(std::function<void()> action) : action_(std::move(action))
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        Ran();
        action_();
    });
}

void FramePacer::Request()
{
    if (timer_.isActive())
        return;
    const qint64 since = sinceRun_.isValid() ? sinceRun_.elapsed() : kFrameMs;
    timer_.start(static_cast<int>(std::max<qint64>(0, kFrameMs - since)));
}

void FramePacer::Ran()
{
    timer_.stop();
    sinceRun_.start();
}

} // namespace qv::views
