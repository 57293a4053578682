// The publisher against a real broker, watched by a raw MQTT client.

#include "network/publisher/Publisher.h"

#include "MqttObserver.h"
#include "network/protocol/AlarmAck.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"
#include "network/protocol/WriteRequest.h"
#include "network/protocol/WriteResult.h"
#include "network/publisher/WriteConversion.h"
#include "support/TestBroker.h"

#include <gtest/gtest.h>

#include <thread>

#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <mutex>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::network::publisher {
namespace {

namespace proto = protocol;
using value::NumericKind;
using value::VarData;
namespace TypeCode = value::TypeCode;
using namespace std::chrono_literals;

// Every publisher in these tests goes to the test broker with a 3 s connect timeout, so a Start()
// that cannot connect fails within that time.
PublisherOptions On(const test::TestBroker& broker)
{
    PublisherOptions options;
    options.host = test::TestBroker::Host();
    options.port = broker.Port();
    options.connectTimeout = 3s;
    return options;
}

std::string Topic(const std::string& process, proto::TopicKind kind, const std::string& name = {})
{
    // Kinds without a name use the process topic; a named kind goes to NamedTopic even when the
    // name is empty.
    return name.empty() && !proto::TopicKindHasName(kind) ? proto::ProcessTopic(process, kind)
                                                          : proto::NamedTopic(process, kind, name);
}

// An empty payload is a cleared topic and is not decoded.
bool HasState(const std::string& payload, proto::RunState state)
{
    return !payload.empty() && proto::DecodeProcessState(payload).state == state;
}

// Each test builds its own broker as a member, and derived fixtures build their publishers after
// it.
class PublisherTest : public ::testing::Test {
protected:
    test::TestBroker broker;
};

/// Whether the catalogue in `payload` calls `path` valued; false when it does not list it.
bool ListsValued(const std::string& payload, const std::string& path)
{
    // The first variable with the path decides; a catalogue that does not list the path counts as
    // not valued.
    for (const proto::CatalogueVariable& variable : proto::DecodeCatalogue(payload).variables) {
        if (variable.path == path)
            return variable.valued;
    }
    return false;
}

TEST_F(PublisherTest, PublishesCatalogueValuesAndStateRetained)
{
    // The process name holds a space and a slash, and the topic functions have to carry it as it
    // is.
    const std::string process = "my boiler/1";
    const std::string quoted = "a\\'x.y'";
    Publisher publisher(process, On(broker));
    // Int16 is cast to its kind byte, which the catalogue reports as kind 2.
    publisher.DeclareVariable("drum.level", TypeCode::Numeric, static_cast<std::uint8_t>(NumericKind::Int16),
                              proto::Access::Read | proto::Access::Write);
    publisher.DeclareVariable(quoted, TypeCode::AnsiString, 0, proto::Access::Read);
    // Fraction first, then seconds: the same moment as the sample value message.
    const fen::AbsTime taken{1ull << 63, 3786912000};
    // A value recorded before the connection goes out once connected.
    publisher.Publish("drum.level", VarData::MakeNumeric(-5.0), 0x2, -3, taken);
    // IsConnected holds as soon as Start() returns, so Start() returns only once the connection is
    // up.
    publisher.Start();
    EXPECT_TRUE(publisher.IsConnected());

    // Subscribed afterwards: everything has to come from retained messages.
    test::MqttObserver observer(broker.Port(), {"orvek/v1/#"});
    // The observer subscribes after the publisher has started, so the state it sees is the
    // broker's retained copy.
    const auto state = observer.WaitFor(Topic(process, proto::TopicKind::State),
                                        [](const std::string& p) { return HasState(p, proto::RunState::Running); });
    ASSERT_TRUE(state);
    // The publisher runs in this test process, so the pid it reports is the test's own.
    EXPECT_EQ(proto::DecodeProcessState(*state).pid, static_cast<std::int32_t>(getpid()));

    const std::string catalogueTopic = Topic(process, proto::TopicKind::Catalogue);
    const auto catalogue = observer.Get(catalogueTopic);
    ASSERT_TRUE(catalogue);
    const proto::Catalogue decoded = proto::DecodeCatalogue(*catalogue);
    // The publisher lists its variables by path, so the quoted path that begins with 'a' comes
    // first although it was declared second.
    ASSERT_EQ(decoded.variables.size(), 2u);
    EXPECT_EQ(decoded.variables[1].path, "drum.level");
    EXPECT_EQ(decoded.variables[1].type, TypeCode::Numeric);
    EXPECT_EQ(decoded.variables[1].kind, 2);
    // Read | Write is reported as 3.
    EXPECT_EQ(decoded.variables[1].access, 3u);
    // drum.level is valued because a value was recorded before Start(); the quoted variable has
    // none yet.
    EXPECT_TRUE(decoded.variables[1].valued);
    EXPECT_EQ(decoded.variables[0].path, quoted);
    EXPECT_FALSE(decoded.variables[0].valued);

    const std::string valueTopic = Topic(process, proto::TopicKind::Value, "drum.level");
    const auto first = observer.Get(valueTopic);
    ASSERT_TRUE(first);
    proto::ValueMessage message = proto::DecodeValueMessage(*first);
    EXPECT_EQ(message.value.TypeWord(), 0x20003u); // the variable's kind, Int16
    EXPECT_EQ(message.value.ToDouble(), -5.0);
    // Quality, error and time are published as they were given to Publish.
    EXPECT_EQ(message.quality, 0x2u);
    EXPECT_EQ(message.error, -3);
    EXPECT_EQ(message.time, taken);

    // A later value, stamped now by default.
    const fen::AbsTime before = CurrentTime();
    // Without quality, error or time, quality goes out as 0 and the time is taken at the call, so
    // it lies between the two CurrentTime() readings around it.
    publisher.Publish("drum.level", VarData::MakeNumeric(7.0));
    const auto next = observer.WaitFor(valueTopic, [](const std::string& p) {
        return proto::DecodeValueMessage(p).value.ToDouble() == 7.0;
    });
    ASSERT_TRUE(next);
    message = proto::DecodeValueMessage(*next);
    EXPECT_EQ(message.quality, 0u);
    EXPECT_GE(message.time, before);
    EXPECT_LE(message.time, CurrentTime());

    // The first value goes out ahead of the catalogue that calls the variable
    // valued, so whoever sees that catalogue already has the value.
    const std::string quotedTopic = Topic(process, proto::TopicKind::Value, quoted);
    // The first value of the quoted variable makes the catalogue call it valued; because the value
    // goes out first, once that catalogue is seen the value topic is already filled.
    publisher.Publish(quoted, VarData("full"));
    ASSERT_TRUE(observer.WaitFor(catalogueTopic, [&](const std::string& p) { return ListsValued(p, quoted); }));
    const auto full = observer.Get(quotedTopic);
    ASSERT_TRUE(full);
    EXPECT_EQ(proto::DecodeValueMessage(*full).value.GetString(), fen::String("full"));
    // A later value leaves the catalogue alone.
    const std::size_t catalogues = observer.Count(catalogueTopic);
    // A second value of an already valued variable adds no catalogue; the count below shows this.
    publisher.Publish(quoted, VarData("fuller"));

    // Another type drops the value: the catalogue stops calling the variable
    // valued before its topic is emptied.
    publisher.DeclareVariable(quoted, TypeCode::Numeric, 0, proto::Access::Read);
    // Declaring the variable again with another type drops its value, and the empty payload on the
    // value topic is that removal.
    ASSERT_TRUE(observer.WaitFor(quotedTopic, [](const std::string& p) { return p.empty(); }));
    // Exactly one catalogue more than before the "fuller" value, which is the one the new
    // declaration sent.
    EXPECT_EQ(observer.Count(catalogueTopic), catalogues + 1);
    const auto after = observer.Get(catalogueTopic);
    ASSERT_TRUE(after);
    EXPECT_FALSE(ListsValued(*after, quoted));
    EXPECT_TRUE(ListsValued(*after, "drum.level"));

    // A removed variable leaves the catalogue.
    EXPECT_TRUE(publisher.RemoveVariable(quoted));
    // After the removal only drum.level is listed.
    EXPECT_TRUE(observer.WaitFor(catalogueTopic, [](const std::string& p) {
        return proto::DecodeCatalogue(p).variables.size() == 1;
    }));
}

TEST_F(PublisherTest, RefusesMisuseAndUnreachableServer)
{
    Publisher publisher("p", On(broker));
    // Each misuse is refused with InvalidArgument before any connection is made: a path that opens
    // with a quoted segment, kind 16, a value for an undeclared path, text for a numeric variable,
    // an empty alarm id and severity 1001.
    EXPECT_THROW(publisher.DeclareVariable("'drum'.level", TypeCode::Numeric, 0, 1), fen::exception::InvalidArgument);
    EXPECT_THROW(publisher.DeclareVariable("x", TypeCode::Numeric, 16, 1), fen::exception::InvalidArgument);
    EXPECT_THROW(publisher.Publish("undeclared", VarData::MakeNumeric(1)), fen::exception::InvalidArgument);
    publisher.DeclareVariable("x", TypeCode::Numeric, 0, 1);
    EXPECT_THROW(publisher.Publish("x", VarData("text")), fen::exception::InvalidArgument);
    EXPECT_THROW(publisher.RaiseAlarm("", "no id", 1), fen::exception::InvalidArgument);
    EXPECT_THROW(publisher.RaiseAlarm("a", "too severe", 1001), fen::exception::InvalidArgument);

    PublisherOptions nowhere = On(broker);
    // Nothing listens on a free loopback port, so Start() throws PublisherError once the 1.5 s
    // timeout is spent and leaves the publisher disconnected.
    nowhere.port = test::FreeLoopbackPort();
    nowhere.connectTimeout = 1500ms;
    Publisher lost("p", nowhere);
    EXPECT_THROW(lost.Start(), PublisherError);
    EXPECT_FALSE(lost.IsConnected());
}

class PublisherWriteTest : public PublisherTest {
protected:
    void SetUp() override
    {
        // "sp" is a writable UInt8 and "ro" a read-only number; both get a value before Start(),
        // so each is retained from the first connection.
        publisher.DeclareVariable("sp", TypeCode::Numeric, static_cast<std::uint8_t>(NumericKind::UInt8),
                                  proto::Access::Read | proto::Access::Write);
        publisher.DeclareVariable("ro", TypeCode::Numeric, 0, proto::Access::Read);
        publisher.DeclareVariable("name", TypeCode::AnsiString, 0, proto::Access::Read | proto::Access::Write);
        publisher.Publish("sp", VarData::MakeNumeric(10));
        publisher.Publish("ro", VarData::MakeNumeric(1.5));
        // The handler counts every call in an atomic that the test reads, refuses any write by
        // "guest", swaps the value written to "name" for its own text, and accepts the rest with a
        // default WriteDecision.
        publisher.SetWriteHandler([this](const WriteRequestInfo& request, VarData& value) -> WriteDecision {
            ++handled;
            if (request.user == "guest")
                return {proto::WriteStatus::AccessDenied, "guests may not write"};
            if (request.path == "name")
                value = VarData("renamed by the process");
            return {};
        });
        publisher.Start();
    }

