#pragma once
/// \file
/// The raw MQTT side of the network benchmarks: the process "bench" made of
/// a raw libmosquitto client and the protocol codec, a fast publisher, the
/// bare libmosquitto subscriber that the monitor's figures are compared
/// with, and publish-to-receive latency at a fixed rate.

#include "network/RealTimeTestSupport.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <thread>
#include <vector>

namespace qv::bench {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kProcess = "bench";

/// A test broker that logs errors only, not each message, and queues QoS 0
/// messages for a slow subscriber without limit instead of dropping them.
inline test::TestBrokerOptions QuietBroker()
{
    test::TestBrokerOptions options;
    options.extraConfig = "log_type none\nlog_type error\nmax_queued_messages 0\n";
    return options;
}

inline std::string VariableName(std::size_t index)
{
    return "v" + std::to_string(index);
}

inline std::string ValueTopic(const std::string& path, const char* process = kProcess)
{
    return network::protocol::NamedTopic(process, network::protocol::TopicKind::Value, path);
}

/// `when` as the network counts time: seconds from 1904 and a binary fraction.
inline fen::AbsTime NetworkTime(std::chrono::system_clock::time_point when)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    constexpr std::int64_t k1904To1970 = 2082844800;
    // 2^64 / 10^9, rounded down: a whole second never reaches 2^64.
    return {static_cast<std::uint64_t>(ns % 1000000000) * 18446744073ull, ns / 1000000000 + k1904To1970};
}

/// A value message carrying `number`; the default time is a fixed one.
inline std::string ValuePayload(double number, fen::AbsTime time = {0, 3786912000})
{
    network::protocol::ValueMessage message;
    message.value = value::VarData::MakeNumeric(number);
    message.time = time;
    return network::protocol::EncodeValueMessage(message);
}

/// What every kind of subscriber records: a count of changes, optionally
/// the arrival time of each sequence number (the value a change carries),
/// and a gate that holds the receiving thread.
class Tally {
public:
    void Arrived(double number)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
        if (!arrivals_.empty() && number >= 0 && number < static_cast<double>(arrivals_.size()))
            arrivals_[static_cast<std::size_t>(number)] = Clock::now();
        // Only reaching the target wakes a waiter: a wake-up per change
        // would take the processor from the receiving thread.
        if (++count_ == target_) {
            last_ = Clock::now();
            changed_.notify_all();
        }
    }
    /// Starts counting afresh towards `target`; with `timed`, arrival times
    /// of sequence numbers 0 to target - 1 are kept.
    void Reset(std::size_t target, bool timed)
    {
        std::lock_guard lock(mutex_);
        count_ = 0;
        target_ = target;
        arrivals_.assign(timed ? target : 0, Clock::time_point{});
    }
    void Hold(bool held)
    {
        std::lock_guard lock(mutex_);
        open_ = !held;
        changed_.notify_all();
    }
    /// Waits for the target; the moment it was reached, or nothing.
    std::optional<Clock::time_point> Wait(Clock::duration timeout)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return count_ >= target_; }))
            return std::nullopt;
        return last_;
    }
    /// Waits until nothing has arrived for `quiet`, at most `limit`; the count then.
    std::size_t WaitQuiet(Clock::duration quiet, Clock::duration limit)
    {
        const auto deadline = Clock::now() + limit;
        std::size_t count = Count();
        for (;;) {
            std::this_thread::sleep_for(quiet);
            const std::size_t now = Count();
            if (now == count || Clock::now() >= deadline)
                return now;
            count = now;
        }
    }
    std::size_t Count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    std::vector<Clock::time_point> Arrivals()
    {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    std::size_t count_ = 0;
    std::size_t target_ = 0;
    Clock::time_point last_;
    std::vector<Clock::time_point> arrivals_;
};

/// A subscriber under comparison, on its own connection(s).
class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual const char* Name() const = 0;
    /// Subscribes variables of the process "bench"; each change goes to `tally`.
    virtual void Subscribe(const std::vector<std::string>& paths) = 0;
    Tally tally;
};

/// libmosquitto and nothing else: by default each message's number is
/// taken straight from the payload, no JSON decoding, and tallied; with a
/// handler, the handler gets every message instead.
class BareSubscriber final : public Subscriber {
public:
    using Handler = std::function<void(std::string_view topic, std::string_view payload)>;

