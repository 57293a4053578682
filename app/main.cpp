// The monitor window: watches the Orvek network's variables live.

#include "app/MonitorApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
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
