// Loading a 10,000-item watch list (.vsd) and subscribing it through the
// monitor's document against a real broker, with orvek-sim publishing the
// items (its load process). Figures: the time to read the file, list and
// subscribe every item; the time until every row shows its first value;
// resident memory per item (growth of the resident set; the document runs
// first, so that it cannot reuse memory that a baseline freed). Baselines in
// the same run, after it, each until every first value has arrived: a bare
// libmosquitto client subscribing the same variables' value topics one by
// one, and the same URLs subscribed straight through the real-time library.
// The "figure|" lines (see FigureLine.h) give the three figures.
//
// Usage: bench_watch_list_load [items]

#include "FigureLine.h"
#include "LoadProcess.h"
#include "ProcessMeter.h"
#include "RawMqtt.h"

#include "network/RealTimeTestSupport.h"

#include "document/DocumentFile.h"
#include "document/MonitorDoc.h"
#include "fen/osdep/TextConversion.h"
#include "network/session/OrvekSession.h"
#include "views/watchlist/DocumentDataView.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <unordered_set>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace rt = network::realtime;

using bench::ResidentBytes;
using bench::Seconds;

std::string Url(int i)
{
    return bench::Url("load", i);
}

/// Counts the distinct handles that delivered a value.
class FirstValues final : public rt::IOrvekRealTimeReceiver3 {
public:
    std::int32_t QueryInterface(const rt::Guid&, void** out) override
    {
        *out = nullptr;
        return static_cast<std::int32_t>(0x80004002u);
    }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    void Notification3() override {}
    void Notification4() override {}
    void Notification5() override {}
    void Notification6() override {}
    void OnDataChange(std::int32_t handle, std::uint32_t, const value::VarData* v, std::uint64_t quality,
                      std::int32_t, const fen::AbsTime*) override
    {
        if (quality != 0 || v->Code() != value::TypeCode::Numeric)
            return;
        std::lock_guard lock(mutex_);
        if (seen_.insert(handle).second && seen_.size() == wanted_)
            done_.notify_all();
    }
    bool Wait(std::size_t wanted, std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex_);
        wanted_ = wanted;
        return done_.wait_for(lock, timeout, [&] { return seen_.size() >= wanted_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::set<std::int32_t> seen_;
    std::size_t wanted_ = 0;
};

/// Subscribes every URL straight through the library; seconds until every
/// first value arrived, or -1.
double SubscribeRaw(int items)
{
    network::session::IOrvekSession* session = nullptr;
    network::session::NewOrvekSession(&session);
    FirstValues receiver;
    rt::IOrvekRealTime* realTime = nullptr;
    rt::NewOrvekRealTime(session, &receiver, &realTime);
    std::vector<rt::ISubscription*> subscriptions;
    const auto start = Clock::now();
    for (int i = 0; i < items; ++i) {
        const fen::WString url = fen::osdep::ToWide(fen::String(Url(i).c_str()));
        rt::ISubscription* subscription = nullptr;
        realTime->Subscribe(url.c_str(), i + 1, nullptr, &subscription);
        subscriptions.push_back(subscription);
    }
    const bool all = receiver.Wait(static_cast<std::size_t>(items), 60s);
    const double seconds = Seconds(Clock::now() - start);
    for (auto* subscription : subscriptions)
        subscription->Release();
    realTime->Release();
    session->Release();
    return all ? seconds : -1;
}

/// Connects a bare libmosquitto client and subscribes the value topic of
/// every load variable one by one; seconds until each topic delivered a
/// value, or -1.
double SubscribeBare(std::uint16_t port, int items)
{
    std::vector<std::string> topics;
    for (int i = 0; i < items; ++i)
        topics.push_back(bench::LoadTopic(i));
    std::mutex mutex;
    std::condition_variable done;
    std::unordered_set<std::string> seen;
    const auto wanted = static_cast<std::size_t>(items);
    const auto start = Clock::now();
    bench::BareSubscriber subscriber(port, [&](std::string_view topic, std::string_view) {
        std::lock_guard lock(mutex);
        if (seen.emplace(topic).second && seen.size() == wanted)
            done.notify_all();
    });
    subscriber.SubscribeTopics(topics);
    std::unique_lock lock(mutex);
    const bool all = done.wait_for(lock, 60s, [&] { return seen.size() >= wanted; });
    return all ? Seconds(Clock::now() - start) : -1;
}

/// Waits up to 60 s until every load variable has a value on the broker,
/// with a bare client on one wildcard subscription and a bitmap: little
/// memory, none of it left for the document to reuse.
bool WaitForPlant(std::uint16_t port, int items)
{
    const std::string first = bench::LoadTopic(0);
    const std::string prefix = first.substr(0, first.rfind('/') + 1);
    std::mutex mutex;
    std::condition_variable done;
    std::vector<char> seen(static_cast<std::size_t>(items));
    int count = 0;
    bench::BareSubscriber subscriber(port, [&](std::string_view topic, std::string_view) {
        // ".../v000123": the index follows the 'v'.
        const auto at = topic.rfind('v');
        const std::string digits(at == std::string_view::npos ? std::string_view() : topic.substr(at + 1));
        const long index = digits.empty() ? -1 : std::strtol(digits.c_str(), nullptr, 10);
        std::lock_guard lock(mutex);
        if (index >= 0 && index < items && !seen[static_cast<std::size_t>(index)]) {
            seen[static_cast<std::size_t>(index)] = 1;
            if (++count == items)
                done.notify_all();
        }
    });
    subscriber.SubscribeTopics({prefix + "#"});
    std::unique_lock lock(mutex);
    return done.wait_for(lock, 60s, [&] { return count >= items; });
}

} // namespace

int main(int argc, char** argv)
{
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    test::TemporaryHome home;
    test::TestBroker broker(bench::QuietBroker());
    test::SetDataPort(broker.Port());
    bench::LoadGenerator sim(ORVEK_SIM_PROGRAM, {"--port", std::to_string(broker.Port()), "--load",
                                                 std::to_string(items), "--rate", "100", "--seconds", "300"});

    document::ItemBatch rows;
    for (int i = 0; i < items; ++i)
        rows.emplace_back(Url(i), value::TypeCode::Numeric, 1);
    const std::string path = (home.Home() / "load.vsd").string();
    document::SaveDocument(path, rows, document::WindowPlacement{});

    // The document comes first: memory freed by a run before it would be
    // reused by the document and make it look smaller.
    if (!WaitForPlant(broker.Port(), items)) {
        std::fprintf(stderr, "the load process never published all %d values\n", items);
        return 1;
    }

    const long residentBefore = ResidentBytes();
    const auto start = Clock::now();
    std::mutex mutex;
    std::condition_variable posted;
    long pending = 0;
    long applied = 0;
    double opened = 0, allShown = -1;
    long resident = 0;
    {
        document::CMonitorDoc doc(false);
        views::DocumentDataView view(doc, [&] {
            std::lock_guard lock(mutex);
            ++pending;
            posted.notify_one();
        });
        doc.OpenDocument(path);
        opened = Seconds(Clock::now() - start);

        // The user-interface thread: one change per notification, until
        // every row shows a value.
        std::vector<char> shown(static_cast<std::size_t>(items) + 1);
        int rowsShown = 0;
        views::WatchList& list = view.List();
        while (rowsShown < items && Clock::now() - start < 60s) {
            {
                std::unique_lock lock(mutex);
                if (!posted.wait_for(lock, 1s, [&] { return pending > 0; }))
                    continue;
                --pending;
            }
            ++applied;
            if (const auto handle = list.ApplyNextChange()) {
                const auto row = list.RowOf(*handle);
                if (row && !list.CellText(*row, views::Column::Value).empty() && *handle <= items &&
                    !shown[static_cast<std::size_t>(*handle)]) {
                    shown[static_cast<std::size_t>(*handle)] = 1;
                    ++rowsShown;
                }
            }
        }
        if (rowsShown == items)
            allShown = Seconds(Clock::now() - start);
        resident = ResidentBytes() - residentBefore;
        view.Shutdown(false);
    }
    const double raw = SubscribeRaw(items);
    const double bare = SubscribeBare(broker.Port(), items);
    if (bare < 0)
        std::fprintf(stderr, "the bare subscriber did not get all %d values within 60 s\n", items);

    std::printf("items                          %d\n", items);
    std::printf("open, list and subscribe       %.3f s (%.0f items/s)\n", opened, items / opened);
    std::printf("until every row shows a value  %.3f s (%ld changes applied)\n", allShown, applied);
    std::printf("same topics, bare libmosquitto %.3f s\n", bare);
    std::printf("document path / libmosquitto   %.2f\n", allShown / bare);
    std::printf("same URLs, bare library        %.3f s\n", raw);
    std::printf("document path / bare library   %.2f\n", allShown / raw);
    std::printf("resident memory per item       %.0f bytes (library, document and list)\n",
                static_cast<double>(resident) / items);
    bench::PrintFigure("load.open", opened, std::nullopt, "s");
    if (allShown >= 0)
        bench::PrintFigure("load.first", allShown, bare >= 0 ? std::optional(bare) : std::nullopt, "s");
    bench::PrintFigure("load.memory", static_cast<double>(resident) / items, std::nullopt, "bytes");
    return allShown < 0 ? 1 : 0;
}
