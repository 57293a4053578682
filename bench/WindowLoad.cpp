// The monitor's window under load: a main frame of 1280 x 800 pixels, shown
// and painted on the offscreen platform, whose watch list has 10,000 rows of
// orvek-sim's load process, driven flat out through a real broker.
//
// Figures, per phase: changes applied per second by the window's event loop
// (one ApplyNextChange per posted change event), the changes that arrived
// meanwhile (applied plus the growth of the queue), the lateness of a 10 ms
// precise timer (how long the event loop kept it waiting), paints of the
// table per second, and where the event loop spent its time. For the set-up:
// the rate the broker offers a bare subscriber, the time until every row
// shows a value and resident memory per row.
//
// Phases, in one run: the window shown under the real load; a second
// window, its rows on a process that is not there so that the network stays
// quiet, fed straight into its change queue from a thread (as the document
// does) shown, hidden, and at twice the rate; the watch list without
// widgets under the real load, its change events applied by a bare object on
// the same event loop.
//
// Usage: bench_window_load [--seconds S] [--rows N] [--rate R] [--qos 0|1] [--feed R]
//   --seconds  measured seconds of the window under the real load (1 to 15,
//              default 10; the other phases get 30 % of it)
//   --rows     rows and load variables (1 to 20000, default 10000)
//   --rate     changes per second asked of orvek-sim (default 1000000, more
//              than it can publish, so it runs flat out)
//   --qos      QoS of orvek-sim's value messages (default 1, its own default)
//   --feed     changes per second of the direct feed (default 100000)

#include "LoadProcess.h"
#include "ProcessMeter.h"
#include "RawMqtt.h"
#include "WindowSupport.h"

#include "network/RealTimeTestSupport.h"

#include "app/MainFrame.h"
#include "document/DocumentFile.h"
#include "document/MonitorDoc.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "views/qt/ChangePoster.h"
#include "views/qt/DataView.h"
#include "views/watchlist/DocumentDataView.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv;
using namespace qv::bench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace ChangeBits = fbfen::orvekclient::ChangeBits;

/// The whole run ends by itself after this, whatever state it is in.
constexpr auto kHardLimit = 85s;
constexpr int kProbeIntervalMs = 10;

struct Options {
    double seconds = 10.0;
    int rows = 10000;
    double rate = 1e6;
    int qos = 1;
    double feed = 1e5;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            return false;
        char* end = nullptr;
        const double number = std::strtod(argv[++i], &end);
        if (end == argv[i] || *end != '\0' || !(number >= 0))
            return false;
        if (name == "--seconds" && number >= 1 && number <= 15)
            options.seconds = number;
        else if (name == "--rows" && number >= 1 && number <= 20000)
            options.rows = static_cast<int>(number);
        else if (name == "--rate" && number > 0 && number <= 1e7)
            options.rate = number;
        else if (name == "--qos" && (number == 0 || number == 1))
            options.qos = static_cast<int>(number);
        else if (name == "--feed" && number > 0 && number <= 1e7)
            options.feed = number;
        else
            return false;
    }
    return true;
}

/// The machine's 1-minute load average: other work competes for the processors.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string first;
    file >> first;
    return first;
}

