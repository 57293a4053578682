// Publish-to-receive latency through a real broker, with Nagle's algorithm
// on and off (set_tcp_nodelay on the broker, TCP_NODELAY on the publisher;
// the real-time library's own connections always set TCP_NODELAY).
//
// A raw publisher sends value messages stamped with the time of sending at a
// fixed rate; a real-time subscription receives them and the receiver takes
// the difference. Prints the median and the 99th percentile for each setting.
//
// Usage: bench_realtime_latency [messages per second] [seconds]

#include "support/TemporaryHome.h"
#include "support/TestBroker.h"

#include "fen/osdep/RegKey.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"
#include "fen/AbsTime.h"
#include "network/realtime/OrvekRealTime.h"
#include "value/VarData.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace rt = qv::network::realtime;
namespace proto = qv::network::protocol;

// Converts a fixed-point time to seconds: `fraction` is divided by 2^64, so a fraction of 2^63
// adds 0.5 s to `seconds`.
double Seconds(const qv::fen::AbsTime& time)
{
    return static_cast<double>(time.seconds) + static_cast<double>(time.fraction) / 18446744073709551616.0;
}

class LatencyReceiver final : public rt::IOrvekRealTimeReceiver3 {
public:
    std::int32_t QueryInterface(const rt::Guid&, void** out) override
    {
        *out = nullptr;
        // Offers no other interface: `out` is cleared and a failure code is returned.
        return static_cast<std::int32_t>(0x80004002u);
    }
    // Fixed counts, because the receiver lives on the stack of `Run` and Release must never free
    // it.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    void Notification3() override {}
    void Notification4() override {}
    void Notification5() override {}
    void Notification6() override {}
    void OnDataChange(std::int32_t, std::uint32_t, const qv::value::VarData*, std::uint64_t quality, std::int32_t,
                      const qv::fen::AbsTime* time) override
    {
        // Changes with a nonzero quality or the earliest time carry no send stamp, so they cannot
        // give a latency.
        if (quality != 0 || time->IsEarliest())
            return;
        // Both stamps come from the same machine's clock, so the difference is the one-way delay.
        // For example, sent at 10.000100 s and received at 10.000350 s gives 250 us.
        const double latency = Seconds(qv::fen::CurrentAbsTime()) - Seconds(*time);
        // OnDataChange runs on the library's thread, while `Run` reads the vector from its own
        // thread.
        std::lock_guard lock(mutex);
        latencies.push_back(latency);
    }
    std::mutex mutex;
    std::vector<double> latencies;
};

void Run(bool noDelay, int rate, int seconds)
{
    // Each run gets its own home and broker, so the Nagle setting of one run cannot affect the
    // other.
    qv::test::TemporaryHome home;
    qv::test::TestBrokerOptions options;
    options.tcpNoDelay = noDelay;
    qv::test::TestBroker broker(options);
    {
        // Stores the broker's port as DataPort. The block closes the key before the real-time
        // library is created.
        qv::fen::osdep::RegKey key(qv::fen::osdep::kLocalMachine, qv::fen::WString(u"SOFTWARE\\Quorvane\\Orvek"),
                                   false, true, u"");
        qv::fen::osdep::RegValue value;
        value.type = qv::fen::osdep::kRegDword;
        value.number = broker.Port();
        key.SetValue(u"DataPort", value);
    }

    mosquitto* publisher = mosquitto_new(nullptr, true, nullptr);
    // Sets Nagle on the publisher's side to match the broker's `tcpNoDelay`.
    mosquitto_int_option(publisher, MOSQ_OPT_TCP_NODELAY, noDelay ? 1 : 0);
    mosquitto_connect(publisher, "127.0.0.1", broker.Port(), 10);
    mosquitto_loop_start(publisher);
    // Every publish is retained (the last argument).
    auto publish = [&](const std::string& topic, const std::string& payload, int qos) {
        mosquitto_publish(publisher, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                          true);
    };
    // Declares variable x and the process state at QoS 1 before any subscriber exists. The 200 ms
    // pause lets the broker hold them.
    publish(proto::ProcessTopic("bench", proto::TopicKind::Catalogue),
            proto::EncodeCatalogue({{{"x", 3, 0, 1}}, {}}), 1);
    publish(proto::ProcessTopic("bench", proto::TopicKind::State), proto::EncodeProcessState({}), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    LatencyReceiver receiver;
    rt::IOrvekRealTime* realTime = nullptr;
    rt::NewOrvekRealTime(nullptr, &receiver, &realTime);
    rt::ISubscription* subscription = nullptr;
    realTime->Subscribe(u"\\\\localhost\\bench\\x", 1, nullptr, &subscription);
    // Anything delivered while the subscription settles is dropped. Only the timed messages count.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard lock(receiver.mutex);
        receiver.latencies.clear();
    }

    const std::string topic = proto::NamedTopic("bench", proto::TopicKind::Value, "x");
    // For example, 20000 messages per second gives 50000 ns between sends.
    const auto interval = std::chrono::nanoseconds(1000000000 / rate);
    auto next = std::chrono::steady_clock::now();
    // The run sends rate × seconds messages, by default 20000 × 3 = 60000.
    for (long i = 0; i < static_cast<long>(rate) * seconds; ++i) {
        proto::ValueMessage message;
        message.value = qv::value::VarData::MakeNumeric(static_cast<double>(i));
        message.time = qv::fen::CurrentAbsTime();
        // The value messages go at QoS 0.
        publish(topic, proto::EncodeValueMessage(message), 0);
        // `next` advances from the start time, not from now, so a late send does not shift later
        // ones. The busy wait keeps the spacing finer than a sleep would.
        next += interval;
        while (std::chrono::steady_clock::now() < next) {
        }
    }
    // The pause lets messages still in flight arrive before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The subscription is released before the library object, and the publisher disconnects before
    // its loop thread stops.
    subscription->Release();
    realTime->Release();
    mosquitto_disconnect(publisher);
    mosquitto_loop_stop(publisher, false);
    mosquitto_destroy(publisher);

    std::vector<double> latencies;
    {
        std::lock_guard lock(receiver.mutex);
        // The samples are copied under the lock, because the library may still be delivering
        // changes.
        latencies = receiver.latencies;
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
        std::printf("nodelay=%d: nothing received\n", noDelay);
        return;
    }
    // The median is at index size/2 and the 99th percentile at size×99/100. With 60000 samples
    // these are 30000 and 59400.
    std::printf("nodelay=%-5s rate=%d/s received=%zu median=%.1f us p99=%.1f us\n", noDelay ? "true" : "false",
                rate, latencies.size(), latencies[latencies.size() / 2] * 1e6,
                latencies[latencies.size() * 99 / 100] * 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const int rate = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
    mosquitto_lib_init();
    // Nagle is measured on first, then off, each run with a fresh broker.
    Run(false, rate, seconds);
    Run(true, rate, seconds);
    mosquitto_lib_cleanup();
    return 0;
}
