// Writes whose outcome is reported, against a real broker: the process's
// answer, the library's own reasons, and when a waiting write ends.

#include "e2e/EndToEndSupport.h"

#include "client/OrvekClient.h"
#include "fen/OrvekURL.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/WriteRequest.h"
#include "network/protocol/WriteResult.h"
#include "value/TypeCodes.h"

#include <future>
#include <thread>

namespace qv::test {
namespace {

namespace proto = network::protocol;
namespace Status = rt::WriteStatus;
using network::publisher::Publisher;
using network::publisher::WriteDecision;
using network::publisher::WriteRequestInfo;
using value::VarData;
using Clock = std::chrono::steady_clock;

using ReportedWrite = EndToEnd;

/// Collects the statuses of reported writes, from any thread. Declare it
/// before what writes, so that it outlives every callback.
class Outcomes {
public:
    static constexpr std::int32_t kNone = 1; ///< no outcome came in time

    rt::WriteOutcomeCallback Callback()
    {
        return [this](const rt::WriteOutcome& outcome) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(outcome.status);
            arrived_.notify_all();
        };
    }
    /// The status of the next outcome not taken yet.
    std::int32_t Next(std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [&] { return taken_ < statuses_.size(); }))
            return kNone;
        return statuses_[taken_++];
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::int32_t> statuses_;
    std::size_t taken_ = 0;
};

bool Good(const RecordedChange& change)
{
    return change.quality == 0;
}

/// Writes `value`, expecting it sent, and returns the status reported.
std::int32_t WriteAndWait(rt::ISubscription* subscription, const VarData& value, Outcomes& outcomes,
                          std::chrono::milliseconds timeout = 5s)
{
    EXPECT_EQ(subscription->WriteReported(value, outcomes.Callback()), 0);
    return outcomes.Next(timeout);
}

/// Writes `value` and expects `done` inside the call with `status`.
void ExpectAtOnce(rt::ISubscription* subscription, const VarData& value, std::int32_t status)
{
    std::optional<std::int32_t> reported;
    EXPECT_EQ(subscription->WriteReported(value, [&](const rt::WriteOutcome& o) { reported = o.status; }), status);
    EXPECT_EQ(reported, status);
}

