// Changes per second, publish-to-receive latency and memory per subscription
// of the real-time library, measured against a bare libmosquitto subscriber
// on the same broker in the same run.
//
// Changes per second: the subscriber is held (its receiving thread blocks in
// the first change) while a raw publisher sends N value messages, spread
// evenly over V variables (100 unless given), at full speed; the broker
// queues them (max_queued_messages 0 lifts its limit, so none is dropped).
// Then the subscriber is let go and the time until the last change arrives
// gives its rate: what the subscriber can take, not what the publisher can
// send. A subscriber that has not taken them all within 30 s is rated by
// what it took in that time.
//
// Changes lost: those the bare subscriber received and the library did not
// pass on; after a 30 s run out of time, counted once nothing more has
// arrived for a second (or 15 s later at most).
//
// Latency: the publisher sends the changes of one variable at a fixed rate;
// each carries its sequence number, and the receiver looks up when it was
// sent (steady clock, the same process). Median and 99th percentile.
//
// Memory: resident set before and after 10,000 subscriptions to distinct
// variables, each with a retained value, once all have delivered it.
//
// Usage: bench_realtime_throughput [changes] [latency rate per second] [latency seconds] [variables]
//   latency seconds 0 leaves the latency out. The "figure|" lines (see
//   FigureLine.h) give changes per second and changes lost against the bare
//   subscriber, keyed by the number of variables.

#include "FigureLine.h"
#include "ProcessMeter.h"
#include "RawMqtt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace qv::bench;
namespace rt = qv::network::realtime;
namespace proto = qv::network::protocol;
using qv::value::VarData;
using namespace std::chrono_literals;

class TallyReceiver final : public rt::IOrvekRealTimeReceiver3 {
public:
    explicit TallyReceiver(Tally& tally) : tally_(tally) {}
    std::int32_t QueryInterface(const rt::Guid&, void** out) override
    {
        *out = nullptr;
        return static_cast<std::int32_t>(0x80004002u);
    }
    std::uint32_t AddRef() override { return 2; } // lives on the stack
    std::uint32_t Release() override { return 1; }
    void Notification3() override {}
    void Notification4() override {}
    void Notification5() override {}
    void Notification6() override {}
    void OnDataChange(std::int32_t, std::uint32_t, const VarData* value, std::uint64_t quality, std::int32_t,
                      const qv::fen::AbsTime*) override
    {
        if (quality == 0)
            tally_.Arrived(value->ToDouble());
    }

private:
    Tally& tally_;
};

class RealTimeSubscriber final : public Subscriber {
public:
    RealTimeSubscriber() { rt::NewOrvekRealTime(nullptr, &receiver_, &realTime_); }
    ~RealTimeSubscriber() override
    {
        for (auto* subscription : subscriptions_)
            subscription->Release();
        realTime_->Release();
    }
    const char* Name() const override { return "network/realtime"; }
    void Subscribe(const std::vector<std::string>& paths) override
    {
        for (const std::string& path : paths) {
            std::u16string url = u"\\\\localhost\\bench\\";
            url.append(path.begin(), path.end());
            rt::ISubscription* subscription = nullptr;
            realTime_->Subscribe(url.c_str(), static_cast<std::int32_t>(subscriptions_.size()), nullptr,
                                 &subscription);
            subscriptions_.push_back(subscription);
        }
    }

private:
    TallyReceiver receiver_{tally};
    rt::IOrvekRealTime* realTime_ = nullptr;
    std::vector<rt::ISubscription*> subscriptions_;
};

struct Throughput {
    double perSecond = 0;
    std::size_t received = 0; // changes that arrived in the end
    bool started = false;     // the first values arrived and the changes were sent
};

Throughput ChangesPerSecond(Subscriber& subscriber, std::uint16_t port, const std::vector<std::string>& topics,
                            const std::vector<std::string>& payloads)
{
    const std::size_t variables = topics.size();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < variables; ++i)
        paths.push_back(VariableName(i));
    subscriber.tally.Reset(variables, false);
    subscriber.Subscribe(paths);
    if (!subscriber.tally.Wait(60s)) {
        std::printf("  %s: only %zu of %zu first values arrived within 60 s\n", subscriber.Name(),
                    subscriber.tally.Count(), variables);
        return {};
    }

    subscriber.tally.Reset(payloads.size(), false);
    subscriber.tally.Hold(true);
    FastPublisher publisher(port);
    for (std::size_t i = 0; i < payloads.size(); ++i)
        publisher.Send(topics[i % variables], payloads[i]);
    const bool flushed = publisher.Flush();
    const auto start = Clock::now();
    subscriber.tally.Hold(false);
    if (!flushed) {
        std::printf("  %s: the broker did not take the changes within 30 s\n", subscriber.Name());
        return {};
    }
    Throughput result;
    result.started = true;
    if (const auto end = subscriber.tally.Wait(30s)) {
        result.perSecond = static_cast<double>(payloads.size()) / std::chrono::duration<double>(*end - start).count();
        result.received = payloads.size();
        return result;
    }
    const std::size_t count = subscriber.tally.Count();
    result.perSecond = static_cast<double>(count) / std::chrono::duration<double>(Clock::now() - start).count();
    // A change counts as lost only once nothing more comes.
    result.received = subscriber.tally.WaitQuiet(1s, 15s);
    std::printf("  %s: only %zu of %zu changes arrived within 30 s, %zu in the end\n", subscriber.Name(), count,
                payloads.size(), result.received);
    return result;
}