/// Ends the process when the run overruns its limit: the broker and the
/// load process die with it (parent-death signal), the folders are removed.
class Watchdog {
public:
    Watchdog(Clock::duration limit, std::vector<std::filesystem::path> folders)
        : thread_([this, limit, folders = std::move(folders)] {
              std::unique_lock lock(mutex_);
              if (done_.wait_for(lock, limit, [this] { return finished_; }))
                  return;
              std::fprintf(stderr, "bench_window_load: overran %.0f s, giving up\n", Seconds(limit));
              for (const auto& folder : folders) {
                  std::error_code ignored;
                  std::filesystem::remove_all(folder, ignored);
              }
              _exit(3);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

/// Where the event loop's time goes, by the kind of event it dispatched.
enum Kind { kChange, kPaint, kQueuedCall, kTimer, kOther, kKinds };
constexpr std::array<const char*, kKinds> kKindNames{"change events", "window paints", "queued calls", "timers",
                                                     "other events"};

struct Counters {
    long changeEvents = 0;
    long tablePaints = 0;
    std::array<long, kKinds> events{};
    std::array<double, kKinds> busy{}; // seconds

    Counters operator-(const Counters& earlier) const
    {
        Counters d = *this;
        d.changeEvents -= earlier.changeEvents;
        d.tablePaints -= earlier.tablePaints;
        for (int k = 0; k < kKinds; ++k) {
            d.events[k] -= earlier.events[k];
            d.busy[k] -= earlier.busy[k];
        }
        return d;
    }
};

/// The application, timing each event the loop dispatches (nested ones are
/// part of their outer event's time) and counting the change events of one
/// receiver and the paints of one widget.
class InstrumentedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    void Watch(const QObject* changeTarget, const QObject* paintTarget)
    {
        changeTarget_ = changeTarget;
        paintTarget_ = paintTarget;
    }
    const Counters& Totals() const noexcept { return totals_; }

    bool notify(QObject* receiver, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == views::ChangePoster::EventType() && receiver == changeTarget_)
            ++totals_.changeEvents;
        if (type == QEvent::Paint && receiver == paintTarget_)
            ++totals_.tablePaints;
        if (depth_ > 0)
            return Dispatch(receiver, event);
        const Kind kind = type == views::ChangePoster::EventType() ? kChange
                          : type == QEvent::UpdateRequest          ? kPaint
                          : type == QEvent::MetaCall               ? kQueuedCall
                          : type == QEvent::Timer                  ? kTimer
                                                                   : kOther;
        const auto start = Clock::now();
        const bool result = Dispatch(receiver, event);
        totals_.busy[kind] += Seconds(Clock::now() - start);
        ++totals_.events[kind];
        return result;
    }

private:
    bool Dispatch(QObject* receiver, QEvent* event)
    {
        struct Nesting {
            int& depth;
            explicit Nesting(int& d) : depth(d) { ++depth; }
            ~Nesting() { --depth; }
        } nesting(depth_);
        return QApplication::notify(receiver, event);
    }

    const QObject* changeTarget_ = nullptr;
    const QObject* paintTarget_ = nullptr;
    int depth_ = 0;
    Counters totals_;
};

/// A 10 ms precise timer; each tick's lateness is how much longer than
/// 10 ms it came after the one before.
class LatencyProbe {
public:
    LatencyProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kProbeIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const auto now = Clock::now();
            lateness_.push_back(std::max(0.0, Seconds(now - last_) * 1000.0 - kProbeIntervalMs));
            last_ = now;
        });
    }
    void Start()
    {
        lateness_.clear();
        last_ = Clock::now();
        timer_.start();
    }
    /// Stops, and counts the time since the last tick as one more wait.
    std::vector<double> Stop()
    {
        timer_.stop();
        lateness_.push_back(std::max(0.0, Seconds(Clock::now() - last_) * 1000.0 - kProbeIntervalMs));
        std::sort(lateness_.begin(), lateness_.end());
        return lateness_;
    }

private:
    QTimer timer_;
    Clock::time_point last_;
    std::vector<double> lateness_; // ms
};

double Percentile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return -1;
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

/// Delivers changes straight into a watch list's queue from a thread of its
/// own, as the document does, `rate` per second paced in 1 ms steps, each to
/// one of `handles` picked at random (orvek-sim goes round robin, which
/// seldom touches the few rows on screen; random rows make every turn of the
/// event loop repaint the table).
class DirectFeed {
public:
    DirectFeed(views::WatchList::ChangeQueuePtr queue, std::vector<std::int32_t> handles, double rate)
        : queue_(std::move(queue)), handles_(std::move(handles)), thread_([this, rate] { Run(rate); })
    {
    }
    ~DirectFeed()
    {
        stop_ = true;
        thread_.join();
    }
    long Delivered() const { return delivered_; }

private:
    void Run(double rate)
    {
        std::mt19937 random(7);
        std::normal_distribution<double> step(0.0, 1.0);
        std::uniform_int_distribution<std::size_t> pick(0, handles_.size() - 1);
        std::vector<double> values(handles_.size());
        const auto start = Clock::now();
        std::uint64_t sent = 0;
        while (!stop_) {
            const auto due = static_cast<std::uint64_t>(Seconds(Clock::now() - start) * rate);
            // At most 1000 at once, so that a feed that fell behind still stops promptly.
            for (int burst = 0; sent < due && burst < 1000; ++sent, ++burst) {
                const std::size_t index = pick(random);
                values[index] += step(random);
                fbfen::orvekclient::DataChangePacket packet;
                packet.handle = handles_[index];
                packet.changeMask = ChangeBits::Value | ChangeBits::Timestamp;
                packet.timestamp = Now();
                packet.value = value::VarData::MakeNumeric(values[index]);
                queue_->Deliver(packet);
                delivered_.store(static_cast<long>(sent + 1), std::memory_order_relaxed);
            }
            if (sent >= due)
                std::this_thread::sleep_for(1ms);
        }
    }
    /// The current time, counted from 1904 as the network does.
    static fen::AbsTime Now() { return NetworkTime(std::chrono::system_clock::now()); }

