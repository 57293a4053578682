#pragma once
/// \file
/// The monitor's main window in a benchmark: made and shown without
/// questions to answer, and the event loop run for a while or until
/// something holds.

#include "app/MainFrame.h"
#include "document/MonitorDoc.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace qv::bench {

/// Runs the event loop for `seconds`.
inline void RunFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Runs the event loop until `done` holds (checked every 20 ms) or `timeout`
/// seconds pass; true when it held.
inline bool RunUntil(const std::function<bool()>& done, double timeout)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(static_cast<int>(timeout * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

/// A main frame over `doc` with an empty list, shown at 1280 x 800; it
/// answers "No" to every save question and writes its errors to stderr.
inline std::unique_ptr<app::CMainFrame> ShowMainFrame(document::CMonitorDoc& doc)
{
    auto frame = std::make_unique<app::CMainFrame>(doc, nullptr);
    frame->SetSavePrompt([](const QString&) { return QMessageBox::No; });
    frame->SetErrorReporter(
        [](const QString& message) { std::fprintf(stderr, "window: %s\n", message.toLocal8Bit().constData()); });
    frame->NewDocument();
    frame->resize(1280, 800);
    frame->show();
    return frame;
}

/// The whole main of a window benchmark: reads the command line into
/// `Options` with `parse` (usage on standard error and 2 when it fails),
/// picks the offscreen platform unless another is set, and returns what
/// `run(options, argv[0])` returns, or 1 when it throws.
template <typename Options, typename Parse, typename Run>
int WindowBenchmarkMain(int argc, char** argv, const char* name, const char* usage, Parse parse, Run run)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s %s\n", name, usage);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
        return run(options, argv[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

} // namespace qv::bench
