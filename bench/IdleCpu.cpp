// Processor use of the monitor watching a quiet plant: the main window
// (offscreen platform, 1280 x 800) with a watch list of N items of
// orvek-sim's load process, each changing once per second (N changes per
// second in total), through a real broker. orvek-sim and the broker are
// other processes; the figure is this process's processor time (every
// thread: window, document, client and library) over S seconds, as a
// percentage of one processor, measured once every row shows a value.
// Baseline in the same run, before the window opens: a bare libmosquitto
// subscriber of the same N topics in this process.
//
// Usage: bench_idle_cpu [--items N] [--seconds S]
//   --items    watched items and load variables (1 to 20000, default 1000)
//   --seconds  measured seconds (1 to 60, default 10)
// The "figure|" line (see FigureLine.h) is keyed by the number of items.

#include "FigureLine.h"
#include "LoadProcess.h"
#include "ProcessMeter.h"
#include "RawMqtt.h"
#include "WindowSupport.h"

#include "app/MainFrame.h"
#include "document/MonitorDoc.h"
#include "views/qt/DataView.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace qv;
using namespace qv::bench;
using namespace std::chrono_literals;

struct Options {
    int items = 1000;
    double seconds = 10;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        const std::string name = argv[i];
        char* end = nullptr;
        const double number = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end != '\0')
            return false;
        if (name == "--items" && number >= 1 && number <= 20000)
            options.items = static_cast<int>(number);
        else if (name == "--seconds" && number >= 1 && number <= 60)
            options.seconds = number;
        else
            return false;
    }
    return true;
}

/// Processor use of this process, and of another one if given, over a stretch of time.
class CpuMeter {
public:
    explicit CpuMeter(pid_t other = -1) : other_(other) { Start(); }
    void Start()
    {
        start_ = Clock::now();
        self_ = CpuSeconds();
        otherStart_ = CpuSecondsOf(other_);
    }
    double Wall() const { return Seconds(Clock::now() - start_); }
    /// Percent of one processor since Start.
    double SelfPercent() const { return 100 * (CpuSeconds() - self_) / Wall(); }
    double OtherPercent() const { return 100 * (CpuSecondsOf(other_) - otherStart_) / Wall(); }

private:
    const pid_t other_;
    Clock::time_point start_;
    double self_ = 0;
    double otherStart_ = 0;
};

/// A bare libmosquitto subscriber of every load variable, in this process:
/// its processor use over `seconds` after the retained values have passed,
/// and the messages per second it received meanwhile.
std::pair<double, double> BareBaseline(std::uint16_t port, int items, double seconds)
{
    std::atomic<long> received{0};
    BareSubscriber subscriber(port, [&](std::string_view, std::string_view) { ++received; });
    std::vector<std::string> topics;
    for (int i = 0; i < items; ++i)
        topics.push_back(LoadTopic(i));
    subscriber.SubscribeTopics(topics);
    std::this_thread::sleep_for(1500ms);
    const long before = received;
    CpuMeter meter;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return {meter.SelfPercent(), static_cast<double>(received - before) / meter.Wall()};
}

int Run(const Options& options, char* program)
{
    const int items = options.items;
    test::TemporaryHome home;
    // Qt wants a private runtime folder.
    std::filesystem::permissions(home.Runtime(), std::filesystem::perms::owner_all);
    test::TestBroker broker(QuietBroker());
    test::SetDataPort(broker.Port());
    const std::string list = WriteList(home.Home(), "load", items);

    // Each variable changes once per second; the process ends by itself
    // should this one be killed and the parent-death signal miss it.
    LoadGenerator sim(ORVEK_SIM_PROGRAM, {"--port", std::to_string(broker.Port()), "--load", std::to_string(items),
                                          "--rate", std::to_string(items), "--seconds", "180"});
    if (!WaitForLoadProcess(broker.Port(), sim)) {
        std::fprintf(stderr, "bench_idle_cpu: the load process never ran\n");
        return 1;
    }
    std::printf("%d items, orvek-sim --load %d --rate %d, %.0f s measured, %u processors\n", items, items, items,
                options.seconds, std::thread::hardware_concurrency());
    std::fflush(stdout);

    const double baselineSeconds = std::min(options.seconds, 5.0);
    const auto [barePercent, bareRate] = BareBaseline(broker.Port(), items, baselineSeconds);
    std::printf("bare libmosquitto subscriber   %6.2f %% of a processor (%.0f messages/s over %.0f s)\n",
                barePercent, bareRate, baselineSeconds);
    std::fflush(stdout);

    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QApplication app(qtArgc, qtArgv);
    document::CMonitorDoc doc(false);
    std::unique_ptr<app::CMainFrame> frame = ShowMainFrame(doc);
    RunFor(0.3);
    views::WatchList& watchList = frame->DataView().List();
    const auto opening = Clock::now();
    if (!frame->OpenDocumentFile(list)) {
        std::fprintf(stderr, "bench_idle_cpu: the window did not open %s\n", list.c_str());
        return 1;
    }
    if (!RunUntil([&] { return RowsShowingValue(watchList) == items; }, 30)) {
        std::fprintf(stderr, "bench_idle_cpu: only %d of %d rows showed a value within 30 s\n",
                     RowsShowingValue(watchList), items);
        return 1;
    }
    std::printf("every row shows a value after  %6.2f s\n", Seconds(Clock::now() - opening));
    RunFor(1.0);

    CpuMeter meter(sim.Pid());
    RunFor(options.seconds);
    const double percent = meter.SelfPercent();
    const double simPercent = meter.OtherPercent();
    std::printf("monitor window                 %6.2f %% of a processor over %.1f s (library, document, window)\n",
                percent, meter.Wall());
    std::printf("orvek-sim meanwhile            %6.2f %%\n", simPercent);
    std::printf("window / bare libmosquitto     %6.2f\n", barePercent > 0 ? percent / barePercent : 0.0);
    PrintFigure(("cpu." + std::to_string(items)).c_str(), percent, barePercent, "%");

    frame->DataView().Shutdown(false);
    frame.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return qv::bench::WindowBenchmarkMain<Options>(argc, argv, "bench_idle_cpu",
                                                   "[--items N] [--seconds S]", ParseOptions, Run);
}
