// Renders the monitor window on a watch list to a PNG file once every row
// shows a value and the alarm pane an alarm, for the README and for
// checking the window by eye.
// Usage: varoscope-screenshot OUTPUT.png DOCUMENT.vsd [--seconds N]
// Runs on any Qt platform; scripts/screenshot.sh uses the offscreen one.

#include "app/MainFrame.h"
#include "app/MonitorApp.h"
#include "controls/AlarmControl.h"
#include "controls/AlarmTableModel.h"
#include "views/qt/AlarmView.h"
#include "views/qt/DataView.h"
#include "views/watchlist/WatchList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSplitter>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// Every row has received its first change (a time; some values, such as
/// vectors, show no text).
bool EveryRowHasAValue(qv::views::WatchList& list)
{
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.CellText(row, qv::views::Column::Time).empty())
            return false;
    return list.RowCount() > 0;
}

/// The alarm pane lists at least one alarm (the demo plant raises some
/// within seconds of its start).
bool AlarmsShown(qv::app::CMainFrame& frame)
{
    const auto* control = dynamic_cast<const qv::controls::AlarmControl*>(&frame.AlarmPane().Control());
    if (control == nullptr)
        return true;
    for (int row = 0; row < control->Model()->rowCount(); ++row)
        if (control->Model()->Alarm(row) != nullptr)
            return true;
    return false;
}

int Usage()
{
    std::fputs("usage: varoscope-screenshot OUTPUT.png DOCUMENT.vsd [--seconds N]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3 && argc != 5)
        return Usage();
    const QString output = QString::fromLocal8Bit(argv[1]);
    int seconds = 15;
    if (argc == 5) {
        if (std::string(argv[3]) != "--seconds")
            return Usage();
        seconds = std::atoi(argv[4]);
        if (seconds <= 0)
            return Usage();
    }

    qv::app::CMonitorApp monitor;
    if (!monitor.InitInstance({argv[2]}))
        return monitor.ExitCode();
    qv::app::CMainFrame& frame = *monitor.MainFrame();
    frame.resize(1180, 800);
    // Room for the whole list above a few alarms, as an operator would make
    // it by dragging the splitter.
    if (auto* panes = frame.DataView().parentWidget(); auto* splitter = qobject_cast<QSplitter*>(panes))
        splitter->setSizes({430, 270});
    qv::views::WatchList& list = frame.DataView().List();

    QElapsedTimer clock;
    clock.start();
    while (!(EveryRowHasAValue(list) && AlarmsShown(frame)) && clock.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const bool complete = EveryRowHasAValue(list);
    // A little longer, so that the picture shows values that have changed.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    if (!frame.grab().save(output, "PNG")) {
        std::fprintf(stderr, "varoscope-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!complete)
        std::fprintf(stderr, "varoscope-screenshot: not every row had a value after %d s\n", seconds);
    // Leave without the close sequence: a picture changes no settings.
    return complete ? 0 : 1;
}