/// Subscribes `count` variables from `offset` on, clear of those of the other runs.
double BytesPerSubscription(qv::test::RawClient& publisher, std::size_t offset, std::size_t count)
{
    proto::Catalogue catalogue;
    for (std::size_t i = 0; i < offset + count; ++i)
        catalogue.variables.push_back({VariableName(i), 3, 0, 1});
    publisher.Publish(proto::ProcessTopic(kProcess, proto::TopicKind::Catalogue), proto::EncodeCatalogue(catalogue));
    for (std::size_t i = offset; i < offset + count; ++i)
        publisher.Publish(ValueTopic(VariableName(i)), ValuePayload(static_cast<double>(i)));

    std::vector<std::string> paths;
    for (std::size_t i = offset; i < offset + count; ++i)
        paths.push_back(VariableName(i));
    const long before = ResidentBytes();
    RealTimeSubscriber subscriber;
    subscriber.tally.Reset(count, false);
    subscriber.Subscribe(paths);
    if (!subscriber.tally.Wait(30s)) {
        std::printf("memory: only %zu of %zu subscriptions delivered their value\n", subscriber.tally.Count(), count);
        return 0;
    }
    return static_cast<double>(ResidentBytes() - before) / static_cast<double>(count);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t changes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 2;
    // Variables 0 to variables - 1 take the changes at full speed; the next
    // one takes those at a fixed rate.
    const std::size_t variables = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 100;
    if (argc > 5 || changes == 0 || rate <= 0 || seconds < 0 || variables == 0) {
        std::fprintf(stderr, "usage: bench_realtime_throughput [changes] [latency rate per second] [latency seconds, "
                             "0 for none] [variables]\n");
        return 2;
    }
    constexpr std::size_t kMemorySubscriptions = 10000;

    mosquitto_lib_init();
    qv::test::TemporaryHome home;
    // The broker must neither log each message nor drop QoS 0 messages
    // queued for a held subscriber.
    qv::test::TestBroker broker(QuietBroker());
    qv::test::SetDataPort(broker.Port());
    qv::test::RawClient control(broker.Port());
    PublishProcess(control, variables + 1);

    std::vector<std::string> topics;
    for (std::size_t i = 0; i < variables; ++i)
        topics.push_back(ValueTopic(VariableName(i)));
    std::vector<std::string> payloads;
    for (std::size_t i = 0; i < changes; ++i)
        payloads.push_back(ValuePayload(static_cast<double>(i)));

    std::printf("changes per second, %zu changes over %zu variables:\n", changes, variables);
    std::fflush(stdout);
    Throughput realTime;
    Throughput bare;
    {
        RealTimeSubscriber subscriber;
        realTime = ChangesPerSecond(subscriber, broker.Port(), topics, payloads);
    }
    {
        BareSubscriber subscriber(broker.Port());
        bare = ChangesPerSecond(subscriber, broker.Port(), topics, payloads);
    }
    std::printf("  network/realtime   %10.0f /s  %zu received\n  bare libmosquitto  %10.0f /s  %zu received\n"
                "  ratio              %10.2f\n",
                realTime.perSecond, realTime.received, bare.perSecond, bare.received,
                bare.perSecond > 0 ? realTime.perSecond / bare.perSecond : 0.0);
    const std::string suffix = "." + std::to_string(variables);
    if (bare.started)
        PrintFigure(("throughput" + suffix).c_str(), realTime.perSecond, bare.perSecond, "changes/s");
    if (bare.started && realTime.started) {
        // Lost: what the library did not pass on of what the broker delivered to a bare client.
        const std::size_t lost = bare.received > realTime.received ? bare.received - realTime.received : 0;
        PrintFigure(("lost" + suffix).c_str(), static_cast<double>(lost),
                    static_cast<double>(changes > bare.received ? changes - bare.received : 0), "changes");
    }

    if (seconds > 0) {
        std::printf("latency, %d changes per second for %d s:\n", rate, seconds);
        std::fflush(stdout);
        Latency realTimeLatency;
        Latency bareLatency;
        {
            RealTimeSubscriber subscriber;
            realTimeLatency = MeasureLatency(subscriber, broker.Port(), variables, rate, seconds);
        }
        {
            BareSubscriber subscriber(broker.Port());
            bareLatency = MeasureLatency(subscriber, broker.Port(), variables, rate, seconds);
        }
        for (const auto& [name, latency] : {std::pair{"network/realtime ", realTimeLatency},
                                            std::pair{"bare libmosquitto", bareLatency}})
            std::printf("  %s  median %7.1f us  p99 %7.1f us  (%zu of %zu received)\n", name, latency.median,
                        latency.p99, latency.received, latency.sent);
        if (bareLatency.median > 0)
            std::printf("  ratio              median %7.2f      p99 %7.2f\n",
                        realTimeLatency.median / bareLatency.median, realTimeLatency.p99 / bareLatency.p99);
    }

    const std::size_t memoryOffset = std::max<std::size_t>(1000, variables + 1);
    const double perSubscription = BytesPerSubscription(control, memoryOffset, kMemorySubscriptions);
    std::printf("memory: %.0f bytes resident per subscription (%zu subscriptions of distinct variables)\n",
                perSubscription, kMemorySubscriptions);
    mosquitto_lib_cleanup();
    return realTime.started && bare.started ? 0 : 1;
}
