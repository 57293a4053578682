// The monitor window: watches the Orvek network's variables live.

#include "app/MonitorApp.h"
#include "app/VSCommandLineInfo.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Usage needs no display, so it is answered before Qt starts.
    if (qv::app::WantsUsage(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(qv::app::UsageText().c_str(), stdout);
        return 0;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnet Monitor"));
    // Qt has taken its own options out of argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    int exitCode = 0;
    {
        qv::app::CMonitorApp monitor;
        if (!monitor.InitInstance(args))
            return monitor.ExitCode();
        exitCode = application.exec();
    }
    return exitCode;
}
