/*
 * Tests the real-time subscription library against a local test broker. FakeProcess plays one
 * process, publishing its state, catalogue and values with raw MQTT. RealTimeTest creates a
 * session and a real-time object on first use and keeps every subscription it makes, and
 * RecordingReceiver records each delivered change under its handle, where Next and NextWithQuality
 * wait for it. TearDown releases in a fixed order: the subscriptions first, then the real-time
 * object, then the session, and finally it resets the host resolver. A subscription that a test
 * releases itself is erased from subscriptions_ first, so it is not released twice.
 */
#include "network/realtime/OrvekRealTime.h"
#include "network/realtime/HostResolver.h"

#include "RealTimeTestSupport.h"

#include "fen/osdep/OrvekPort.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/JsonReader.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"
#include "network/protocol/WriteRequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace qv::test {
namespace {

namespace proto = network::protocol;
namespace Q = rt::QualityBits;
using namespace std::chrono_literals;

/// A change other than the "connecting" that a brand-new connection shows first.
bool Settled(const RecordedChange& change)
{
    // The comparison is for equality, so a change that carries Connecting together with other bits
    // still counts as settled.
    return change.quality != Q::Connecting;
}

// The default match for Next, so Next(handle) returns the very next recorded change of that
// handle.
bool Any(const RecordedChange&)
{
    return true;
}

// The form in which RecordedChange::value holds a number: the JSON dump of a numeric VarData.
// ValueJson(43.0) must equal what the receiver recorded for a delivery of 43.0.
std::string ValueJson(double number)
{
    return proto::VarDataToJson(value::VarData::MakeNumeric(number)).dump();
}

// The first member is zero and the second holds the seconds. The tests use this both for published
// times and for expected change times.
fen::AbsTime At(std::int64_t seconds)
{
    return {0, seconds};
}

/// One process "boiler" on the broker, published with raw MQTT.
class FakeProcess {
public:
    // The name selects every topic this object publishes on, through ProcessTopic and NamedTopic.
    // The user and password are passed to the RawClient for brokers that need a login.
    explicit FakeProcess(std::uint16_t port, std::string name = "boiler", const char* user = nullptr,
                         const char* password = nullptr)
        : client_(port, user, password), name_(std::move(name))
    {
    }
    // Only the run state is set; every other field of the message keeps its default.
    void State(proto::RunState state)
    {
        proto::ProcessState message;
        message.state = state;
        client_.Publish(proto::ProcessTopic(name_, proto::TopicKind::State), proto::EncodeProcessState(message));
    }
    void Catalogue(const proto::Catalogue& catalogue)
    {
        client_.Publish(proto::ProcessTopic(name_, proto::TopicKind::Catalogue), proto::EncodeCatalogue(catalogue));
    }
    // The default time is fixed, so two calls without a time carry equal timestamps and differ
    // only in value or quality.
    void Value(const std::string& path, double number, std::uint64_t quality = 0, fen::AbsTime time = At(3786912000))
    {
        proto::ValueMessage message;
        message.value = value::VarData::MakeNumeric(number);
        message.quality = quality;
        message.time = time;
        client_.Publish(proto::NamedTopic(name_, proto::TopicKind::Value, path), proto::EncodeValueMessage(message));
    }
    /// Running, with readable "drum.level" = `number`.
    void Standard(double number)
    {
        // "drum.empty" is listed but given no value here; ReportsMissingProcessVariableAndValue
        // relies on that to see NoKnownValue.
        Catalogue({{{"drum.level", 3, 0, proto::Access::Read | proto::Access::Write}, {"drum.empty", 3}}, {}});
        Value("drum.level", number);
        State(proto::RunState::Running);
    }
    // Gives raw access for payloads the encoders would not produce (malformed, empty or oversize
    // ones) and for subscribing to write topics.
    RawClient& Client() { return client_; }

private:
    RawClient client_;
    std::string name_;
};

class RealTimeTest : public ::testing::Test {
protected:
    // Every test starts with a broker whose port is already in the data-port store, before any
    // real-time object exists.
    void SetUp() override { StartBroker({}); }
    void TearDown() override
    {
        // Tests that release a subscription themselves erase it from this list first, so each
        // subscription is released exactly once.
        for (auto* subscription : subscriptions_)
            subscription->Release();
        subscriptions_.clear();
        if (realTime_ != nullptr)
            realTime_->Release();
        if (session_ != nullptr)
            session_->Release();
        rt::SetHostResolver(nullptr);
    }