    views::WatchList::ChangeQueuePtr queue_;
    std::vector<std::int32_t> handles_;
    std::atomic<bool> stop_{false};
    std::atomic<long> delivered_{0};
    std::thread thread_;
};

/// Applies each posted change to a watch list that has no widget, as the
/// window's view does, counting the changes that reached a row.
class BareReceiver final : public QObject {
public:
    explicit BareReceiver(QObject* parent) : QObject(parent) {}
    void SetList(views::WatchList* list) noexcept { list_ = list; }
    long Changed() const noexcept { return changed_; }

    bool event(QEvent* event) override
    {
        if (event->type() != views::ChangePoster::EventType())
            return QObject::event(event);
        if (list_ != nullptr) {
            try {
                if (list_->ApplyNextChange())
                    ++changed_;
            } catch (const std::exception&) {
                // Dropped as the window drops it.
            }
        }
        return true;
    }

private:
    views::WatchList* list_ = nullptr;
    long changed_ = 0;
};

struct Phase {
    std::string name;
    double seconds = 0;
    long applied = 0;        // ApplyNextChange calls
    long backlogStart = 0;   // changes queued at the start
    long backlogEnd = 0;     // and at the end
    long fed = -1;           // changes the direct feed delivered, when fed
    std::vector<double> lateness;
    Counters delta;
    bool counted = false;    // whether paints were counted

    double AppliedPerSecond() const { return static_cast<double>(applied) / seconds; }
    /// Applied, and what the queue grew by.
    double ArrivedPerSecond() const
    {
        return static_cast<double>(applied + backlogEnd - backlogStart) / seconds;
    }
};

/// Warms up, then measures the event loop for `seconds` while changes come.
Phase Measure(InstrumentedApplication& app, std::string name, views::WatchList& list, double warmup,
              double seconds, bool paints, const DirectFeed* feed = nullptr)
{
    RunFor(warmup);
    Phase phase;
    phase.name = std::move(name);
    phase.counted = paints;
    const long fedBefore = feed != nullptr ? feed->Delivered() : 0;
    const Counters before = app.Totals();
    phase.backlogStart = static_cast<long>(list.PendingChanges());
    LatencyProbe probe;
    const auto start = Clock::now();
    probe.Start();
    RunFor(seconds);
    phase.lateness = probe.Stop();
    phase.seconds = Seconds(Clock::now() - start);
    phase.backlogEnd = static_cast<long>(list.PendingChanges());
    phase.delta = app.Totals() - before;
    phase.applied = phase.delta.changeEvents;
    if (feed != nullptr)
        phase.fed = feed->Delivered() - fedBefore;
    return phase;
}

double BusySeconds(const Phase& p)
{
    double busy = 0;
    for (int k = 0; k < kKinds; ++k)
        busy += p.delta.busy[k];
    return busy;
}