    explicit BareSubscriber(std::uint16_t port, Handler handler = {}) : handler_(std::move(handler))
    {
        mosquitto_lib_init();
        handle_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_message_callback_set(handle_, [](mosquitto*, void* self, const mosquitto_message* message) {
            static_cast<BareSubscriber*>(self)->Received(message);
        });
        if (mosquitto_connect(handle_, test::TestBroker::Host(), port, 10) != MOSQ_ERR_SUCCESS
            || mosquitto_loop_start(handle_) != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(handle_);
            throw std::runtime_error("the bare subscriber cannot connect");
        }
    }
    ~BareSubscriber() override
    {
        mosquitto_disconnect(handle_);
        mosquitto_loop_stop(handle_, false);
        mosquitto_destroy(handle_);
    }
    BareSubscriber(const BareSubscriber&) = delete;
    BareSubscriber& operator=(const BareSubscriber&) = delete;

    const char* Name() const override { return "bare libmosquitto"; }
    void Subscribe(const std::vector<std::string>& paths) override
    {
        std::vector<std::string> topics;
        for (const std::string& path : paths)
            topics.push_back(ValueTopic(path));
        SubscribeTopics(topics);
    }
    /// QoS 0, as the real-time library subscribes.
    void SubscribeTopics(const std::vector<std::string>& topics)
    {
        for (const std::string& topic : topics)
            mosquitto_subscribe(handle_, nullptr, topic.c_str(), 0);
    }

private:
    void Received(const mosquitto_message* message)
    {
        const auto* text = static_cast<const char*>(message->payload);
        const std::string_view payload(text, static_cast<std::size_t>(message->payloadlen));
        if (handler_) {
            handler_(message->topic, payload);
            return;
        }
        const auto at = payload.find("\"n\":");
        if (at != std::string_view::npos)
            tally.Arrived(std::strtod(text + at + 4, nullptr));
    }

    const Handler handler_;
    mosquitto* handle_ = nullptr;
};

/// Sends retained QoS 0 messages quickly from its own raw connection.
class FastPublisher {
public:
    explicit FastPublisher(std::uint16_t port)
    {
        mosquitto_lib_init();
        handle_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(handle_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_publish_callback_set(handle_, [](mosquitto*, void* self, int) {
            auto* publisher = static_cast<FastPublisher*>(self);
            std::lock_guard lock(publisher->mutex_);
            publisher->acknowledged_ = true;
            publisher->changed_.notify_all();
        });
        if (mosquitto_connect(handle_, test::TestBroker::Host(), port, 10) != MOSQ_ERR_SUCCESS
            || mosquitto_loop_start(handle_) != MOSQ_ERR_SUCCESS) {
            mosquitto_destroy(handle_);
            throw std::runtime_error("the publisher cannot connect");
        }
    }
    ~FastPublisher()
    {
        mosquitto_disconnect(handle_);
        mosquitto_loop_stop(handle_, false);
        mosquitto_destroy(handle_);
    }
    FastPublisher(const FastPublisher&) = delete;
    FastPublisher& operator=(const FastPublisher&) = delete;

    void Send(const std::string& topic, const std::string& payload)
    {
        mosquitto_publish(handle_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, true);
    }
    /// Returns once the broker has taken everything sent so far (false after
    /// 30 s): it handles one client's packets in order, so the
    /// acknowledgement of a QoS 1 message comes after every message before
    /// it has been routed.
    bool Flush()
    {
        std::unique_lock lock(mutex_);
        acknowledged_ = false;
        mosquitto_publish(handle_, nullptr, "bench/flushed", 1, "1", 1, false);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return acknowledged_; });
    }

private:
    mosquitto* handle_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool acknowledged_ = false;
};

/// The process "bench" with `count` numeric variables, each holding -1.
inline void PublishProcess(test::RawClient& publisher, std::size_t count)
{
    namespace proto = network::protocol;
    proto::Catalogue catalogue;
    for (std::size_t i = 0; i < count; ++i)
        catalogue.variables.push_back({VariableName(i), 3, 0, 1});
    publisher.Publish(proto::ProcessTopic(kProcess, proto::TopicKind::Catalogue), proto::EncodeCatalogue(catalogue));
    for (std::size_t i = 0; i < count; ++i)
        publisher.Publish(ValueTopic(VariableName(i)), ValuePayload(-1.0));
    publisher.Publish(proto::ProcessTopic(kProcess, proto::TopicKind::State), proto::EncodeProcessState({}));
}

