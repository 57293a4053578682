// Publish-to-cell-text latency: a raw publisher sends value messages of one
// variable at a fixed rate, each carrying its sequence number, and the time
// until the watch list's Value cell for that row shows the number is taken.
// The path is the monitor's own: the document subscribes the row's item
// through the client and the real-time library and feeds the watch list's
// change queue; a thread of the list's own, standing in for the
// user-interface thread, applies one change per notification; the list's
// observer (the notice the Qt model gets) reads the cell text. Baseline in
// the same run: a bare libmosquitto subscriber's publish-to-receive latency
// at the same rate. Each gets its time at a rate in three rounds, taking
// turns at going first (what ran just before can slow a run down), each
// round on a fresh subscriber and variable; the median and 99th percentile
// are over all rounds, a message that never shows counting as slower than
// any that did.
//
// Usage: bench_cell_latency [seconds per rate] [rate per second...]
//   default 3 s at 1000 and at 20000 changes per second. The "figure|"
//   lines (see FigureLine.h) give the median against the bare subscriber's,
//   keyed by the rate.

#include "FigureLine.h"
#include "RawMqtt.h"

#include "document/MonitorDoc.h"
#include "views/watchlist/DocumentDataView.h"
#include "views/watchlist/WatchListObserver.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace qv;
using namespace qv::bench;
using namespace std::chrono_literals;

/// What the notifier shares with the list's thread; it may be called just
/// after the list is gone, so it holds this and not the list.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable wake;
    long pending = 0; // notifications not yet answered with ApplyNextChange
    std::deque<std::function<void()>> tasks;
    bool stop = false;

    void Notify()
    {
        {
            std::lock_guard lock(mutex);
            ++pending;
        }
        wake.notify_one();
    }
};

/// A watch list over a monitor document, driven by a thread of its own as
/// the window drives it, tallying the numbers its Value cells show.
class CellSubscriber final : public Subscriber, private views::WatchListObserver {
public:
    CellSubscriber() : view_(doc_, [mailbox = mailbox_] { mailbox->Notify(); })
    {
        view_.List().SetObserver(this);
        thread_ = std::thread([this] { Run(); });
    }
    ~CellSubscriber() override
    {
        {
            std::lock_guard lock(mailbox_->mutex);
            mailbox_->stop = true;
        }
        mailbox_->wake.notify_one();
        thread_.join();
        view_.List().SetObserver(nullptr);
        view_.Shutdown(false);
    }
    CellSubscriber(const CellSubscriber&) = delete;
    CellSubscriber& operator=(const CellSubscriber&) = delete;

    const char* Name() const override { return "document and watch list"; }
    void Subscribe(const std::vector<std::string>& paths) override
    {
        document::ItemBatch batch;
        for (const std::string& path : paths)
            batch.emplace_back("\\\\localhost\\" + std::string(kProcess) + "\\" + path, value::TypeCode::Numeric, 1);
        Call([&] { view_.AddItems(batch); });
    }

private:
    // views::WatchListObserver, on the list's thread.
    void CellsChanged(int row, std::uint32_t columns) override
    {
        if ((columns & (1u << views::Column::Value)) == 0)
            return;
        const std::string& text = view_.List().CellText(row, views::Column::Value);
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (end != text.c_str())
            tally.Arrived(number);
    }

    /// Runs `task` on the list's thread and waits for it.
    void Call(const std::function<void()>& task)
    {
        std::promise<void> done;
        {
            std::lock_guard lock(mailbox_->mutex);
            mailbox_->tasks.emplace_back([&] {
                task();
                done.set_value();
            });
        }
        mailbox_->wake.notify_one();
        done.get_future().get();
    }

    void Run()
    {
        Mailbox& box = *mailbox_;
        std::unique_lock lock(box.mutex);
        for (;;) {
            box.wake.wait(lock, [&] { return box.stop || box.pending > 0 || !box.tasks.empty(); });
            if (box.stop)
                return;
            if (!box.tasks.empty()) {
                const std::function<void()> task = std::move(box.tasks.front());
                box.tasks.pop_front();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            --box.pending;
            lock.unlock();
            try {
                view_.List().ApplyNextChange();
            } catch (const std::exception& error) {
                // Dropped, as the window drops it.
                std::fprintf(stderr, "bench_cell_latency: change dropped: %s\n", error.what());
            }
            lock.lock();
        }
    }

    const std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    document::CMonitorDoc doc_{false};
    views::DocumentDataView view_;
    std::thread thread_;
};

void Print(const char* name, const Latency& latency)
{
    std::printf("  %-24s median %s%8.1f us  p99 %8.1f us  (%zu of %zu shown)\n", name,
                latency.lowerBound ? ">" : " ", latency.median, latency.p99, latency.received, latency.sent);
}

} // namespace

int main(int argc, char** argv)
{
    constexpr int kRounds = 3;
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 3.0;
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i)
        rates.push_back(std::atoi(argv[i]));
    if (rates.empty())
        rates = {1000, 20000};
    if (!(seconds > 0 && seconds <= 30) || std::any_of(rates.begin(), rates.end(), [&](int rate) {
            return rate <= 0 || rate > 1000000 || rate * seconds < kRounds;
        })) {
        std::fprintf(stderr, "usage: bench_cell_latency [seconds per rate, up to 30] [rate per second...]\n");
        return 2;
    }

    try {
        test::TemporaryHome home;
        test::TestBroker broker(QuietBroker());
        test::SetDataPort(broker.Port());
        test::RawClient control(broker.Port());
        std::size_t variables = 0;
        PublishProcess(control, 2 * kRounds * rates.size());

        int result = 0;
        for (const int rate : rates) {
            std::printf("publish to cell text, %d changes per second, %d rounds of %.2f s:\n", rate, kRounds,
                        seconds / kRounds);
            std::fflush(stdout);
            Latencies cells;
            Latencies bares;
            const auto measureCells = [&] {
                CellSubscriber subscriber;
                cells.Add(MeasureLatencies(subscriber, broker.Port(), variables++, rate, seconds / kRounds));
            };
            const auto measureBare = [&] {
                BareSubscriber subscriber(broker.Port());
                bares.Add(MeasureLatencies(subscriber, broker.Port(), variables++, rate, seconds / kRounds));
            };
            for (int round = 0; round < kRounds; ++round) {
                if (round % 2 == 0) {
                    measureCells();
                    measureBare();
                } else {
                    measureBare();
                    measureCells();
                }
            }
            const Latency cell = Summarize(std::move(cells));
            const Latency bare = Summarize(std::move(bares));
            Print("document and watch list", cell);
            Print("bare libmosquitto", bare);
            if (cell.received == 0 || bare.received == 0) {
                result = 1;
                continue;
            }
            std::printf("  ratio                    median %9.2f     p99 %8.2f\n", cell.median / bare.median,
                        cell.p99 / bare.p99);
            PrintFigure(("cell." + std::to_string(rate)).c_str(), cell.median, bare.median, "us", cell.lowerBound);
        }
        return result;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_cell_latency: %s\n", error.what());
        return 1;
    }
}