void PrintPhases(const std::vector<Phase>& phases)
{
    std::printf("\n%-32s %5s %9s %9s %15s %6s %6s %6s %5s %6s %5s %7s\n", "phase", "secs", "applied/s", "arrived/s",
                "queued start>end", "p50ms", "p99ms", "maxms", "ticks", "paint/s", "busy%", "us/chg");
    for (const Phase& p : phases) {
        char queued[32];
        std::snprintf(queued, sizeof queued, "%ld>%ld", p.backlogStart, p.backlogEnd);
        char paints[16] = "-";
        if (p.counted)
            std::snprintf(paints, sizeof paints, "%.0f", static_cast<double>(p.delta.tablePaints) / p.seconds);
        std::printf("%-32s %5.2f %9.0f %9.0f %15s %6.1f %6.1f %6.1f %5zu %7s %5.1f %7.2f\n", p.name.c_str(),
                    p.seconds, p.AppliedPerSecond(), p.ArrivedPerSecond(),
                    queued, Percentile(p.lateness, 0.5), Percentile(p.lateness, 0.99), p.lateness.back(),
                    p.lateness.size(), paints, 100 * BusySeconds(p) / p.seconds,
                    p.applied > 0 ? 1e6 * BusySeconds(p) / static_cast<double>(p.applied) : 0.0);
    }
    for (const Phase& p : phases)
        if (p.fed >= 0)
            std::printf("%s: fed %.0f/s directly, %.0f/s more came from the network\n", p.name.c_str(),
                        static_cast<double>(p.fed) / p.seconds,
                        std::max(0.0, p.ArrivedPerSecond() - static_cast<double>(p.fed) / p.seconds));
    std::printf("\nevent-loop time by kind of event (share of wall time, mean per event, events)\n");
    for (const Phase& p : phases) {
        std::printf("  %s\n", p.name.c_str());
        for (int k = 0; k < kKinds; ++k) {
            if (p.delta.events[k] == 0)
                continue;
            std::printf("    %-14s %5.1f %%  %9.1f us  x %ld\n", kKindNames[k], 100 * p.delta.busy[k] / p.seconds,
                        1e6 * p.delta.busy[k] / static_cast<double>(p.delta.events[k]), p.delta.events[k]);
        }
        std::printf("    %-14s %5.1f %%\n", "outside events", 100 * (1 - BusySeconds(p) / p.seconds));
    }
}

/// Value messages per second that the broker hands a bare libmosquitto
/// subscriber of every load variable, counted for `seconds` after a second
/// for the retained values to pass: what the network offers any monitor.
double NetworkRate(std::uint16_t port, int qos, double seconds)
{
    mosquitto_lib_init();
    std::atomic<long> received{0};
    mosquitto* client = mosquitto_new(nullptr, true, &received);
    if (client == nullptr)
        return -1;
    mosquitto_message_callback_set(client, [](mosquitto*, void* count, const mosquitto_message*) {
        static_cast<std::atomic<long>*>(count)->fetch_add(1, std::memory_order_relaxed);
    });
    double rate = -1;
    if (mosquitto_connect(client, test::TestBroker::Host(), port, 10) == MOSQ_ERR_SUCCESS
        && mosquitto_subscribe(client, nullptr, "orvek/v1/load/value/#", qos) == MOSQ_ERR_SUCCESS
        && mosquitto_loop_start(client) == MOSQ_ERR_SUCCESS) {
        std::this_thread::sleep_for(1s);
        const long before = received;
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        rate = static_cast<double>(received - before) / Seconds(Clock::now() - start);
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
    }
    mosquitto_destroy(client);
    return rate;
}

/// orvek-sim's load process for `rows` variables, running.
std::unique_ptr<LoadGenerator> StartLoad(const Options& options, std::uint16_t port)
{
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", options.rate);
    auto sim = std::make_unique<LoadGenerator>(
        ORVEK_SIM_PROGRAM, std::vector<std::string>{"--port", std::to_string(port), "--load",
                                                    std::to_string(options.rows), "--rate", rate, "--qos",
                                                    std::to_string(options.qos), "--seconds",
                                                    std::to_string(std::chrono::seconds(kHardLimit).count())});
    if (!WaitForLoadProcess(port, *sim))
        throw std::runtime_error("the load process never ran");
    return sim;
}

/// Runs the event loop until no change has come for 300 ms (the network has
/// nothing more on its way) or `timeout` passes; the seconds it took.
double Drain(const InstrumentedApplication& app, views::WatchList& list, double timeout)
{
    const auto start = Clock::now();
    auto quietSince = start;
    long seen = app.Totals().changeEvents;
    RunUntil(
        [&] {
            if (list.PendingChanges() != 0 || app.Totals().changeEvents != seen)
                quietSince = Clock::now();
            seen = app.Totals().changeEvents;
            return Clock::now() - quietSince > 300ms;
        },
        timeout);
    return Seconds(Clock::now() - start);
}