    // Destroys any current broker before starting the new one, then stores the new port. A test
    // that must keep the old broker running moves it out of broker_ first, as
    // TheDataPortIsReadWithoutWritingTheStoreAndFollowsItsChanges does.
    void StartBroker(TestBrokerOptions options)
    {
        broker_.reset();
        broker_ = std::make_unique<TestBroker>(std::move(options));
        SetDataPort(broker_->Port());
    }

    // Creates the session first and the real-time object from it. Later calls return the same
    // object, so a test that must log the session in calls this before subscribing.
    rt::IOrvekRealTime* RealTime()
    {
        if (realTime_ == nullptr) {
            network::session::NewOrvekSession(&session_);
            EXPECT_TRUE(rt::NewOrvekRealTime(session_, &receiver_, &realTime_));
        }
        return realTime_;
    }

    // The handle is the key under which the receiver records this subscription's changes. A
    // non-null result is kept for TearDown.
    rt::ISubscription* Subscribe(const char16_t* url, std::int32_t handle)
    {
        rt::ISubscription* subscription = nullptr;
        EXPECT_EQ(RealTime()->Subscribe(url, handle, nullptr, &subscription), 0);
        EXPECT_NE(subscription, nullptr);
        if (subscription != nullptr)
            subscriptions_.push_back(subscription);
        return subscription;
    }

    /// The next change of `handle` that `match` accepts; throws when none comes.
    RecordedChange Next(std::int32_t handle, const std::function<bool(const RecordedChange&)>& match = Any)
    {
        const auto change = receiver_.WaitFor(handle, match);
        // Throws rather than returning an empty change, so a missing delivery fails the test
        // instead of reading an empty optional.
        if (!change)
            throw std::runtime_error("no awaited change of handle " + std::to_string(handle));
        return *change;
    }
    RecordedChange NextWithQuality(std::int32_t handle, std::uint64_t bits)
    {
        // Every requested bit must be present, but other bits may be set as well; asking for
        // Disconnected also matches Disconnected combined with other bits.
        return Next(handle, [bits](const RecordedChange& c) { return (c.quality & bits) == bits; });
    }

    // The temporary home whose directory DirectoryWrites watches in the data-port test.
    TemporaryHome home_;
    std::unique_ptr<TestBroker> broker_;
    RecordingReceiver receiver_;
    network::session::IOrvekSession* session_ = nullptr;
    rt::IOrvekRealTime* realTime_ = nullptr;
    std::vector<rt::ISubscription*> subscriptions_;
};

TEST_F(RealTimeTest, DeliversLatestValueAtOnceThenEachChangeWithItsMask)
{
    FakeProcess process(broker_->Port());
    process.Standard(42.5);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 7);

    const RecordedChange first = Next(7, Settled);
    EXPECT_EQ(first.mask, rt::ChangeMask::All); // everything differs from "connecting"
    EXPECT_EQ(first.value, ValueJson(42.5));
    EXPECT_EQ(first.quality, 0u);
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(first.time, At(3786912000));

    // Same quality and the default time, with only the number changed, so the mask holds the Value
    // bit alone.
    process.Value("drum.level", 43.0);
    const RecordedChange value = Next(7);
    EXPECT_EQ(value.mask, rt::ChangeMask::Value);
    EXPECT_EQ(value.value, ValueJson(43.0));

    // The same number with a later time sets only the Timestamp bit.
    process.Value("drum.level", 43.0, 0, At(3786912001));
    EXPECT_EQ(Next(7).mask, rt::ChangeMask::Timestamp);

    // The process's own quality bits pass through.
    process.Value("drum.level", 43.0, 0x1, At(3786912001));
    const RecordedChange quality = Next(7);
    // A quality change sets both quality bits of the mask and nothing else.
    EXPECT_EQ(quality.mask, rt::ChangeMask::QualityOrError | rt::ChangeMask::QualityOrError2);
    EXPECT_EQ(quality.quality, 0x1u);

    // Republishing the same message changes nothing.
    process.Value("drum.level", 43.0, 0x1, At(3786912001));
    process.Value("drum.level", 44.0, 0x1, At(3786912001));
    // The republish just before produced no change, so the next recorded change is the one
    // carrying 44.0.
    EXPECT_EQ(Next(7).value, ValueJson(44.0));
    // The first settled change, 43.0, the timestamp, the quality and 44.0 make five changes; an
    // initial Connecting makes six. The duplicate adds none.
    EXPECT_EQ(receiver_.Changes(7).size(), receiver_.Changes(7).front().quality == Q::Connecting ? 6u : 5u);
}