/// Publish-to-receive latencies of the messages that arrived, in
/// microseconds, out of `sent`.
struct Latencies {
    std::vector<double> samples;
    std::size_t sent = 0;

    void Add(const Latencies& more)
    {
        samples.insert(samples.end(), more.samples.begin(), more.samples.end());
        sent += more.sent;
    }
};

struct Latency {
    double median = 0; // microseconds
    double p99 = 0;
    std::size_t sent = 0;
    std::size_t received = 0;
    /// Fewer than half arrived: the median is only a lower bound.
    bool lowerBound = false;
};

/// Median and 99th percentile over every message sent, one that never
/// arrived counting as slower than any that did.
inline Latency Summarize(Latencies latencies)
{
    std::vector<double>& samples = latencies.samples;
    Latency result;
    result.sent = latencies.sent;
    result.received = samples.size();
    if (samples.empty())
        return result;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](std::size_t rank) { return samples[std::min(rank, samples.size() - 1)]; };
    result.median = at(latencies.sent / 2);
    result.p99 = at(latencies.sent * 99 / 100);
    result.lowerBound = latencies.sent / 2 >= samples.size();
    return result;
}

/// Publish-to-receive latencies of `subscriber` on variable `variable`,
/// which no other measurement changes: value messages numbered 0, 1, ...
/// at `rate` per second for `seconds`, each stamped with its planned time
/// of sending. The publisher sleeps between messages (it must not take a
/// processor from the subscriber) and sends what is due in one go when it
/// overslept; the latency of each message counts from when it was actually
/// sent. Nothing is sent when the variable's first value does not arrive.
inline Latencies MeasureLatencies(Subscriber& subscriber, std::uint16_t port, std::size_t variable, int rate,
                                  double seconds)
{
    using namespace std::chrono_literals;
    const std::string path = VariableName(variable);
    subscriber.tally.Reset(1, false);
    subscriber.Subscribe({path});
    if (!subscriber.tally.Wait(10s)) {
        std::printf("  %s: the first value of %s did not arrive within 10 s\n", subscriber.Name(), path.c_str());
        return {};
    }

    const auto count = static_cast<std::size_t>(rate * seconds);
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / rate);
    const auto wallStart = std::chrono::system_clock::now() + 100ms;
    std::vector<std::string> payloads;
    for (std::size_t i = 0; i < count; ++i)
        payloads.push_back(ValuePayload(static_cast<double>(i), NetworkTime(wallStart + i * interval)));
    std::vector<Clock::time_point> sent(count);
    subscriber.tally.Reset(count, true);
    {
        FastPublisher publisher(port);
        const std::string topic = ValueTopic(path);
        // Wake-ups within microseconds, not the default 50.
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        prctl(PR_SET_TIMERSLACK, 1000, 0, 0, 0);
        const auto start = Clock::now() + 100ms;
        for (std::size_t i = 0; i < count;) {
            std::this_thread::sleep_until(start + i * interval);
            for (const auto now = Clock::now(); i < count && start + i * interval <= now; ++i) {
                sent[i] = Clock::now();
                publisher.Send(topic, payloads[i]);
            }
        }
        if (slack > 0)
            prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0);
        if (!subscriber.tally.Wait(5s))
            subscriber.tally.WaitQuiet(500ms, 10s);
    }
    const auto arrivals = subscriber.tally.Arrivals();
    Latencies result;
    result.sent = count;
    for (std::size_t i = 0; i < count; ++i)
        if (arrivals[i] != Clock::time_point{})
            result.samples.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - sent[i]).count());
    return result;
}

/// MeasureLatencies, summarised.
inline Latency MeasureLatency(Subscriber& subscriber, std::uint16_t port, std::size_t variable, int rate,
                              double seconds)
{
    return Summarize(MeasureLatencies(subscriber, port, variable, rate, seconds));
}

} // namespace qv::bench
