// Renders the monitor window on a watch list to a PNG file once every row
// shows a value and the alarm pane an alarm, for the README and for
// checking the window by eye.
// Usage: varoscope-screenshot [--seconds N] OUTPUT.png DOCUMENT.vsd
// Runs on any Qt platform; scripts/screenshot.sh uses the offscreen one. The
// command line is read before Qt starts, so --help needs no display.

#include "app/MainFrame.h"
#include "app/MonitorApp.h"
#include "common/ToolCommandLine.h"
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

constexpr char kUsage[] =
    "usage: varoscope-screenshot [--seconds N] OUTPUT.png DOCUMENT.vsd\n"
    "Opens the watch list DOCUMENT.vsd in the monitor window and, once every row\n"
    "shows a value and the alarm pane an alarm, saves the window as OUTPUT.png.\n"
    "  --seconds N  wait at most N seconds, 1 to 3600 (default 15); exit 1 when\n"
    "               not every row had a value by then\n"
    "  --help       this text\n"
    "  --version    the version\n";

} // namespace

int main(int argc, char** argv)
{
    int seconds = 15;
    qv::tools::ToolCommandLine line("varoscope-screenshot", kUsage);
    line.Option("--seconds", [&](const std::string& value) {
        seconds = static_cast<int>(qv::tools::WholeNumberValue("--seconds", value, 1, 3600));
    });
    if (const auto code = line.Parse(argc, argv))
        return *code;
    if (line.Operands().size() != 2)
        return line.Refuse("needs OUTPUT.png and DOCUMENT.vsd");
    // Qt gets the program's name only: the rest is ours.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const std::string& outputPath = line.Operands()[0];
    const QString output = QString::fromLocal8Bit(outputPath.c_str());

    qv::app::CMonitorApp monitor;
    if (!monitor.InitInstance({line.Operands()[1]}))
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
        std::fprintf(stderr, "varoscope-screenshot: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    if (!complete)
        std::fprintf(stderr, "varoscope-screenshot: not every row had a value after %d s\n", seconds);
    // Leave without the close sequence: a picture changes no settings.
    return complete ? 0 : 1;
}