    /// Sends `payload` to the write topic of `path`; the answer to it.
    proto::WriteResult WriteRaw(const std::string& path, const std::string& payload)
    {
        // The result topic's earlier answer is forgotten first, so the wait that accepts any
        // payload below is not met by the answer to a previous write.
        const std::string resultTopic = Topic("plant", proto::TopicKind::WriteResult, path);
        observer.Forget(resultTopic);
        observer.Publish(Topic("plant", proto::TopicKind::Write, path), payload);
        const auto answer = observer.WaitFor(resultTopic, [](const std::string&) { return true; });
        // A write that gets no answer throws, failing the test with the path it was for.
        if (!answer)
            throw std::runtime_error("no answer to the write of " + path);
        return proto::DecodeWriteResult(*answer);
    }
    proto::WriteResult Write(const std::string& path, const VarData& value, const std::string& user = "operator")
    {
        // Each request takes a new id from the counter: "req-1", "req-2" and so on.
        return WriteRaw(path, proto::EncodeWriteRequest({"req-" + std::to_string(++requests), user, value}));
    }
    VarData Published(const std::string& path)
    {
        return proto::DecodeValueMessage(*observer.Get(Topic("plant", proto::TopicKind::Value, path))).value;
    }

    // Base class members are built first, so the broker is listening before this publisher is
    // built from it, and the observer is already subscribed when SetUp() runs.
    Publisher publisher{"plant", On(broker)};
    test::MqttObserver observer{broker.Port(), {"orvek/v1/plant/#"}};
    std::atomic<int> handled{0};
    int requests = 0;
};

TEST_F(PublisherWriteTest, AcceptedWritesAreConvertedStoredAndPublished)
{
    // 42 fits the UInt8 range and the answer carries the request's id, "req-1".
    proto::WriteResult result = Write("sp", VarData::MakeNumeric(42.0));
    EXPECT_EQ(result.status, proto::WriteStatus::Written) << result.text;
    EXPECT_EQ(result.id, "req-1");
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::Value, "sp"), [](const std::string& p) {
        return proto::DecodeValueMessage(p).value.ToDouble() == 42.0;
    }));
    EXPECT_EQ(Published("sp").TypeWord(), 0x40003u) << "a written number takes the variable's kind";
    // Value returns what the publisher stores, which matches what it published.
    EXPECT_EQ(publisher.Value("sp").ToDouble(), 42.0);

    // Text that reads as a number converts.
    EXPECT_EQ(Write("sp", VarData(" 17 ")).status, proto::WriteStatus::Written);
    // The text " 17 " with its spaces is read as the number 17.
    EXPECT_EQ(publisher.Value("sp").ToDouble(), 17.0);

    // The handler may replace the value it accepts.
    EXPECT_EQ(Write("name", VarData::MakeNumeric(3)).status, proto::WriteStatus::Written);
    // The handler turned the number 3 into text, and the store keeps the handler's value rather
    // than the written one.
    EXPECT_EQ(publisher.Value("name").GetString(), fen::String("renamed by the process"));
}