TEST_F(RealTimeTest, MessagesReachOnlyTheSubscriptionsOfTheirVariableOrProcess)
{
    FakeProcess process(broker_->Port());
    process.Standard(1.0);
    process.Value("drum.empty", 0.0);
    auto* first = Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 2);
    Subscribe(u"\\\\localhost\\boiler\\drum.empty", 3);
    for (const std::int32_t handle : {1, 2, 3})
        EXPECT_EQ(Next(handle, Settled).quality, 0u);
    // A snapshot for "drum.empty", so the test can show later "drum.level" messages never reach
    // it.
    const auto otherChanges = receiver_.Changes(3).size();

    // A change of kind alone is a change, and so is a NaN after a number;
    // the same NaN again is not.
    proto::ValueMessage bits;
    // Numeric 1.0 becomes a bit field of 1 at the same default time, so only the kind of value
    // differs.
    bits.value = value::VarData::MakeBitField(1);
    bits.time = At(3786912000);
    process.Client().Publish(proto::NamedTopic("boiler", proto::TopicKind::Value, "drum.level"),
                             proto::EncodeValueMessage(bits));
    // NaN after a bit field is a value change.
    process.Value("drum.level", std::nan(""));
    // The same NaN again with a new time gives only a Timestamp change, so a NaN is treated as
    // equal to the NaN before it.
    process.Value("drum.level", std::nan(""), 0, At(3786912001));
    // Both subscriptions to "drum.level" must see the same three changes, in order.
    for (const std::int32_t handle : {1, 2}) {
        EXPECT_EQ(Next(handle).mask, rt::ChangeMask::Value);
        EXPECT_EQ(Next(handle).mask, rt::ChangeMask::Value);
        EXPECT_EQ(Next(handle).mask, rt::ChangeMask::Timestamp);
    }
    EXPECT_EQ(receiver_.Changes(3).size(), otherChanges);

    // A process message reaches every subscription to the process.
    process.State(proto::RunState::Failed);
    for (const std::int32_t handle : {1, 2, 3})
        EXPECT_EQ(Next(handle).quality, Q::ProcessFailure);

    // The other subscription to a variable outlives the one released.
    std::erase(subscriptions_, first);
    // Erased from subscriptions_ before release, so TearDown does not release it a second time.
    first->Release();
    const auto releasedChanges = receiver_.Changes(1).size();
    process.State(proto::RunState::Running);
    process.Value("drum.level", 5.0);
    // The Running state arrives first as a change of its own, so the wait is for the change that
    // carries 5.0.
    EXPECT_EQ(Next(2, [](const auto& c) { return c.data.ToDouble() == 5.0; }).quality, 0u);
    EXPECT_EQ(receiver_.Changes(1).size(), releasedChanges);
}

TEST_F(RealTimeTest, ReportsMissingProcessVariableAndValue)
{
    FakeProcess process(broker_->Port());
    process.Standard(1.0);
    // Another spelling of the host: the local machine's "localhost" in capitals.
    Subscribe(u"\\\\LOCALHOST\\boiler\\no.such", 1);
    Subscribe(u"\\\\localhost\\boiler\\drum.empty", 2);
    Subscribe(u"\\\\localhost\\nobody\\drum.level", 3);

    // A variable the process's catalogue does not list: Nonexistant, with a negative error.
    const RecordedChange missing = Next(1, Settled);
    EXPECT_EQ(missing.quality, Q::Nonexistant);
    EXPECT_LT(missing.error, 0);
    // "drum.empty" is in the catalogue but was never published.
    EXPECT_EQ(Next(2, Settled).quality, Q::NoKnownValue);
    // A process that has never published is reported like a missing variable.
    EXPECT_EQ(Next(3, Settled).quality, Q::Nonexistant);

    // The variable appears later and is delivered as a change.
    process.Value("drum.empty", 5.0);
    const RecordedChange appeared = Next(2);
    EXPECT_EQ(appeared.quality, 0u);
    EXPECT_EQ(appeared.value, ValueJson(5.0));
    EXPECT_EQ(appeared.mask & rt::ChangeMask::Value, rt::ChangeMask::Value);
}

