#pragma once
/// \file
/// Runs an action of the user-interface thread at most once a frame: the
/// table shows no more than a screen can, and each run (applying changes,
/// repainting cells) costs the same for one change as for many.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace qv::views {

class FramePacer {
public:
    /// About what a screen shows; short enough that a change looks immediate.
    static constexpr int kFrameMs = 40;

    explicit FramePacer(std::function<void()> action);
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    /// Asks for the action: on the next event-loop turn when it last ran a
    /// frame ago or more, otherwise when the frame ends. Asks before it runs
    /// run it once.
    void Request();
    /// The action has just run (through the pacer or not): the frame starts
    /// now and an outstanding request is dropped.
    void Ran();

private:
    std::function<void()> action_;
    QTimer timer_;
    QElapsedTimer sinceRun_;
};

} // namespace qv::views