TEST_F(PublisherWriteTest, RefusedAndMalformedWritesAreAnsweredAndLeaveTheValueAlone)
{
    struct Case {
        const char* name;
        std::string path;
        VarData value;
        std::int32_t status;
    };
    // Each case is refused before the handler: a read-only variable, an unknown path, and 300,
    // which is over the UInt8 range; each answer carries a text that says why.
    const Case cases[] = {
        {"read only", "ro", VarData::MakeNumeric(2), proto::WriteStatus::NotWritable},
        {"unknown variable", "missing", VarData::MakeNumeric(2), proto::WriteStatus::NoSuchVariable},
        {"out of the kind's range", "sp", VarData::MakeNumeric(300), proto::WriteStatus::BadValue},
    };
    for (const Case& c : cases) {
        const proto::WriteResult result = Write(c.path, c.value);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.text;
        EXPECT_FALSE(result.text.empty()) << c.name;
    }
    // The guest's write passes every check and is refused by the handler, which makes it the
    // single handler call the count below expects.
    EXPECT_EQ(Write("sp", VarData::MakeNumeric(5), "guest").status, proto::WriteStatus::AccessDenied);

    // Malformed requests are answered too, with their id when it can be read.
    proto::WriteResult result = WriteRaw("sp", "this is not json");
    EXPECT_EQ(result.status, proto::WriteStatus::BadRequest);
    EXPECT_EQ(result.id, "");
    // A value of type 3 with no "n" is malformed, yet the id "x9" can still be read and is echoed;
    // version 2 and bytes that are not UTF-8 are refused too.
    result = WriteRaw("sp", R"({"v":1,"id":"x9","value":{"t":3}})");
    EXPECT_EQ(result.status, proto::WriteStatus::BadRequest);
    EXPECT_EQ(result.id, "x9");
    EXPECT_EQ(WriteRaw("sp", R"({"v":2,"id":"x10","value":{"t":3,"n":1}})").status, proto::WriteStatus::BadRequest);
    EXPECT_EQ(WriteRaw("sp", std::string("\xFF\x00\x01", 3)).status, proto::WriteStatus::BadRequest);

    EXPECT_EQ(handled.load(), 1) << "only the request that passed the checks reaches the handler";
    // After all the refusals the stored and the published values of "sp" are still 10.
    EXPECT_EQ(publisher.Value("sp").ToDouble(), 10.0);
    EXPECT_EQ(Published("sp").ToDouble(), 10.0);
    EXPECT_EQ(Published("ro").ToDouble(), 1.5);
    // Still serving.
    EXPECT_EQ(Write("sp", VarData::MakeNumeric(11)).status, proto::WriteStatus::Written);
}