TEST_F(RealTimeTest, SubscriptionsMadeWhileOthersAreUnderWayAllGetTheirValues)
{
    // Variable vi is given the value i, so v0 through v59 hold 0 through 59.
    constexpr int kCount = 60;
    FakeProcess process(broker_->Port());
    proto::Catalogue catalogue;
    for (int i = 0; i < kCount; ++i) {
        catalogue.variables.push_back({"v" + std::to_string(i), 3, 0, proto::Access::Read});
        process.Value("v" + std::to_string(i), i);
    }
    process.Catalogue(catalogue);
    process.State(proto::RunState::Running);
    Subscribe(u"\\\\localhost\\boiler\\v0", 1);
    // Handle 1 settles before the burst begins.
    EXPECT_EQ(Next(1, Settled).value, ValueJson(0));

    // Back to back, so that most wait behind the first one's barrier; one
    // is dropped and made again while the others are on their way.
    std::vector<std::u16string> urls;
    for (int i = 1; i < kCount; ++i) {
        // Each ASCII character widens to one char16_t. The strings are kept in urls, so their
        // c_str pointers stay valid through the calls.
        const std::string text = "\\\\localhost\\boiler\\v" + std::to_string(i);
        urls.emplace_back(text.begin(), text.end());
    }
    // Handles 2 to 60 subscribe to v1 to v59.
    for (int i = 1; i < kCount; ++i)
        Subscribe(urls[i - 1].c_str(), i + 1);
    // Drops handle 60 (v59) while the others are still under way; handle 1000 then subscribes to
    // v59 again.
    subscriptions_.back()->Release();
    subscriptions_.pop_back();
    Subscribe(urls.back().c_str(), 1000);
    // Handles 2 to 59 must show 1 to 58; handle 60 was released and is not checked.
    for (int i = 1; i < kCount - 1; ++i)
        EXPECT_EQ(Next(i + 1, Settled).value, ValueJson(i)) << "v" << i;
    // Handle 1000 must show v59's value, 59.
    EXPECT_EQ(Next(1000, Settled).value, ValueJson(kCount - 1));
}

TEST_F(RealTimeTest, AMessageOverTheSizeLimitFailsOnlyItsRowsUntilAGoodOneComes)
{
    FakeProcess process(broker_->Port());
    process.Catalogue({{{"a", 3, 0, proto::Access::Read}, {"b", 3, 0, proto::Access::Read}}, {}});
    process.Value("a", 1);
    process.Value("b", 2);
    process.State(proto::RunState::Running);
    Subscribe(u"\\\\localhost\\boiler\\a", 1);
    Subscribe(u"\\\\localhost\\boiler\\b", 2);
    EXPECT_EQ(Next(1, Settled).value, ValueJson(1));
    EXPECT_EQ(Next(2, Settled).value, ValueJson(2));

    // A payload of spaces, one byte longer than kMaxMessageBytes.
    process.Client().Publish(proto::NamedTopic("boiler", proto::TopicKind::Value, "a"),
                             std::string(proto::detail::kMaxMessageBytes + 1, ' '));
    const auto refused = NextWithQuality(1, Q::SubscriptionFailure);
    // Only row "a" is marked; row "b" keeps working below.
    EXPECT_EQ(refused.error, rt::ErrorCodes::ProtocolViolation);
    EXPECT_EQ(refused.value, ValueJson(1)); // the last good value stays, marked
    process.Value("b", 3);
    EXPECT_EQ(Next(2).value, ValueJson(3));
    process.Value("a", 4);
    // Waits for quality 0, since other changes may arrive before row "a" recovers.
    EXPECT_EQ(Next(1, [](const RecordedChange& c) { return c.quality == 0; }).value, ValueJson(4));
}

TEST_F(RealTimeTest, AfterAMalformedMessageTheNextGoodOnesAreShownAgain)
{
    FakeProcess process(broker_->Port());
    process.Standard(5.0);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    EXPECT_EQ(Next(1, Settled).value, ValueJson(5.0));

    // What the row shows while the bad message is the latest of its topic;
    // the good catalogue, value and state that follow bring it back.
    const struct {
        const char* name;
        std::string topic;
        std::uint64_t quality;
        std::int32_t error;
    } cases[] = {
        {"value", proto::NamedTopic("boiler", proto::TopicKind::Value, "drum.level"), Q::SubscriptionFailure,
         rt::ErrorCodes::ProtocolViolation},
        {"catalogue", proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), Q::SubscriptionFailure,
         rt::ErrorCodes::ProtocolViolation},
        {"state", proto::ProcessTopic("boiler", proto::TopicKind::State), Q::ProcessFailure,
         rt::ErrorCodes::ProcessFailed},
    };
    double number = 5.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first payload is not JSON. The second is valid JSON in which each field holds a
        // number.
        for (const char* bad : {"not json", R"({"v":1,"state":7,"variables":7,"value":7})"}) {
            process.Client().Publish(c.topic, bad);
            // The marked change keeps the last good number: 5 on the first pass, then 7, 9 and so
            // on.
            const RecordedChange refused = NextWithQuality(1, c.quality);
            EXPECT_EQ(refused.error, c.error);
            EXPECT_EQ(refused.value, ValueJson(number)); // the last good value stays, marked
            // Republishes the catalogue, a new value and Running, which must clear the error. On
            // the first pass the row returns showing 6, and the plain value change below then
            // brings 7.
            process.Standard(++number);
            const double expected = number;
            EXPECT_TRUE(receiver_.WaitFor(1, [&](const RecordedChange& change) {
                return change.quality == 0 && change.error == 0 && change.value == ValueJson(expected);
            }));
            process.Value("drum.level", ++number);
            EXPECT_EQ(Next(1).value, ValueJson(number));
        }
    }
}