/// A main frame over `doc`, shown at 1280 x 800, its changes and paints
/// counted by `app`.
std::unique_ptr<app::CMainFrame> ShowFrame(InstrumentedApplication& app, document::CMonitorDoc& doc)
{
    auto frame = ShowMainFrame(doc);
    views::CDataView& view = frame->DataView();
    // The frame gives the watch list a quarter of its height; dragged to
    // most of it, as an operator watching many rows would, so that each
    // paint covers a realistic table.
    if (auto* splitter = qobject_cast<QSplitter*>(view.parentWidget()))
        splitter->setSizes({splitter->height() - 120, 120});
    app.Watch(&view, view.viewport());
    RunFor(0.3);
    return frame;
}

/// Closes the frame's list (ending its subscriptions) and the frame.
void CloseFrame(InstrumentedApplication& app, std::unique_ptr<app::CMainFrame>& frame)
{
    app.Watch(nullptr, nullptr);
    frame->DataView().Shutdown(false);
    frame.reset();
}

int Run(const Options& options, char* program)
{
    const auto begin = Clock::now();
    const int rows = options.rows;
    test::TemporaryHome home;
    // Qt wants a private runtime folder.
    std::filesystem::permissions(home.Runtime(), std::filesystem::perms::owner_all);
    test::TestBroker broker;
    Watchdog watchdog(kHardLimit, {home.Home().parent_path(), broker.Directory()});
    test::SetDataPort(broker.Port());
    const std::string loadList = WriteList(home.Home(), "load", rows);
    // Variables of a process that is not there: rows that the network
    // leaves alone once it has said so.
    const std::string idleList = WriteList(home.Home(), "idle", rows);

    std::unique_ptr<LoadGenerator> sim = StartLoad(options, broker.Port());
    const double shortSeconds = 0.3 * options.seconds;
    std::printf("rows %d; orvek-sim --load %d --rate %.0f --qos %d; %.0f s measured after 2 s warm-up, "
                "other phases %.0f s; %u processors, load average %s\n",
                rows, rows, options.rate, options.qos, options.seconds, shortSeconds,
                std::thread::hardware_concurrency(), LoadAverage().c_str());
    std::printf("%-44s %.0f messages/s\n", "network offers (bare libmosquitto subscriber)",
                NetworkRate(broker.Port(), options.qos, 2));
    std::fflush(stdout);

    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    InstrumentedApplication app(qtArgc, qtArgv);
    std::vector<Phase> phases;
    double allShown = -1;

    // The window under the real load.
    {
        document::CMonitorDoc doc(false);
        std::unique_ptr<app::CMainFrame> frame = ShowFrame(app, doc);
        views::CDataView& view = frame->DataView();
        views::WatchList& list = view.List();
        const long residentBefore = ResidentKiB();
        const auto start = Clock::now();
        if (!frame->OpenDocumentFile(loadList))
            return 1;
        const double opened = Seconds(Clock::now() - start);
        if (RunUntil([&] { return RowsShowingValue(list) == rows; }, 20))
            allShown = Seconds(Clock::now() - start);
        const long residentAfter = ResidentKiB();
        std::printf("window %dx%d, table viewport %dx%d (%d rows visible), %d rows listed\n", frame->width(),
                    frame->height(), view.viewport()->width(), view.viewport()->height(),
                    view.viewport()->height() / std::max(1, view.verticalHeader()->defaultSectionSize()),
                    list.RowCount());
        std::printf("\n%-44s %.3f s\n", "open, list and subscribe (file open)", opened);
        std::printf("%-44s %.3f s%s\n", "until every row shows a value", allShown, allShown < 0 ? " (never)" : "");
        std::printf("%-44s %.0f bytes (VmRSS %ld -> %ld KiB)\n", "resident memory per row",
                    1024.0 * static_cast<double>(residentAfter - residentBefore) / rows, residentBefore,
                    residentAfter);
        std::fflush(stdout);
        phases.push_back(Measure(app, "window shown, real load", list, 2, options.seconds, true));
        std::printf("%-44s %.0f MiB\n", "orvek-sim resident memory by then", sim->ResidentKiB() / 1024.0);
        CloseFrame(app, frame);
    }
    // The real load on the watch list alone: no model, no widgets.
    {
        document::CMonitorDoc doc(false);
        BareReceiver receiver(&app);
        const std::shared_ptr<views::ChangePoster> poster = views::ChangePoster::Create(&receiver);
        {
            views::DocumentDataView core(doc, [poster] { poster->Post(); });
            receiver.SetList(&core.List());
            app.Watch(&receiver, nullptr);
            const long callsBefore = app.Totals().changeEvents;
            doc.OpenDocument(loadList);
            if (RunUntil([&] { return RowsShowingValue(core.List()) == rows; }, 15))
                phases.push_back(Measure(app, "watch list alone, real load", core.List(), 1, shortSeconds, false));
            else
                std::fprintf(stderr, "bench_window_load: the bare watch list never showed every row\n");
            std::printf("%-44s %ld of %ld\n", "list alone: ApplyNextChange calls with a row",
                        receiver.Changed(), app.Totals().changeEvents - callsBefore);
            app.Watch(nullptr, nullptr);
            core.Shutdown(false);
            poster->Detach();
            receiver.SetList(nullptr);
        }
    }
    // The load goes: what the broker still holds for a slow reader would
    // otherwise keep coming for many seconds.
    sim.reset();

    // The window fed straight into its change queue, the network quiet:
    // shown, hidden, and at twice the rate.
    {
        document::CMonitorDoc doc(false);
        std::unique_ptr<app::CMainFrame> frame = ShowFrame(app, doc);
        views::WatchList& list = frame->DataView().List();
        if (!frame->OpenDocumentFile(idleList))
            return 1;
        Drain(app, list, 5);
        std::vector<std::int32_t> handles;
        for (int row = 0; row < list.RowCount(); ++row)
            handles.push_back(list.HandleAt(row));
        const auto fed = [&](const char* shown, double rate) {
            char name[64];
            std::snprintf(name, sizeof name, "window %s, fed %.0fk/s", shown, rate / 1000);
            DirectFeed feed(list.Queue(), handles, rate);
            phases.push_back(Measure(app, name, list, 0.5, shortSeconds, true, &feed));
        };
        fed("shown", options.feed);
        frame->hide();
        fed("hidden", options.feed);
        frame->show();
        fed("shown", 2 * options.feed);
        CloseFrame(app, frame);
    }

    PrintPhases(phases);
    std::printf("\n");
    const auto cost = [](const Phase& p) { return BusySeconds(p) / static_cast<double>(std::max(1L, p.applied)); };
    const auto find = [&](const char* name) -> const Phase* {
        for (const Phase& p : phases)
            if (p.name.rfind(name, 0) == 0)
                return &p;
        return nullptr;
    };
    const Phase* real = find("window shown, real");
    const Phase* alone = find("watch list alone");
    const Phase* shownFed = find("window shown, fed");
    const Phase* hiddenFed = find("window hidden, fed");
    if (real != nullptr && alone != nullptr) {
        std::printf("%-44s %.2f\n", "applied/s under real load, window / alone",
                    real->AppliedPerSecond() / alone->AppliedPerSecond());
        std::printf("%-44s %.2f\n", "loop time per change, window / alone (real)", cost(*real) / cost(*alone));
    }
    if (shownFed != nullptr && hiddenFed != nullptr)
        std::printf("%-44s %.2f\n", "loop time per change, shown / hidden (fed)", cost(*shownFed) / cost(*hiddenFed));
    // A feed of exactly 100,000/s applies that much give or take the queue
    // at either end: 1 % is allowed for it.
    for (const Phase& p : phases) {
        if (p.name.rfind("window shown", 0) != 0)
            continue;
        const bool met = p.AppliedPerSecond() >= 99000 && Percentile(p.lateness, 0.99) < 50;
        std::printf("goal 100000/s, p99 < 50 ms: %-32s %s (%.0f/s, p99 %.1f ms)\n", p.name.c_str(),
                    met ? "met" : "not met", p.AppliedPerSecond(), Percentile(p.lateness, 0.99));
    }
    std::printf("%-44s %.1f s\n", "whole run", Seconds(Clock::now() - begin));
    return allShown < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    return qv::bench::WindowBenchmarkMain<Options>(argc, argv, "bench_window_load",
                                                   "[--seconds S] [--rows N] [--rate R] [--qos 0|1] [--feed R]", ParseOptions, Run);
}