TEST_F(PublisherTest, AlarmsAreRaisedClearedAndAcknowledged)
{
    Publisher publisher("plant", On(broker));
    // The acknowledgements go into a vector behind a mutex because the handler may be called on
    // another thread than the test's.
    std::mutex acksMutex;
    std::vector<std::string> acks;
    publisher.SetAckHandler([&](const std::string& id, const std::string& user, const std::string& comment) {
        std::lock_guard lock(acksMutex);
        acks.push_back(id + "/" + user + "/" + comment);
    });
    publisher.DeclareVariable("drum.level", TypeCode::Numeric, 0, 1);
    publisher.Start();
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    const std::string topic = Topic("plant", proto::TopicKind::Alarm, "drum-high");
    // Waits for a non-empty alarm message that meets the condition; an empty payload on the topic
    // means the alarm was removed.
    auto alarmWhere = [&](const std::function<bool(const proto::AlarmMessage&)>& condition) {
        const auto payload = observer.WaitFor(
            topic, [&](const std::string& p) { return !p.empty() && condition(proto::DecodeAlarmMessage(p)); });
        return payload.has_value();
    };

    // Raising an alarm with a path lists it in the catalogue with that path.
    publisher.RaiseAlarm("drum-high", "Drum level high", 700, "drum.level");
    EXPECT_TRUE(alarmWhere([](const proto::AlarmMessage& a) {
        // The raise stamps the alarm, so its time is not the earliest one.
        return a.raised && !a.acknowledged && a.text == "Drum level high" && a.severity == 700 && !a.time.IsEarliest();
    }));
    const proto::Catalogue catalogue = proto::DecodeCatalogue(*observer.Get(Topic("plant", proto::TopicKind::Catalogue)));
    ASSERT_EQ(catalogue.alarms.size(), 1u);
    EXPECT_EQ(catalogue.alarms[0].path, "drum.level");

    // Requests that change nothing: malformed, for an unknown alarm.
    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "drum-high"), "{broken");
    // Neither the broken text nor the acknowledgement of an unknown alarm reaches the handler,
    // which the single entry below shows.
    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "nope"), proto::EncodeAlarmAck({"op", ""}));
    // An acknowledgement from the network.
    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "drum-high"),
                     proto::EncodeAlarmAck({"operator", "valve checked"}));
    EXPECT_TRUE(alarmWhere([](const proto::AlarmMessage& a) { return a.raised && a.acknowledged && a.user == "operator"; }));
    {
        std::lock_guard lock(acksMutex);
        // Only the valid acknowledgement reached the handler, with its id, user and comment.
        EXPECT_EQ(acks, std::vector<std::string>{"drum-high/operator/valve checked"});
    }

    // Clearing an acknowledged alarm keeps its acknowledgement in the message.
    EXPECT_TRUE(publisher.ClearAlarm("drum-high"));
    EXPECT_TRUE(alarmWhere([](const proto::AlarmMessage& a) { return !a.raised && a.acknowledged; }));
    publisher.RaiseAlarm("drum-high", "Drum level high", 700, "drum.level");
    EXPECT_TRUE(alarmWhere([](const proto::AlarmMessage& a) { return a.raised && !a.acknowledged; }))
        << "raising again resets the acknowledgement";
    // An acknowledgement made by the process itself carries the user given to it.
    EXPECT_TRUE(publisher.AcknowledgeAlarm("drum-high", "self"));
    EXPECT_TRUE(alarmWhere([](const proto::AlarmMessage& a) { return a.acknowledged && a.user == "self"; }));
    // Clearing an alarm that was never raised returns false.
    EXPECT_FALSE(publisher.ClearAlarm("never-raised"));

    // RemoveAlarm empties the alarm's topic.
    EXPECT_TRUE(publisher.RemoveAlarm("drum-high"));
    EXPECT_TRUE(observer.WaitFor(topic, [](const std::string& p) { return p.empty(); }));
}

TEST_F(PublisherTest, OrderlyStopLeavesStoppedAndKeepsTheRest)
{
    {
        // The publisher stops and is destroyed inside this block, before the observer subscribes.
        Publisher publisher("plant", On(broker));
        publisher.DeclareVariable("x", TypeCode::Numeric, 0, 1);
        publisher.Publish("x", VarData::MakeNumeric(3));
        publisher.Start();
        // The stop replaces the running state with "stopped", while the value and the catalogue
        // stay retained for the observer that subscribes later.
        publisher.Stop();
        EXPECT_FALSE(publisher.IsConnected());
    }
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::State),
                                 [](const std::string& p) { return HasState(p, proto::RunState::Stopped); }));
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::Value, "x"), [](const std::string& p) {
        return proto::DecodeValueMessage(p).value.ToDouble() == 3.0;
    }));
    EXPECT_TRUE(observer.Get(Topic("plant", proto::TopicKind::Catalogue)).has_value());
}

TEST_F(PublisherTest, ARunningProcessRepeatsItsStateAtItsHeartbeat)
{
    // The observer subscribes before Start(), so it counts every state message, not only the
    // retained one.
    test::MqttObserver observer(broker.Port(), {"orvek/v1/beating/state"});
    PublisherOptions options = On(broker);
    // With 200 ms between beats, the first state and three beats take about 600 ms.
    options.heartbeat = 200ms;
    Publisher publisher("beating", options);
    publisher.Start();
    const std::string state = Topic("beating", proto::TopicKind::State);
    EXPECT_TRUE(observer.WaitForCount(state, 4)); // the first and three beats
    // The state reports the heartbeat it was set to, in milliseconds.
    EXPECT_EQ(proto::DecodeProcessState(*observer.Get(state)).heartbeatMs, 200);
    publisher.Stop();
    EXPECT_TRUE(observer.WaitFor(state, [](const std::string& p) { return HasState(p, proto::RunState::Stopped); }));
    const std::size_t stopped = observer.Count(state);
    // 500 ms is more than two 200 ms beats, so a beat after the stop would raise the count.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(observer.Count(state), stopped); // nothing beats after the stop
}