TEST_F(RealTimeTest, AVariableTakenAwayIsNonexistantNotDenied)
{
    FakeProcess process(broker_->Port());
    proto::Catalogue catalogue{{{"a", 3, 0, proto::Access::Read, true}, {"b", 3, 0, proto::Access::Read, true}}, {}};
    process.Value("a", 1.0);
    process.Value("b", 2.0);
    process.Catalogue(catalogue);
    process.State(proto::RunState::Running);
    Subscribe(u"\\\\localhost\\boiler\\a", 1);
    Subscribe(u"\\\\localhost\\boiler\\b", 2);
    EXPECT_EQ(Next(1, Settled).quality, 0u);
    EXPECT_EQ(Next(2, Settled).quality, 0u);

    // Its value topic emptied while the catalogue still calls it valued.
    process.Client().Publish(proto::NamedTopic("boiler", proto::TopicKind::Value, "a"), "");
    const RecordedChange cleared = Next(1);
    EXPECT_EQ(cleared.quality, Q::Nonexistant);
    EXPECT_EQ(cleared.error, rt::ErrorCodes::NoSuchVariable);
    // No stale number is shown once the variable is gone.
    EXPECT_EQ(cleared.data.Code(), value::TypeCode::Empty);
    process.Value("a", 3.0);
    EXPECT_EQ(Next(1).quality, 0u);

    // Left out of the catalogue, with its value emptied after.
    catalogue.variables.pop_back();
    process.Catalogue(catalogue);
    process.Client().Publish(proto::NamedTopic("boiler", proto::TopicKind::Value, "b"), "");
    // The catalogue change may be delivered first, so this waits for the first change that carries
    // Nonexistant.
    EXPECT_EQ(NextWithQuality(2, Q::Nonexistant).error, rt::ErrorCodes::NoSuchVariable);
    // Later processing must not turn the row into another quality, such as AccessDenied.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receiver_.Changes(2).back().quality, Q::Nonexistant);
}

TEST_F(RealTimeTest, AHungBrokerIsNoticedWithinSeconds)
{
    FakeProcess process(broker_->Port());
    process.Standard(7.0);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    EXPECT_EQ(Next(1, Settled).value, ValueJson(7.0));

    broker_->Hang(true);
    const auto start = std::chrono::steady_clock::now();
    // Measured from the moment the broker stops answering.
    const auto lost = receiver_.WaitForQuality(1, Q::Disconnected, 10s);
    const auto noticed = std::chrono::steady_clock::now() - start;
    // The broker answers again before the assertion, so an early return does not leave it hung,
    // and the row can recover below.
    broker_->Hang(false);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->value, ValueJson(7.0)); // the last value stays, marked
    // About two seconds; the bound leaves room for a loaded machine.
    EXPECT_LT(noticed, 6s);
    EXPECT_TRUE(receiver_.WaitFor(1, [](const RecordedChange& c) { return c.quality == 0; }, 10s));
}

TEST_F(RealTimeTest, AProcessThatStopsBeatingIsShownFailedWithinSeconds)
{
    FakeProcess process(broker_->Port());
    process.Standard(8.0);
    const auto beat = [&] {
        // A Running state built with explicit fields, published once before subscribing and once
        // at the end to recover.
        process.Client().Publish(proto::ProcessTopic("boiler", proto::TopicKind::State),
                                 proto::EncodeProcessState({proto::RunState::Running, {}, {}, 500, {}}));
    };
    beat();
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    EXPECT_EQ(Next(1, Settled).value, ValueJson(8.0));

    // The process hangs: no state comes again.
    const auto start = std::chrono::steady_clock::now();
    // After the first beat, no further state is published.
    const auto failed = receiver_.WaitForQuality(1, Q::ProcessFailure, 10s);
    ASSERT_TRUE(failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s); // two beats and a half second, give or take
    EXPECT_EQ(failed->value, ValueJson(8.0));
    // A single beat brings the row back to quality 0.
    beat();
    EXPECT_TRUE(receiver_.WaitFor(1, [](const RecordedChange& c) { return c.quality == 0; }));
}