TEST_F(ReportedWrite, ProcessAnswersAreReportedThroughTheLibraryAndTheClient)
{
    Publisher publisher("boiler", PublisherOn());
    publisher.DeclareVariable("setpoint", value::TypeCode::Numeric, 0, proto::Access::Read | proto::Access::Write);
    publisher.DeclareVariable("level", value::TypeCode::Numeric, 0, proto::Access::Read);
    publisher.Publish("setpoint", VarData::MakeNumeric(50));
    publisher.Publish("level", VarData::MakeNumeric(1));
    Start(publisher);

    Outcomes outcomes;
    Monitor monitor;
    auto* setpoint = monitor.Subscribe(u"\\\\localhost\\boiler\\setpoint", 1);
    auto* level = monitor.Subscribe(u"\\\\localhost\\boiler\\level", 2);
    ASSERT_TRUE(monitor.Receiver().WaitFor(1, Good));
    ASSERT_TRUE(monitor.Receiver().WaitFor(2, Good));

    EXPECT_EQ(WriteAndWait(setpoint, VarData::MakeNumeric(66), outcomes), Status::Written);
    // The process published the value before its answer, and so it arrived.
    EXPECT_TRUE(monitor.Receiver().WaitFor(1, [](const auto& c) { return c.data.ToDouble() == 66.0; }, 0ms));

    // Two writes in flight on one variable each get their own answer, and a
    // write after them (the answer topic given up meanwhile) gets one too.
    EXPECT_EQ(setpoint->WriteReported(VarData::MakeNumeric(67), outcomes.Callback()), 0);
    EXPECT_EQ(WriteAndWait(setpoint, VarData::MakeNumeric(68), outcomes), Status::Written);
    EXPECT_EQ(outcomes.Next(), Status::Written);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(WriteAndWait(setpoint, VarData::MakeNumeric(69), outcomes), Status::Written);

    EXPECT_EQ(WriteAndWait(level, VarData::MakeNumeric(7), outcomes), Status::NotWritable);
    EXPECT_EQ(WriteAndWait(setpoint, VarData::MakeAnsi("warm", 4), outcomes), Status::ValueUnsuitable);

    // The client reports an unknown handle inside the call, and passes a known one on.
    std::atomic<bool> shown{false};
    fbfen::orvekclient::OrvekClient client(nullptr);
    client.SetCallbackContext(&shown);
    client.SetDataCallback([](void* context, std::int32_t, std::uint32_t, const VarData*, std::uint64_t quality,
                              std::int32_t, fen::AbsTime) {
        if (quality == 0)
            *static_cast<std::atomic<bool>*>(context) = true;
    });
    client.Subscribe(1, fen::OrvekURL(u"\\\\localhost\\boiler\\setpoint"), 0, 0);
    for (int i = 0; i < 500 && !shown; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(shown);
    client.Write(1, VarData::MakeNumeric(70), outcomes.Callback());
    EXPECT_EQ(outcomes.Next(), Status::Written);
    client.Write(2, VarData::MakeNumeric(70), outcomes.Callback());
    EXPECT_EQ(outcomes.Next(0ms), Status::NotSent);

    // A process known to have stopped is not written to.
    publisher.Stop();
    ASSERT_TRUE(monitor.Receiver().WaitForQuality(1, Q::Inactive));
    ExpectAtOnce(setpoint, VarData::MakeNumeric(71), Status::ProcessNotRunning);
}

TEST_F(ReportedWrite, RefusalOfTheLoggedInUserReadsAccessDenied)
{
    StartBroker({{{"plant", "p-secret"}, {"viewer", "v-secret"}}, "", true, ""});
    std::mutex mutex; // outlives the publisher, whose thread runs the handler
    std::string user;
    Publisher publisher("boiler", PublisherOn("plant", "p-secret"));
    publisher.DeclareVariable("setpoint", value::TypeCode::Numeric, 0, proto::Access::Read | proto::Access::Write);
    publisher.Publish("setpoint", VarData::MakeNumeric(50));
    publisher.SetWriteHandler([&](const WriteRequestInfo& request, VarData&) {
        std::lock_guard lock(mutex);
        user = request.user;
        return WriteDecision{proto::WriteStatus::AccessDenied, {}};
    });
    Start(publisher, "plant", "p-secret");

    Outcomes outcomes;
    Monitor monitor;
    ASSERT_EQ(monitor.Login(u"viewer", u"v-secret"), network::session::kStatusOk);
    auto* setpoint = monitor.Subscribe(u"\\\\localhost\\boiler\\setpoint", 1);
    ASSERT_TRUE(monitor.Receiver().WaitFor(1, Good));
    EXPECT_EQ(WriteAndWait(setpoint, VarData::MakeNumeric(66), outcomes), Status::UserMayNotWrite);
    std::lock_guard lock(mutex);
    EXPECT_EQ(user, "viewer");
}

TEST_F(ReportedWrite, WriteWithoutItsAnswerEndsWithNoAnswerAfterTheTimeoutOrAtOnceWhenDisconnected)
{
    // A process made of retained messages that never answers.
    RawClient process(broker_->Port());
    process.Subscribe(proto::NamedTopicFilter("boiler", proto::TopicKind::Write));
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue),
                    proto::EncodeCatalogue({{{"setpoint", value::TypeCode::Numeric, 0, proto::Access::Write}}, {}}));
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::State),
                    proto::EncodeProcessState({proto::RunState::Running, {}, {}, {}, {}}));
    Outcomes outcomes;
    Monitor monitor;
    auto* setpoint = monitor.Subscribe(u"\\\\localhost\\boiler\\setpoint", 1);
    ASSERT_TRUE(monitor.Receiver().WaitFor(1, Settled)); // write-only: access denied

    const auto sent = Clock::now();
    EXPECT_EQ(setpoint->WriteReported(VarData::MakeNumeric(66), outcomes.Callback()), 0);
    const auto request = process.WaitForMessage();
    ASSERT_TRUE(request);
    // Another writer's answer and an unreadable one are not this write's answer.
    const std::string answers = proto::NamedTopic("boiler", proto::TopicKind::WriteResult, "setpoint");
    process.Publish(answers, proto::EncodeWriteResult({proto::DecodeWriteRequest(request->second).id + "x", 0, ""}),
                    false);
    process.Publish(answers, "{\"v\":1,\"id\":", false);
    EXPECT_EQ(outcomes.Next(8s), Status::NoAnswer);
    const auto waited = Clock::now() - sent;
    EXPECT_GE(waited, rt::kWriteAnswerTimeout);
    EXPECT_LT(waited, rt::kWriteAnswerTimeout + 3s);

    // A lost connection ends a waiting write at once; later writes are not sent.
    EXPECT_EQ(setpoint->WriteReported(VarData::MakeNumeric(67), outcomes.Callback()), 0);
    ASSERT_TRUE(process.WaitForMessage());
    broker_->Stop();
    EXPECT_EQ(outcomes.Next(2s), Status::NotConnected);
    ASSERT_TRUE(monitor.Receiver().WaitForQuality(1, Q::Disconnected));
    ExpectAtOnce(setpoint, VarData::MakeNumeric(68), Status::NotConnected);
    ExpectAtOnce(monitor.Subscribe(u"p.a", 2), VarData::MakeNumeric(1), Status::InvalidURL);
}