TEST_F(PublisherTest, KilledProcessIsMarkedFailed)
{
    // The child publishes and waits to be killed; forked before this test
    // starts any thread of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child only publishes and waits; an error ends it with _exit(1), which skips the atexit
    // handlers and the test framework's teardown in the child.
    if (child == 0) {
        try {
            Publisher publisher("doomed", On(broker));
            publisher.DeclareVariable("x", TypeCode::Numeric, 0, 1);
            publisher.Publish("x", VarData::MakeNumeric(1));
            publisher.Start();
            // The child pauses until it is killed; SIGKILL leaves it no chance to publish
            // "stopped", so the state the test then waits for has to come from the broker.
            for (;;)
                pause();
        } catch (...) {
        }
        _exit(1);
    }
    test::MqttObserver observer(broker.Port(), {"orvek/v1/doomed/#"});
    const bool running = observer
                             .WaitFor(Topic("doomed", proto::TopicKind::State),
                                      [](const std::string& p) { return HasState(p, proto::RunState::Running); })
                             .has_value();
    // The child is killed and reaped before the ASSERT, so a failed wait cannot leave it behind.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(running);
    EXPECT_TRUE(observer.WaitFor(Topic("doomed", proto::TopicKind::State),
                                 [](const std::string& p) { return HasState(p, proto::RunState::Failed); }));
    // The value stays retained after the process is marked failed.
    EXPECT_TRUE(observer.Get(Topic("doomed", proto::TopicKind::Value, "x")).has_value());
}

TEST_F(PublisherTest, RepublishesEverythingAfterTheBrokerRestarts)
{
    Publisher publisher("plant", On(broker));
    publisher.DeclareVariable("x", TypeCode::Numeric, 0, 1);
    publisher.Publish("x", VarData::MakeNumeric(4));
    publisher.RaiseAlarm("a", "alarm", 10);
    publisher.Start();
    broker.Restart(); // no persistence: every retained message is gone

    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    // The 8 s wait leaves the publisher time to reconnect after the restart and publish again.
    EXPECT_TRUE(observer.WaitFor(
        Topic("plant", proto::TopicKind::State), [](const std::string& p) { return HasState(p, proto::RunState::Running); },
        8s));
    EXPECT_TRUE(observer.Get(Topic("plant", proto::TopicKind::Catalogue)).has_value());
    EXPECT_TRUE(observer.Get(Topic("plant", proto::TopicKind::Value, "x")).has_value());
    EXPECT_TRUE(observer.Get(Topic("plant", proto::TopicKind::Alarm, "a")).has_value());
    EXPECT_TRUE(publisher.IsConnected());
}

TEST_F(PublisherTest, RequestsLeftRetainedAreNotCarriedOutAgain)
{
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    const std::string write = Topic("plant", proto::TopicKind::Write, "x");
    // The last argument asks for retained messages: a stale write and acknowledgement lie on the
    // broker before any publisher exists.
    observer.Publish(write, proto::EncodeWriteRequest({"stale", "", VarData::MakeNumeric(99)}), true);
    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "a"), proto::EncodeAlarmAck({"stale", ""}), true);
    // Both are kept by the broker once they come back to the observer.
    ASSERT_TRUE(observer.WaitFor(write, [](const std::string&) { return true; }));
    ASSERT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::AlarmAck, "a"), [](const std::string&) { return true; }));

    Publisher publisher("plant", On(broker));
    publisher.DeclareVariable("x", TypeCode::Numeric, 0, proto::Access::Read | proto::Access::Write);
    publisher.Publish("x", VarData::MakeNumeric(1));
    publisher.RaiseAlarm("a", "alarm", 10);
    publisher.Start();
    // A live request after the retained ones; once it is answered, the
    // retained ones would have been served too.
    observer.Publish(write, proto::EncodeWriteRequest({"live", "", VarData::MakeNumeric(2)}));
    // Only the live request's answer is awaited; the stale one has to be answered never.
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::WriteResult, "x"),
                                 [](const std::string& p) { return proto::DecodeWriteResult(p).id == "live"; }));
    EXPECT_EQ(observer.Count(Topic("plant", proto::TopicKind::WriteResult, "x")), 1u) << "the stale one was answered";
    // The stored value is the live 2, never the stale 99.
    EXPECT_EQ(publisher.Value("x").ToDouble(), 2.0);
    const auto alarm = observer.Get(Topic("plant", proto::TopicKind::Alarm, "a"));
    ASSERT_TRUE(alarm);
    // The stale acknowledgement was not applied either.
    EXPECT_FALSE(proto::DecodeAlarmMessage(*alarm).acknowledged);
}

TEST_F(PublisherTest, ASecondInstanceOfARunningProcessRefusesToStart)
{
    Publisher first("plant", On(broker));
    first.DeclareVariable("x", TypeCode::Numeric, 0, 1);
    first.Start();
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    const std::string state = Topic("plant", proto::TopicKind::State);
    const auto running =
        observer.WaitFor(state, [](const std::string& p) { return HasState(p, proto::RunState::Running); });
    ASSERT_TRUE(running);
    // The running state's instance token is 16 characters long.
    const std::string token = proto::DecodeProcessState(*running).instance;
    EXPECT_EQ(token.size(), 16u);

    // The second one publishes nothing, and says why it does not start.
    Publisher second("plant", On(broker));
    second.DeclareVariable("y", TypeCode::Numeric, 0, 1);
    // The number of catalogues before the second Start(), so that anything the second instance
    // published would show.
    const std::size_t catalogues = observer.Count(Topic("plant", proto::TopicKind::Catalogue));
    try {
        second.Start();
        ADD_FAILURE() << "the second instance started";
    } catch (const PublisherError& e) {
        // The refusal names the cause and the running instance's token.
        EXPECT_NE(std::string(e.what()).find("another instance"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(token), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.IsConnected());
    // 300 ms later there is still no new catalogue, and the state still carries the first
    // instance's token.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(observer.Count(Topic("plant", proto::TopicKind::Catalogue)), catalogues);
    EXPECT_EQ(proto::DecodeProcessState(*observer.Get(state)).instance, token);

    // Once the first has stopped, the second starts with a token of its own.
    first.Stop();
    // With the first instance stopped, the second starts and publishes a token that differs from
    // the first one's.
    second.Start();
    const auto taken = observer.WaitFor(state, [&](const std::string& p) {
        return HasState(p, proto::RunState::Running) && proto::DecodeProcessState(p).instance != token;
    });
    EXPECT_TRUE(taken);
}

TEST_F(PublisherTest, ARunningStateThatNoLongerBeatsDoesNotHoldUpTheStart)
{
    // Left by an instance that is gone without its Last Will (the broker
    // kept it over a restart, say): it promised beats that never come.
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/state"});
    // The observer itself leaves a retained running state with a 200 ms heartbeat and a token, so
    // no live process stands behind it.
    observer.Publish(Topic("plant", proto::TopicKind::State),
                     proto::EncodeProcessState({proto::RunState::Running, 4711, {}, 200, "0123456789abcdef"}), true);
    ASSERT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::State), [](const std::string& p) {
        return HasState(p, proto::RunState::Running);
    }));
    Publisher publisher("plant", On(broker));
    const auto started = std::chrono::steady_clock::now();
    publisher.Start();
    // Start() waits for beats that never come before it takes the state for a leftover.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms); // two beats and half a second waited
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::State), [](const std::string& p) {
        return HasState(p, proto::RunState::Running) && proto::DecodeProcessState(p).instance != "0123456789abcdef";
    }));
}