TEST_F(RealTimeTest, InvalidURLIsDeliveredAsAChange)
{
    // The URLs have an empty process name, no variable, no host prefix and an unclosed quote.
    for (const char16_t* url : {u"\\\\host\\", u"\\\\localhost\\boiler", u"relative.path", u"\\\\h\\p\\'unclosed"}) {
        // Each case is traced by the length of its URL.
        SCOPED_TRACE(std::u16string(url).size());
        // Handle 9 is used again in each pass; Next returns the change from the current pass.
        auto* subscription = Subscribe(url, 9);
        const RecordedChange change = Next(9);
        EXPECT_EQ(change.quality, Q::InvalidURL);
        EXPECT_EQ(change.mask, rt::ChangeMask::All);
        // Writing to a subscription with an invalid URL fails with a negative status.
        EXPECT_LT(subscription->Write(value::VarData::MakeNumeric(1)), 0);
    }
}

TEST_F(RealTimeTest, AStoppedOrFailedProcessKeepsTheLastValueUntilItRunsAgain)
{
    FakeProcess process(broker_->Port());
    process.Standard(3.0);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 4);
    EXPECT_EQ(Next(4, Settled).quality, 0u);

    const struct {
        const char* name;
        std::string state;
        std::uint64_t quality;
        std::int32_t error;
    } cases[] = {
        {"orderly stop", proto::EncodeProcessState({proto::RunState::Stopped, {}, {}, {}, {}}), Q::Inactive, 0},
        // What the broker publishes from the last will of a process that vanished.
        {"last will", proto::LastWillPayload(), Q::ProcessFailure, rt::ErrorCodes::ProcessFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Published raw, so the last-will payload goes out exactly as the broker would send it.
        process.Client().Publish(proto::ProcessTopic("boiler", proto::TopicKind::State), c.state);
        const RecordedChange shown = Next(4);
        EXPECT_EQ(shown.quality, c.quality);
        EXPECT_EQ(shown.error, c.error);
        EXPECT_EQ(shown.value, ValueJson(3.0));
        // The value is unchanged, so only the quality bits are set.
        EXPECT_EQ(shown.mask, rt::ChangeMask::QualityOrError | rt::ChangeMask::QualityOrError2);
        // Running again must clear the quality before the next case.
        process.State(proto::RunState::Running);
        EXPECT_EQ(Next(4).quality, 0u);
    }
}

TEST_F(RealTimeTest, DisconnectedThenRefusedThenResumesAfterRestart)
{
    {
        // A block scope, so this process's client is gone before the broker restarts.
        FakeProcess process(broker_->Port());
        process.Standard(10.0);
        Subscribe(u"\\\\localhost\\boiler\\drum.level", 5);
        Next(5, [](const auto& c) { return c.quality == 0; });
        broker_->Stop();
        // Disconnection keeps the last value, marked.
        EXPECT_EQ(NextWithQuality(5, Q::Disconnected).value, ValueJson(10.0));
        EXPECT_TRUE(receiver_.WaitForQuality(5, Q::Connecting));
        // Nothing listens on the data port while the broker is down.
        EXPECT_EQ(NextWithQuality(5, Q::ServiceLookupFailure).error, rt::ErrorCodes::ConnectionRefused);
    }
    // SetDataPort is not called again, so reconnecting uses the port already stored.
    broker_->Start();
    FakeProcess restarted(broker_->Port());
    restarted.Standard(11.0);
    EXPECT_TRUE(receiver_.WaitFor(5, [](const auto& c) { return c.quality == 0 && c.value == ValueJson(11.0); }));
}

/// Counts the changes made in a directory: files created, written, renamed
/// in or opened for writing (so even a lock taken for writing shows).
class DirectoryWrites {
public:
    // Non-blocking, so read in Count returns at once when no event is queued instead of waiting.
    explicit DirectoryWrites(const std::filesystem::path& directory) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, directory.c_str(),
                            IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE);
    }
    ~DirectoryWrites() { ::close(fd_); }
    // Drains the queued events and counts them. Each record is an inotify_event header followed by
    // len bytes of name, which the loop steps over. Reading consumes the events, so a later call
    // counts only new ones.
    int Count() const
    {
        // Aligned so the casts to inotify_event read a properly aligned header.
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                             reinterpret_cast<const inotify_event*>(buffer + at)->len)
                ++count;
        return count;
    }

