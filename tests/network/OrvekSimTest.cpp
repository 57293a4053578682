// orvek-sim as a program: the demo plant's processes and types, its set
// points and alarms, its clean stop (also on a hang-up), its ready file, and
// the load generator's rate.

#include "MqttObserver.h"
#include "SimulatorProcess.h"
#include "network/protocol/AlarmAck.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/protocol/ValueMessage.h"
#include "network/protocol/WriteRequest.h"
#include "network/protocol/WriteResult.h"
#include "support/TemporaryHome.h"
#include "support/TestBroker.h"
#include "value/TypeCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv::network {
namespace {

namespace proto = protocol;
namespace TypeCode = value::TypeCode;
using namespace std::chrono_literals;

using test::Simulator;

bool HasState(const std::string& payload, proto::RunState state)
{
    return !payload.empty() && proto::DecodeProcessState(payload).state == state;
}

/// Holds for an alarm message (not the empty one that removes the alarm) in the given state.
std::function<bool(const std::string&)> AlarmIs(bool raised, bool acknowledged)
{
    return [=](const std::string& payload) {
        if (payload.empty())
            return false;
        const proto::AlarmMessage alarm = proto::DecodeAlarmMessage(payload);
        return alarm.raised == raised && alarm.acknowledged == acknowledged;
    };
}

bool IsEmpty(const std::string& payload)
{
    return payload.empty();
}

/// Writes `number` to `variable` of `process` with the request id `id`
/// (new for that variable); the status of the answer, or -1 without one.
std::int32_t WriteNumber(test::MqttObserver& observer, const std::string& process, const std::string& variable,
                         const std::string& id, double number)
{
    observer.Publish(proto::NamedTopic(process, proto::TopicKind::Write, variable),
                     proto::EncodeWriteRequest({id, "op", value::VarData::MakeNumeric(number)}));
    const auto answer = observer.WaitFor(proto::NamedTopic(process, proto::TopicKind::WriteResult, variable),
                                         [&](const std::string& p) { return proto::DecodeWriteResult(p).id == id; });
    return answer ? proto::DecodeWriteResult(*answer).status : -1;
}

bool WaitRunning(test::MqttObserver& observer, const std::string& process)
{
    return observer.WaitFor(proto::ProcessTopic(process, proto::TopicKind::State),
                            [](const std::string& p) { return HasState(p, proto::RunState::Running); })
        .has_value();
}

TEST(OrvekSimTest, PlantCoversEveryTypeServesSetPointsAndStopsCleanly)
{
    test::TestBroker broker;
    test::MqttObserver observer(broker.Port(), {"orvek/v1/#"});
    Simulator sim({"--port", std::to_string(broker.Port())});
    const std::vector<std::string> processes = {"boiler", "tanks", "packaging"};
    for (const std::string& process : processes)
        ASSERT_TRUE(WaitRunning(observer, process)) << process;

    std::set<std::uint16_t> types;
    std::set<std::uint8_t> kinds;
    bool someWritable = false;
    for (const std::string& process : processes) {
        const auto catalogue = observer.Get(proto::ProcessTopic(process, proto::TopicKind::Catalogue));
        ASSERT_TRUE(catalogue) << process;
        for (const proto::CatalogueVariable& variable : proto::DecodeCatalogue(*catalogue).variables) {
            types.insert(variable.type);
            if (variable.type == TypeCode::Numeric)
                kinds.insert(variable.kind);
            someWritable = someWritable || (variable.access & proto::Access::Write) != 0;
        }
    }
    for (std::uint16_t type : {TypeCode::Numeric, TypeCode::Logical, TypeCode::UInt64, TypeCode::AnsiString,
                               TypeCode::UnicodeString, TypeCode::RawBytes, TypeCode::Vector, TypeCode::Dictionary,
                               TypeCode::SSTimeValue})
        EXPECT_TRUE(types.count(type)) << "type " << type;
    EXPECT_EQ(kinds, (std::set<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(someWritable);

    // A set point takes a value within its limits and refuses one beyond.
    EXPECT_EQ(WriteNumber(observer, "boiler", "drum.level.setpoint", "w1", 60), proto::WriteStatus::Written);
    EXPECT_EQ(WriteNumber(observer, "boiler", "drum.level.setpoint", "w2", 120), proto::WriteStatus::BadValue);
    const auto setPoint =
        observer.Get(proto::NamedTopic("boiler", proto::TopicKind::Value, "drum.level.setpoint"));
    ASSERT_TRUE(setPoint);
    EXPECT_EQ(proto::DecodeValueMessage(*setPoint).value.ToDouble(), 60.0);

    // Values keep coming. The deadline only bounds a hung simulator: a
    // loaded machine may take far longer than the plant's own pace.
    const std::size_t before = observer.Count("orvek/v1/boiler/value/drum.level");
    EXPECT_TRUE(observer.WaitForCount("orvek/v1/boiler/value/drum.level", before + 3, 20s));

    // Each process raises an alarm of its own soon after the start.
    for (const auto& [process, alarm] : {std::pair{"boiler", "burner-flame-check"}, {"tanks", "tank-sample-due"},
                                         {"packaging", "label-roll-low"}})
        EXPECT_TRUE(observer.WaitFor(proto::NamedTopic(process, proto::TopicKind::Alarm, alarm),
                                     AlarmIs(true, false), 15s))
            << alarm;

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(5s), 0);
    for (const std::string& process : processes)
        EXPECT_TRUE(observer.WaitFor(proto::ProcessTopic(process, proto::TopicKind::State),
                                     [](const std::string& p) { return HasState(p, proto::RunState::Stopped); }))
            << process;
}

TEST(OrvekSimTest, SetPointAlarmsFollowWritesAndGoOnceClearedAndAcknowledged)
{
    test::TestBroker broker;
    test::MqttObserver observer(broker.Port(), {"orvek/v1/#"});
    Simulator sim({"--port", std::to_string(broker.Port()), "--alarm-keep", "0.5"});
    ASSERT_TRUE(WaitRunning(observer, "boiler"));
    ASSERT_TRUE(WaitRunning(observer, "packaging"));
    const std::string alarm = proto::NamedTopic("boiler", proto::TopicKind::Alarm, "level-setpoint-limit");
    const std::string setPoint = "drum.level.setpoint";
    auto acknowledge = [&] {
        observer.Publish(proto::NamedTopic("boiler", proto::TopicKind::AlarmAck, "level-setpoint-limit"),
                         proto::EncodeAlarmAck({"visitor", "seen"}));
    };

    // A write outside the safe range raises the alarm at once; one inside clears it.
    ASSERT_EQ(WriteNumber(observer, "boiler", setPoint, "w1", 10), proto::WriteStatus::Written);
    const auto raised = observer.WaitFor(alarm, AlarmIs(true, false));
    ASSERT_TRUE(raised);
    EXPECT_EQ(proto::DecodeAlarmMessage(*raised).severity, 600);
    EXPECT_EQ(proto::DecodeAlarmMessage(*raised).text, "Drum level set point outside 20 to 80");
    ASSERT_EQ(WriteNumber(observer, "boiler", setPoint, "w2", 60), proto::WriteStatus::Written);
    ASSERT_TRUE(observer.WaitFor(alarm, AlarmIs(false, false)));

    // Cleared but not acknowledged, it stays; acknowledged by anyone, it goes
    // after the keep time, and stays declared in the catalogue.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(AlarmIs(false, false)(observer.Get(alarm).value_or("")));
    acknowledge();
    const auto acknowledged = observer.WaitFor(alarm, AlarmIs(false, true));
    ASSERT_TRUE(acknowledged);
    EXPECT_EQ(proto::DecodeAlarmMessage(*acknowledged).user, "visitor");
    EXPECT_TRUE(observer.WaitFor(alarm, IsEmpty));
    // (The catalogue without it came before the removal; this one after.)
    EXPECT_TRUE(observer.WaitFor(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), [](const std::string& p) {
        const auto alarms = proto::DecodeCatalogue(p).alarms;
        return std::any_of(alarms.begin(), alarms.end(),
                           [](const proto::CatalogueAlarm& listed) { return listed.id == "level-setpoint-limit"; });
    }));

    // Raised again, it needs a new acknowledgement; acknowledged while
    // raised, it stays until it clears.
    ASSERT_EQ(WriteNumber(observer, "boiler", setPoint, "w3", 85), proto::WriteStatus::Written);
    ASSERT_TRUE(observer.WaitFor(alarm, AlarmIs(true, false)));
    acknowledge();
    ASSERT_TRUE(observer.WaitFor(alarm, AlarmIs(true, true)));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(AlarmIs(true, true)(observer.Get(alarm).value_or("")));
    ASSERT_EQ(WriteNumber(observer, "boiler", setPoint, "w4", 50), proto::WriteStatus::Written);
    EXPECT_TRUE(observer.WaitFor(alarm, IsEmpty));

    // The line speed set point has its own.
    ASSERT_EQ(WriteNumber(observer, "packaging", "line.speed.setpoint", "w5", 500), proto::WriteStatus::Written);
    EXPECT_TRUE(observer.WaitFor(proto::NamedTopic("packaging", proto::TopicKind::Alarm, "speed-setpoint-limit"),
                                 AlarmIs(true, false)));
}

/// Waits up to `timeout` for the file `path`; true once it is there.
bool FileAppears(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

/// Holds for a catalogue that calls every variable valued.
bool EveryVariableValued(const std::string& payload)
{
    const auto variables = proto::DecodeCatalogue(payload).variables;
    return !variables.empty() && std::all_of(variables.begin(), variables.end(),
                                             [](const proto::CatalogueVariable& v) { return v.valued; });
}

TEST(OrvekSimTest, ReadyFileAppearsOnceThePlantHasPublishedAndGoesWhenItStops)
{
    test::TemporaryHome home;
    const std::filesystem::path ready = home.Runtime() / "ready";
    test::TestBroker broker;
    Simulator sim({"--port", std::to_string(broker.Port()), "--ready-file", ready.string()});
    ASSERT_TRUE(FileAppears(ready, 20s));
    int pid = 0;
    std::ifstream(ready) >> pid;
    EXPECT_GT(pid, 0);

    // A monitor that subscribes only now, as the demo's does, finds every
    // process running with a catalogue whose variables all have a value,
    // among what the broker already held: a live message it sends comes back
    // after all of that.
    test::MqttObserver late(broker.Port(), {"orvek/v1/#"});
    late.Publish("orvek/v1/test/in-order", "x");
    ASSERT_TRUE(late.WaitFor("orvek/v1/test/in-order", [](const std::string&) { return true; }));
    for (const char* process : {"boiler", "tanks", "packaging"}) {
        EXPECT_TRUE(HasState(late.Get(proto::ProcessTopic(process, proto::TopicKind::State)).value_or(""),
                             proto::RunState::Running))
            << process;
        const auto catalogue = late.Get(proto::ProcessTopic(process, proto::TopicKind::Catalogue));
        ASSERT_TRUE(catalogue) << process;
        EXPECT_TRUE(EveryVariableValued(*catalogue)) << process;
        for (const proto::CatalogueVariable& variable : proto::DecodeCatalogue(*catalogue).variables)
            EXPECT_FALSE(late.Get(proto::NamedTopic(process, proto::TopicKind::Value, variable.path))
                             .value_or("")
                             .empty())
                << process << " " << variable.path;
    }

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(5s), 0);
    EXPECT_FALSE(std::filesystem::exists(ready));
}

TEST(OrvekSimTest, NoReadyFileWhenThePlantCannotPublish)
{
    // A file left by an earlier run goes at once, so that a waiter never
    // takes it for this run's.
    test::TemporaryHome home;
    const std::filesystem::path ready = home.Runtime() / "ready";
    std::ofstream(ready) << "1\n";
    Simulator sim({"--port", std::to_string(test::FreeLoopbackPort()), "--ready-file", ready.string()});
    EXPECT_EQ(sim.Wait(20s), 1);
    EXPECT_FALSE(std::filesystem::exists(ready));

    // A ready file that cannot be written stops the plant with an error.
    test::TestBroker broker;
    Simulator unwritable(
        {"--port", std::to_string(broker.Port()), "--ready-file", (home.Runtime() / "missing" / "ready").string()});
    EXPECT_EQ(unwritable.Wait(20s), 1);
}

TEST(OrvekSimTest, AHangUpStopsThePlantCleanly)
{
    // A closed terminal sends SIGHUP: the processes read as stopped, not
    // failed, and the ready file goes.
    test::TemporaryHome home;
    const std::filesystem::path ready = home.Runtime() / "ready";
    test::TestBroker broker;
    test::MqttObserver observer(broker.Port(), {"orvek/v1/#"});
    Simulator sim({"--port", std::to_string(broker.Port()), "--ready-file", ready.string()});
    ASSERT_TRUE(FileAppears(ready, 20s));
    sim.Signal(SIGHUP);
    EXPECT_EQ(sim.Wait(5s), 0);
    EXPECT_FALSE(std::filesystem::exists(ready));
    for (const char* process : {"boiler", "tanks", "packaging"})
        EXPECT_TRUE(observer.WaitFor(proto::ProcessTopic(process, proto::TopicKind::State),
                                     [](const std::string& p) { return HasState(p, proto::RunState::Stopped); }))
            << process;
}

TEST(OrvekSimTest, LoadGeneratorPublishesAtTheAskedRate)
{
    test::TestBroker broker;
    test::MqttObserver observer(broker.Port(), {"orvek/v1/load/value/+"});
    constexpr int kVariables = 50;
    constexpr int kRate = 500;
    Simulator sim({"--port", std::to_string(broker.Port()), "--load", std::to_string(kVariables), "--rate",
                   std::to_string(kRate), "--seconds", "2"});
    ASSERT_EQ(sim.Wait(8s), 0);
    // One initial value per variable, then the changes at the rate; the
    // pacing catches up when late, so the count follows the run time.
    const std::size_t changes = 2 * kRate;
    EXPECT_TRUE(observer.WaitForCount("orvek/v1/load/value/", kVariables + changes * 9 / 10));
    const std::size_t received = observer.Count("orvek/v1/load/value/");
    EXPECT_LE(received, kVariables + changes + 1);
    EXPECT_NE(sim.Output().find("value messages published"), std::string::npos);
}

TEST(OrvekSimTest, BadCommandLineIsRefused)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--port", "0"}, {"--load", "10"}, {"--rate", "x", "--load", "1"}, {"--bogus"},
          {"--alarm-keep", "-1"}, {"--ready-file", ""}, {"extra"}, {"--password-file", "f"},
          {"--user", "u", "--password", "w", "--password-file", "f"}}) {
        Simulator sim(arguments);
        EXPECT_EQ(sim.Wait(5s), 2) << arguments[0];
    }
}

} // namespace
} // namespace qv::network