PublisherOptions Beating(PublisherOptions options)
{
    // A 200 ms heartbeat, so a conflict shows within a few beats.
    options.heartbeat = 200ms;
    return options;
}

/// An instance of the process "plant" with a variable of its own, and what
/// it reports when it does not run: its conflict handler's text, or the
/// error of a Start() that refused.
class Contender {
public:
    Contender(const test::TestBroker& broker, const std::string& variable)
        : variable_(variable), publisher_("plant", Beating(On(broker)))
    {
        // The variable gets a value before Start(), so the catalogue calls it valued for whichever
        // instance publishes.
        publisher_.DeclareVariable(variable, TypeCode::Numeric, 0, 1);
        publisher_.Publish(variable, VarData::MakeNumeric(1));
        // Conflicts found while running and Start() errors end in the same list, so a test counts
        // one list for both.
        publisher_.SetConflictHandler([this](const std::string& text) { Report(text); });
    }

    void Start()
    {
        try {
            publisher_.Start();
        } catch (const PublisherError& e) {
            Report(e.what());
        }
    }
    Publisher& Get() { return publisher_; }
    const std::string& Variable() const { return variable_; }
    // Returns a copy taken under the lock, since the conflict handler may add to the list from
    // another thread.
    std::vector<std::string> Reports()
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    void Report(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(text);
    }

    std::string variable_;
    std::mutex mutex_;
    std::vector<std::string> reports_;
    Publisher publisher_; // last, so that it stops before what its handler uses goes
};