private:
    int fd_;
};

TEST_F(RealTimeTest, TheDataPortIsReadWithoutWritingTheStoreAndFollowsItsChanges)
{
    {
        // No store at all: the default port, and nothing is created.
        TemporaryHome fresh;
        // No store exists in a fresh home, so the default port is read.
        EXPECT_EQ(fen::osdep::ReadOrvekDataPort(), fen::osdep::kDefaultOrvekDataPort);
        // Reading the port created nothing in that home.
        EXPECT_TRUE(std::filesystem::is_empty(fresh.Home()));
    }

    FakeProcess process(broker_->Port());
    process.Standard(1.0);
    // Created before the watch starts, so only writes made while subscribing and connecting are
    // counted.
    RealTime();
    const DirectoryWrites writes(home_.Home());
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 2);
    EXPECT_EQ(Next(2, Settled).value, ValueJson(1.0));
    // Two subscriptions and a connection wrote nothing in the home.
    EXPECT_EQ(writes.Count(), 0);

    // A port changed in the store is used by the next subscription.
    const auto first = std::move(broker_);
    StartBroker({});
    FakeProcess moved(broker_->Port());
    moved.Standard(2.0);
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 3);
    EXPECT_EQ(Next(3, Settled).value, ValueJson(2.0));
}

class MapResolver : public rt::HostResolver {
public:
    explicit MapResolver(std::map<std::string, std::string> names) : names_(std::move(names)) {}
    // Counts every call and returns the mapped address, or nothing for an unknown name. The
    // counter is atomic because the test reads it while the library calls Resolve.
    std::optional<std::string> Resolve(const std::string& host) const override
    {
        ++calls;
        const auto found = names_.find(host);
        return found == names_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    mutable std::atomic<int> calls{0};

private:
    std::map<std::string, std::string> names_;
};

TEST_F(RealTimeTest, HostNamesGoThroughTheResolver)
{
    auto resolver = std::make_shared<MapResolver>(std::map<std::string, std::string>{{"plant-a", "127.0.0.1"}});
    rt::SetHostResolver(resolver);
    FakeProcess process(broker_->Port());
    process.Standard(8.0);
    Subscribe(u"\\\\plant-a\\boiler\\drum.level", 1);
    Subscribe(u"\\\\nowhere\\boiler\\drum.level", 2);

    EXPECT_EQ(Next(1, Settled).value, ValueJson(8.0));
    // An unknown name is reported as DnsFailure, with HostNotFound as its error.
    EXPECT_EQ(NextWithQuality(2, Q::DnsFailure).error, rt::ErrorCodes::HostNotFound);

    // The local names never reach the resolver.
    const int before = resolver->calls;
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 3);
    // "." is accepted as a local host name as well.
    Subscribe(u"\\\\.\\boiler\\drum.level", 4);
    EXPECT_TRUE(receiver_.WaitFor(3, [](const auto& c) { return c.quality == 0; }));
    EXPECT_TRUE(receiver_.WaitFor(4, [](const auto& c) { return c.quality == 0; }));
    EXPECT_LE(resolver->calls - before, 1); // at most a retry for "nowhere"
}

TEST_F(RealTimeTest, AccessDeniedForAnUnreadableVariableAndARefusedLogin)
{
    FakeProcess process(broker_->Port());
    // Listed with write access only, so it cannot be read.
    process.Catalogue({{{"secret", 3, 0, proto::Access::Write}}, {}});
    process.Value("secret", 1.0);
    process.State(proto::RunState::Running);
    Subscribe(u"\\\\localhost\\boiler\\secret", 1);
    EXPECT_TRUE(receiver_.WaitForQuality(1, Q::AccessDenied));

    // A new broker that requires a login; the session has none.
    StartBroker({{{"alice", "wonder"}}, "", true, ""});
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 2); // the session has no login
    EXPECT_EQ(NextWithQuality(2, Q::AccessDenied).error, rt::ErrorCodes::AccessDenied);
}