TEST_F(ReportedWrite, WaitingWritesOutliveTheirSubscriptionAndEndWithTheRealTimeObject)
{
    // The process holds each answer until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool letGo = false;
    Publisher publisher("boiler", PublisherOn());
    publisher.DeclareVariable("setpoint", value::TypeCode::Numeric, 0, proto::Access::Read | proto::Access::Write);
    publisher.Publish("setpoint", VarData::MakeNumeric(50));
    publisher.SetWriteHandler([&](const WriteRequestInfo&, VarData&) {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return letGo; });
        letGo = false;
        return WriteDecision{};
    });
    Start(publisher);
    auto holding = [&](int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return held == count; });
    };
    auto release = [&] {
        std::lock_guard lock(mutex);
        letGo = true;
        changed.notify_all();
    };

    Outcomes outcomes;
    RecordingReceiver receiver;
    network::session::IOrvekSession* session = nullptr;
    ASSERT_TRUE(network::session::NewOrvekSession(&session));
    rt::IOrvekRealTime* realTime = nullptr;
    ASSERT_TRUE(rt::NewOrvekRealTime(session, &receiver, &realTime));
    rt::ISubscription* subscription = nullptr;
    ASSERT_EQ(realTime->Subscribe(u"\\\\localhost\\boiler\\setpoint", 1, nullptr, &subscription), 0);
    ASSERT_TRUE(receiver.WaitFor(1, Good));

    // Released, and idle for longer than a connection without subscriptions
    // stays: the answer still arrives.
    EXPECT_EQ(subscription->WriteReported(VarData::MakeNumeric(66), outcomes.Callback()), 0);
    ASSERT_TRUE(holding(1));
    subscription->Release();
    std::this_thread::sleep_for(2500ms);
    release();
    EXPECT_EQ(outcomes.Next(), Status::Written);

    // The real-time object's last Release reports a waiting write before it returns.
    ASSERT_EQ(realTime->Subscribe(u"\\\\localhost\\boiler\\setpoint", 2, nullptr, &subscription), 0);
    ASSERT_TRUE(receiver.WaitFor(2, Good));
    EXPECT_EQ(subscription->WriteReported(VarData::MakeNumeric(67), outcomes.Callback()), 0);
    ASSERT_TRUE(holding(2));
    realTime->Release();
    EXPECT_EQ(outcomes.Next(0ms), Status::NotConnected);
    ExpectAtOnce(subscription, VarData::MakeNumeric(68), Status::NotConnected);
    subscription->Release();
    session->Release();
    release();
}

} // namespace
} // namespace qv::test