/// Polls `condition` for up to 5 s.
bool Eventually(const std::function<bool()>& condition)
{
    // Checks every 10 ms and gives up only when the deadline has passed with the condition still
    // false.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

/// Waits until the broker has sent `observer` everything published before
/// this call: a live message from it comes back after all of that.
bool InOrder(test::MqttObserver& observer)
{
    // The static counter gives each call its own marker, so a marker sent by an earlier call
    // cannot end this wait.
    static int sent = 0;
    const std::string marker = std::to_string(++sent);
    observer.Publish("orvek/v1/test/in-order", marker);
    return observer.WaitFor("orvek/v1/test/in-order", [&](const std::string& p) { return p == marker; }).has_value();
}

TEST_F(PublisherTest, OfTwoInstancesStartedTogetherOneKeepsRunning)
{
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#", "orvek/v1/test/#"});
    Contender a(broker, "a");
    Contender b(broker, "b");
    // Held up by the broker, both connect at the same moment.
    broker.Hang(true);
    std::thread startA([&] { a.Start(); });
    std::thread startB([&] { b.Start(); });
    std::this_thread::sleep_for(200ms);
    broker.Hang(false);
    // Both threads are joined before any report is read.
    startA.join();
    startB.join();

    // One reports the other (gave way, or found it at its start check) and is
    // disconnected; a few beats later nothing has changed.
    ASSERT_TRUE(Eventually([&] { return a.Reports().size() + b.Reports().size() >= 1; }));
    std::this_thread::sleep_for(700ms);
    // After 700 ms, more than three 200 ms beats, there is still only one report.
    ASSERT_EQ(a.Reports().size() + b.Reports().size(), 1u);
    Contender& survivor = a.Reports().empty() ? a : b;
    Contender& loser = a.Reports().empty() ? b : a;
    EXPECT_TRUE(survivor.Get().IsConnected());
    EXPECT_FALSE(loser.Get().IsConnected());

    // The broker holds the survivor's running state, which keeps beating,
    // and its catalogue.
    ASSERT_TRUE(InOrder(observer));
    const std::string stateTopic = Topic("plant", proto::TopicKind::State);
    const proto::ProcessState state = proto::DecodeProcessState(observer.Get(stateTopic).value_or("{}"));
    EXPECT_EQ(state.state, proto::RunState::Running);
    EXPECT_NE(loser.Reports()[0].find("another instance"), std::string::npos) << loser.Reports()[0];
    EXPECT_NE(loser.Reports()[0].find(state.instance), std::string::npos) << loser.Reports()[0];
    const std::size_t beats = observer.Count(stateTopic);
    // Two more beats arrive, and they carry the same token as before.
    EXPECT_TRUE(observer.WaitForCount(stateTopic, beats + 2));
    EXPECT_EQ(proto::DecodeProcessState(*observer.Get(stateTopic)).instance, state.instance);
    const auto catalogue = observer.Get(Topic("plant", proto::TopicKind::Catalogue));
    ASSERT_TRUE(catalogue);
    // Only the survivor's variable is listed as valued.
    EXPECT_TRUE(ListsValued(*catalogue, survivor.Variable()));
    EXPECT_FALSE(ListsValued(*catalogue, loser.Variable()));
}

TEST_F(PublisherTest, AnInstanceThatPassedItsStartCheckGivesWayToTheEarlierOne)
{
    // The earlier instance does not beat, so the later one's start check
    // takes its running state for a leftover, and both publish.
    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#", "orvek/v1/test/#"});
    PublisherOptions quiet = On(broker);
    // A heartbeat of 0 sends no beats, so the later instance's start check takes the earlier
    // running state for a leftover.
    quiet.heartbeat = 0ms;
    Publisher earlier("plant", quiet);
    earlier.DeclareVariable("a", TypeCode::Numeric, 0, 1);
    earlier.Publish("a", VarData::MakeNumeric(1));
    earlier.RaiseAlarm("hot", "too hot", 500);
    earlier.Start();
    const std::string stateTopic = Topic("plant", proto::TopicKind::State);
    const auto running =
        observer.WaitFor(stateTopic, [](const std::string& p) { return HasState(p, proto::RunState::Running); });
    ASSERT_TRUE(running);
    const std::string token = proto::DecodeProcessState(*running).instance;

    Contender later(broker, "b");
    // The later instance raises and acknowledges "hot" before its Start(); the earlier one
    // republishes it unacknowledged once the later one gives way.
    later.Get().RaiseAlarm("hot", "too hot", 500);
    later.Get().AcknowledgeAlarm("hot", "op");
    later.Start();
    ASSERT_TRUE(Eventually([&] { return !later.Reports().empty(); }));
    EXPECT_NE(later.Reports()[0].find(token), std::string::npos) << later.Reports()[0];
    EXPECT_FALSE(later.Get().IsConnected());
    // The later instance is disconnected and the earlier one stays connected.
    EXPECT_TRUE(earlier.IsConnected());

    // The earlier one published everything again after the later one's last
    // message.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(InOrder(observer));
    const proto::ProcessState state = proto::DecodeProcessState(observer.Get(stateTopic).value_or("{}"));
    EXPECT_EQ(state.state, proto::RunState::Running);
    EXPECT_EQ(state.instance, token);
    const auto catalogue = observer.Get(Topic("plant", proto::TopicKind::Catalogue));
    ASSERT_TRUE(catalogue);
    EXPECT_TRUE(ListsValued(*catalogue, "a"));
    EXPECT_FALSE(ListsValued(*catalogue, "b"));
    const auto alarm = observer.Get(Topic("plant", proto::TopicKind::Alarm, "hot"));
    ASSERT_TRUE(alarm);
    // The acknowledgement the later instance published was overwritten by the earlier instance's
    // copy of the alarm.
    EXPECT_FALSE(proto::DecodeAlarmMessage(*alarm).acknowledged);

    // The later one publishes nothing more, not even "stopped" at its stop.
    const std::size_t messages = observer.Count("orvek/v1/plant/");
    later.Get().Publish("b", VarData::MakeNumeric(2));
    later.Get().Stop();
    ASSERT_TRUE(InOrder(observer));
    // Neither the value nor the stop added a message, and no second report was made.
    EXPECT_EQ(observer.Count("orvek/v1/plant/"), messages);
    EXPECT_EQ(later.Reports().size(), 1u);
}

TEST_F(PublisherTest, AlarmsLeftByAnEarlierRunCanStillBeAcknowledged)
{
    {
        // The earlier run leaves three alarms retained: "kept" and "orphan" raised, and "settled"
        // cleared and acknowledged.
        Publisher earlier("plant", On(broker));
        earlier.Start();
        earlier.RaiseAlarm("kept", "declared again", 100);
        earlier.RaiseAlarm("orphan", "not declared again", 200);
        earlier.RaiseAlarm("settled", "acknowledged already", 300);
        earlier.ClearAlarm("settled");
        earlier.AcknowledgeAlarm("settled", "op");
        earlier.Stop();
    }
    std::mutex acksMutex;
    std::vector<std::string> acks;
    Publisher publisher("plant", On(broker));
    publisher.SetAckHandler([&](const std::string& id, const std::string& user, const std::string&) {
        std::lock_guard lock(acksMutex);
        acks.push_back(id + "/" + user);
    });
    // Only "kept" is declared in this run.
    publisher.DeclareAlarm("kept", "declared again", 100);
    publisher.Start();

    test::MqttObserver observer(broker.Port(), {"orvek/v1/plant/#"});
    const auto alarm = [&](const std::string& id, const std::function<bool(const std::string&)>& condition) {
        return observer.WaitFor(Topic("plant", proto::TopicKind::Alarm, id), condition).has_value();
    };
    const auto acknowledged = [](const std::string& p) {
        return !p.empty() && proto::DecodeAlarmMessage(p).acknowledged;
    };
    // A live message after the retained ones: once it is in, so are they.
    observer.Publish("orvek/v1/plant/in-order", "x");
    ASSERT_TRUE(observer.WaitFor("orvek/v1/plant/in-order", [](const std::string&) { return true; }));
    // The acknowledged one that nothing declares is gone; the others stay
    // listed as they were left.
    EXPECT_FALSE(observer.Get(Topic("plant", proto::TopicKind::Alarm, "settled")).has_value());
    const auto listed = observer.Get(Topic("plant", proto::TopicKind::Catalogue));
    ASSERT_TRUE(listed);
    const proto::Catalogue catalogue = proto::DecodeCatalogue(*listed);
    // "kept" and "orphan" stay listed, and the orphan keeps the severity it was raised with.
    ASSERT_EQ(catalogue.alarms.size(), 2u);
    EXPECT_EQ(catalogue.alarms[1].id, "orphan");
    EXPECT_EQ(catalogue.alarms[1].severity, 200);

    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "kept"), proto::EncodeAlarmAck({"operator", ""}));
    EXPECT_TRUE(alarm("kept", acknowledged));
    // This run can clear an alarm that the earlier run raised.
    EXPECT_TRUE(publisher.ClearAlarm("kept")) << "this run can clear what the earlier one raised";

    // Acknowledged, the undeclared one has nothing left to wait for.
    observer.Publish(Topic("plant", proto::TopicKind::AlarmAck, "orphan"), proto::EncodeAlarmAck({"operator", ""}));
    // Once acknowledged, the undeclared alarm is removed, and the next catalogue lists only
    // "kept".
    EXPECT_TRUE(alarm("orphan", [](const std::string& p) { return p.empty(); }));
    EXPECT_TRUE(observer.WaitFor(Topic("plant", proto::TopicKind::Catalogue), [](const std::string& p) {
        return proto::DecodeCatalogue(p).alarms.size() == 1;
    }));
    std::lock_guard lock(acksMutex);
    // The acknowledgement handler was called for both alarms, in the order the acknowledgements
    // were sent.
    EXPECT_EQ(acks, (std::vector<std::string>{"kept/operator", "orphan/operator"}));
}