TEST_F(RealTimeTest, AValuedVariableIsAccessDeniedUntilItsValueArrives)
{
    // "viewer" may read everything of "boiler" but the values of "secret" and "unset".
    StartBroker({{{"plant", "p"}, {"viewer", "v"}},
                 "user plant\ntopic readwrite orvek/v1/#\n"
                 "user viewer\ntopic read orvek/v1/boiler/state\ntopic read orvek/v1/boiler/catalogue\n"
                 "topic read orvek/v1/boiler/value/open\ntopic read orvek/v1/boiler/value/late\n",
                 true, ""});
    // The process logs in as "plant", which may read and write every topic.
    FakeProcess process(broker_->Port(), "boiler", "plant", "p");
    // "secret" is valued and published but unreadable to "viewer". "unset" is not valued. "open"
    // is readable and published. "late" is readable and valued but not yet published.
    proto::Catalogue catalogue{{{"secret", 3, 0, proto::Access::Read, true},
                                {"unset", 3, 0, proto::Access::Read, false},
                                {"open", 3, 0, proto::Access::Read, true},
                                {"late", 3, 0, proto::Access::Read, true}},
                               {}};
    process.Value("secret", 1.0);
    process.Value("open", 2.0);
    process.Catalogue(catalogue);
    process.State(proto::RunState::Running);

    RealTime(); // makes the session that the subscriptions' connection uses
    // Logged in before subscribing, so the connection the subscriptions share uses "viewer".
    ASSERT_EQ(session_->Login(u"viewer", u"v", nullptr), network::session::kStatusOk);
    Subscribe(u"\\\\localhost\\boiler\\secret", 1);
    Subscribe(u"\\\\localhost\\boiler\\unset", 2);
    Subscribe(u"\\\\localhost\\boiler\\open", 3);
    Subscribe(u"\\\\localhost\\boiler\\late", 4);

    const RecordedChange withheld = Next(1, Settled);
    EXPECT_EQ(withheld.quality, Q::AccessDenied);
    EXPECT_EQ(withheld.error, rt::ErrorCodes::AccessDenied);
    EXPECT_EQ(withheld.data.Code(), value::TypeCode::Empty);
    // Never published: nothing is withheld.
    EXPECT_EQ(Next(2, Settled).quality, Q::NoKnownValue);
    const RecordedChange open = Next(3, Settled);
    EXPECT_EQ(open.quality, 0u);
    EXPECT_EQ(open.data.ToDouble(), 2.0);

    // Readable but not yet delivered looks the same until the value comes.
    NextWithQuality(4, Q::AccessDenied);
    process.Value("late", 4.0);
    const RecordedChange shown = Next(4, [](const auto& c) { return c.quality == 0; });
    EXPECT_EQ(shown.error, 0);
    EXPECT_EQ(shown.data.ToDouble(), 4.0);

    // A catalogue that later calls the variable valued, with its value
    // still not delivered, turns "no known value" into "access denied".
    catalogue.variables[1].valued = true;
    // "viewer" may not read this value topic, so publishing a value alone cannot make it visible.
    process.Value("unset", 3.0);
    process.Catalogue(catalogue);
    EXPECT_TRUE(receiver_.WaitForQuality(2, Q::AccessDenied));
}

TEST_F(RealTimeTest, WriteSendsARequestAndReleaseStopsDeliveries)
{
    FakeProcess process(broker_->Port());
    process.Standard(1.0);
    // Subscribed before the write, so the request is not missed.
    process.Client().Subscribe("orvek/v1/boiler/write/+");
    auto* subscription = Subscribe(u"\\\\localhost\\boiler\\drum.level", 3);
    Next(3, Settled);

    ASSERT_EQ(subscription->Write(value::VarData::MakeNumeric(55)), 0);
    auto request = process.Client().WaitForMessage();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->first, "orvek/v1/boiler/write/drum.level");
    const auto decoded = proto::DecodeWriteRequest(request->second);
    EXPECT_EQ(proto::VarDataToJson(decoded.value).dump(), ValueJson(55));
    // The write request carries a non-empty id.
    EXPECT_FALSE(decoded.id.empty());

    // Erased before release, so TearDown does not release it again.
    std::erase(subscriptions_, subscription);
    subscription->Release();
    process.Value("drum.level", 2.0);
    // Allows time for a delivery that must not arrive; the last recorded value stays 1.0.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(receiver_.Changes(3).back().value, ValueJson(1.0));
}

TEST_F(RealTimeTest, ReleasingTheRealTimeObjectReleasesTheReceiver)
{
    Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    // Waits until the library has delivered at least once.
    ASSERT_TRUE(receiver_.WaitFor(1, Any));
    // While the real-time object exists it holds references to the receiver beyond the test's own.
    EXPECT_GT(receiver_.References(), 1u);
    realTime_->Release();
    // Cleared so TearDown does not release it again. TearDown still releases the subscription,
    // after this release.
    realTime_ = nullptr;
    EXPECT_EQ(receiver_.References(), 1u);
}

} // namespace
} // namespace qv::test