TEST(PublisherWriteConversion, ConvertsWhereSensibleAndRefusesTheRest)
{
    struct Case {
        const char* name;
        VarData written;
        std::uint16_t type;
        NumericKind kind;
        bool ok;
        std::uint32_t typeWord;
        double number; // for numeric and logical results
    };
    // The number is compared only when the target is Numeric or Logical; for the other cases the 0
    // is unused.
    const Case cases[] = {
        {"number keeps the variable's kind", VarData::MakeNumeric(-7), TypeCode::Numeric, NumericKind::Int8, true,
         0x10003, -7},
        {"float32 rounds", VarData::MakeNumeric(0.1), TypeCode::Numeric, NumericKind::Float32, true, 0x70003,
         static_cast<double>(0.1f)},
        {"float32 overflow", VarData::MakeNumeric(1e39), TypeCode::Numeric, NumericKind::Float32, false, 0, 0},
        {"bit field", VarData::MakeNumeric(4294967295.0), TypeCode::Numeric, NumericKind::BitField, true, 0x80003,
         4294967295.0},
        {"negative bit field", VarData::MakeNumeric(-1), TypeCode::Numeric, NumericKind::BitField, false, 0, 0},
        {"fraction to an integer kind", VarData::MakeNumeric(2.5), TypeCode::Numeric, NumericKind::UInt8, false, 0, 0},
        {"NaN to an integer kind", VarData::MakeNumeric(std::nan("")), TypeCode::Numeric, NumericKind::Int32, false,
         0, 0},
        {"logical to number", VarData::MakeLogical(true), TypeCode::Numeric, NumericKind::Float64, true, 3, 1},
        {"exact count to number", VarData::MakeUInt64(1ull << 60), TypeCode::Numeric, NumericKind::Float64, true, 3,
         std::ldexp(1.0, 60)},
        {"inexact count to number", VarData::MakeUInt64((1ull << 53) + 1), TypeCode::Numeric, NumericKind::Float64,
         false, 0, 0},
        {"unicode number text", VarData(u"2.5e1"), TypeCode::Numeric, NumericKind::Float64, true, 3, 25},
        {"empty text to number", VarData(""), TypeCode::Numeric, NumericKind::Float64, false, 0, 0},
        {"bytes to number", VarData(reinterpret_cast<const std::uint8_t*>("\x01"), 1), TypeCode::Numeric,
         NumericKind::Float64, false, 0, 0},
        {"word to logical", VarData("Off"), TypeCode::Logical, NumericKind::Float64, true, 2, 0},
        {"number text to logical", VarData("2"), TypeCode::Logical, NumericKind::Float64, true, 2, 1},
        {"other text to logical", VarData("maybe"), TypeCode::Logical, NumericKind::Float64, false, 0, 0},
        {"text to count", VarData("18446744073709551615"), TypeCode::UInt64, NumericKind::Float64, true, 0x11, 0},
        {"negative to count", VarData::MakeNumeric(-1), TypeCode::UInt64, NumericKind::Float64, false, 0, 0},
        {"number to text", VarData::MakeNumeric(1.5), TypeCode::AnsiString, NumericKind::Float64, true, 0x1005, 0},
        {"dictionary to text", VarData::NewDictionary(), TypeCode::AnsiString, NumericKind::Float64, false, 0, 0},
        {"time to raw bytes", VarData(fen::AbsTime{0, 5}), TypeCode::RawBytes, NumericKind::Float64, false, 0, 0},
        {"same storage type", VarData(fen::AbsTime{0, 5}), TypeCode::SSTimeValue, NumericKind::Float64, true, 0x100F,
         0},
    };
    // A refused conversion has to say why in a non-empty text.
    for (const Case& c : cases) {
        VarData result;
        std::string why;
        const bool ok = ConvertForWrite(c.written, c.type, static_cast<std::uint8_t>(c.kind), result, why);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!ok) {
            EXPECT_FALSE(why.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(result.TypeWord(), c.typeWord) << c.name;
        if (c.type == TypeCode::Numeric || c.type == TypeCode::Logical) {
            EXPECT_EQ(result.ToDouble(), c.number) << c.name;
        }
    }
    VarData result;
    std::string why;
    // 18446744073709551615 is the uint64 maximum, which a double cannot hold exactly, so it is
    // read back with GetUInt64.
    ASSERT_TRUE(ConvertForWrite(VarData("18446744073709551615"), TypeCode::UInt64, 0, result, why));
    EXPECT_EQ(result.GetUInt64(), 18446744073709551615ull);
    ASSERT_TRUE(ConvertForWrite(VarData::MakeNumeric(1.5), TypeCode::AnsiString, 0, result, why));
    // The number 1.5 converts to the text "1.5".
    EXPECT_EQ(result.GetString(), fen::String("1.5"));
}

} // namespace
} // namespace qv::network::publisher
