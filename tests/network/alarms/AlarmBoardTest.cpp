// The alarm board against real brokers: alarms published by a process are
// listed, acknowledged (seen by every board), cleared and removed; refused
// logins and acknowledgements, unreadable messages and a broker that goes
// away are reported rather than shown as no alarms.

#include "network/alarms/AlarmBoard.h"

#include "network/RealTimeTestSupport.h"
#include "support/TestBroker.h"

#include "network/protocol/Topics.h"
#include "network/publisher/Publisher.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace qv::network::alarms {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The process key in \\host\process form; alarm.processKey is compared against this exact
// spelling.
constexpr const char* kBoiler = "\\\\localhost\\boiler";

/// A board whose change notices are acknowledged as an owner would, with a
/// wait for a condition of what it reads.
class Board {
public:
    // The change callback only counts notices, and the options pass the broker port and how long
    // an acknowledgement may go unanswered, 5 s unless given.
    explicit Board(std::uint16_t port, std::chrono::milliseconds acknowledgeTimeout = 5s)
        : board_([this] { ++notices_; }, AlarmBoardOptions{port, acknowledgeTimeout})
    {
    }

    AlarmBoard& operator*() { return board_; }
    AlarmBoard* operator->() { return &board_; }

    // Calls AcknowledgeChanges before each Read, as an owner answering notices would, then tests
    // done and sleeps 10 ms; because the loop is do-while, done is tested at least once even for a
    // zero timeout.
    bool WaitUntil(const std::function<bool(const AlarmBoard::Contents&)>& done,
                   std::chrono::milliseconds timeout = 5s)
    {
        const auto until = Clock::now() + timeout;
        do {
            board_.AcknowledgeChanges();
            if (done(board_.Read()))
                return true;
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < until);
        return false;
    }

    /// Waits until alarm `id` exists and `check` holds for it.
    bool WaitForAlarm(const std::string& id, const std::function<bool(const AlarmRecord&)>& check)
    {
        // Returns check's result for the first alarm with that id, and false while there is no
        // such alarm.
        return WaitUntil([&](const AlarmBoard::Contents& contents) {
            for (const AlarmRecord& alarm : contents.alarms)
                if (alarm.id == id)
                    return check(alarm);
            return false;
        });
    }
    bool WaitForNoAlarms()
    {
        return WaitUntil([](const AlarmBoard::Contents& contents) { return contents.alarms.empty(); });
    }
    /// Waits until the only source with a problem is `key`'s and its problem holds `text`.
    bool WaitForProblem(const std::string& text)
    {
        return WaitUntil([&](const AlarmBoard::Contents& contents) {
            // Passes only when exactly one source is listed and its problem text contains text.
            return contents.sources.size() == 1 && contents.sources[0].problem.find(text) != std::string::npos;
        });
    }

    // The vector is taken by value and handed to SetFollowed, which replaces the whole followed
    // list.
    void Follow(std::vector<FollowedProcess> processes) { board_.SetFollowed(processes); }

private:
    // Declared before board_, so the counter already exists when the board is built with a
    // callback that touches it.
    std::atomic<int> notices_{0};
    AlarmBoard board_;
};

publisher::PublisherOptions PublisherOn(const test::TestBroker& broker)
{
    // The publisher logs in with the plant account that WithUsers sets up.
    publisher::PublisherOptions options;
    options.port = broker.Port();
    options.user = "plant";
    options.password = "plant-secret";
    return options;
}

test::TestBrokerOptions WithUsers()
{
    test::TestBrokerOptions options;
    // Three accounts; the access list gives plant and alice read and write on every topic under
    // orvek/, and gives the viewer read only.
    options.users = {{"plant", "plant-secret"}, {"alice", "alice-secret"}, {"viewer", "viewer-secret"}};
    options.acl = "user plant\ntopic readwrite orvek/#\n"
                  "user alice\ntopic readwrite orvek/#\n"
                  "user viewer\ntopic read orvek/#\n";
    return options;
}

TEST(AlarmBoard, AlarmsAreRaisedAcknowledgedByAUserClearedAndRemovedOnEveryBoard)
{
    test::TestBroker broker(WithUsers());
    publisher::Publisher plant("boiler", PublisherOn(broker));
    plant.Start();
    // Raised before either board exists, so each board has to learn of it after the fact.
    plant.RaiseAlarm("drum-level-high", "Drum level high", 700, "");

    Board first(broker.Port());
    Board second(broker.Port());
    for (Board* board : {&first, &second}) {
        (*board)->SetLogin("alice", "alice-secret");
        board->Follow({{kBoiler, true, true}});
        ASSERT_TRUE(board->WaitForAlarm("drum-level-high", [](const AlarmRecord& alarm) {
            return alarm.raised && !alarm.acknowledged && alarm.text == "Drum level high" && alarm.severity == 700
                   && alarm.processKey == kBoiler && alarm.process == "boiler";
        }));
    }
    // Sources lists only processes with a problem, so a running, reachable process leaves it
    // empty.
    EXPECT_TRUE(first.WaitUntil([](const auto& contents) { return contents.sources.empty(); }))
        << "a running process on a reachable server has nothing to report";

    // An empty string means the acknowledgement was sent; any other result is the reason it was
    // not.
    EXPECT_EQ(first->Acknowledge(kBoiler, "drum-level-high", "checked"), "");
    for (Board* board : {&first, &second})
        EXPECT_TRUE(board->WaitForAlarm("drum-level-high", [](const AlarmRecord& alarm) {
            // Each board, including the one that did not acknowledge, must show the acknowledging
            // user and no acknowledgement still pending.
            return alarm.acknowledged && alarm.user == "alice" && !alarm.acknowledging;
        }));

    plant.ClearAlarm("drum-level-high");
    // A cleared alarm stays listed with raised false; only RemoveAlarm takes it off the list.
    EXPECT_TRUE(second.WaitForAlarm("drum-level-high", [](const AlarmRecord& alarm) { return !alarm.raised; }));
    plant.RemoveAlarm("drum-level-high");
    EXPECT_TRUE(second.WaitForNoAlarms());
    // Once the alarm is gone, the board refuses the acknowledgement itself with this text.
    EXPECT_EQ(first->Acknowledge(kBoiler, "drum-level-high"), "there is no such alarm");

    plant.Stop();
    // A stopped publisher shows up as a problem of its source.
    EXPECT_TRUE(first.WaitForProblem("the process has stopped"));
}

TEST(AlarmBoard, RefusedLoginsAndAcknowledgementsAreReported)
{
    test::TestBroker broker(WithUsers());
    publisher::Publisher plant("boiler", PublisherOn(broker));
    plant.Start();
    plant.RaiseAlarm("pressure-high", "Drum pressure high", 900, "");

    Board stranger(broker.Port());
    stranger->SetLogin("alice", "wrong");
    stranger.Follow({{kBoiler, true, false}});
    // A wrong password shows as a problem of the source rather than as an empty list.
    EXPECT_TRUE(stranger.WaitForProblem("refuses the login"));

    // The broker drops a publish its access list refuses without a word:
    // the missing answer is what shows.
    Board viewer(broker.Port(), 300ms);
    viewer->SetLogin("viewer", "viewer-secret");
    viewer.Follow({{kBoiler, true, false}});
    ASSERT_TRUE(viewer.WaitForAlarm("pressure-high", [](const AlarmRecord& alarm) { return alarm.raised; }));
    // Sending succeeds locally; the refusal can only show later, as a problem on the alarm.
    EXPECT_EQ(viewer->Acknowledge(kBoiler, "pressure-high"), "");
    EXPECT_TRUE(viewer.WaitForAlarm("pressure-high", [](const AlarmRecord& alarm) {
        // After the timeout the alarm is neither acknowledged nor pending, and its problem says
        // the acknowledgement was not answered.
        return !alarm.acknowledged && !alarm.acknowledging
               && alarm.problem.find("not answered") != std::string::npos;
    }));
}

TEST(AlarmBoard, UnreadableAlarmsStayListedWithTheirProblemUntilAGoodMessage)
{
    test::TestBroker broker;
    test::RawClient raw(broker.Port());
    const std::string topic = protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, "a1");
    Board board(broker.Port());
    board.Follow({{kBoiler, true, false}});

    // Each bad message follows a good one, whose state stays listed with
    // the reason the newer message could not be read.
    struct Case {
        const char* name;
        std::string payload;
        // Whether the payload must replace the listed alarm (true) or leave the good state and add
        // a problem (false).
        bool readable;
    };
    const Case cases[] = {
        {"not JSON", "{\"v\":1, \"state\":", false},
        {"no state", R"({"v":1, "text":"x"})", false},
        {"severity out of range", R"({"v":1, "state":"raised", "severity":5000})", false},
        {"huge text", R"({"v":1, "state":"raised", "text":")" + std::string(100000, 'x') + "\"}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round's good text is unique, so the checks below can tell whether the bad message
        // replaced it.
        const std::string before = std::string("before ") + c.name;
        raw.Publish(topic, R"({"v":1, "state":"cleared", "text":")" + before + "\"}");
        // The good message must have been read, with any problem from the previous round cleared,
        // before the bad one is sent.
        ASSERT_TRUE(board.WaitForAlarm("a1", [&](const AlarmRecord& alarm) {
            return alarm.text == before && alarm.problem.empty();
        }));
        raw.Publish(topic, c.payload);
        if (c.readable)
            EXPECT_TRUE(board.WaitForAlarm("a1", [&](const AlarmRecord& alarm) {
                // The alarm becomes raised, with no problem and a text shortened to more than 900
                // and at most 1003 bytes.
                return alarm.raised && alarm.problem.empty() && alarm.text.size() <= 1003 && alarm.text.size() > 900;
            }));
        else
            EXPECT_TRUE(board.WaitForAlarm("a1", [&](const AlarmRecord& alarm) {
                // An unreadable message sets a problem but keeps the text and the cleared state of
                // the good message before it.
                return !alarm.problem.empty() && alarm.text == before && !alarm.raised;
            }));
    }
}

TEST(AlarmBoard, AProcessAddedOnAConnectedHostIsReadAndAlarmsAreAcknowledgedUnderTheirOwnIds)
{
    test::TestBroker broker;
    test::RawClient raw(broker.Port());
    // This alarm lets the test confirm that the board reads tanks before boiler is added to what
    // it follows.
    raw.Publish(protocol::NamedTopic("tanks", protocol::TopicKind::Alarm, "t"), R"({"v":1, "state":"raised"})");
    // Two ids that read the same once a control character is shown as a space.
    for (const char* id : {"pump\t1", "pump 1"})
        raw.Publish(protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, id), R"({"v":1, "state":"raised"})");
    // The raw client listens on the acknowledgement topics of boiler so it can catch the request
    // the board sends.
    raw.Subscribe(protocol::NamedTopicFilter("boiler", protocol::TopicKind::AlarmAck));

    Board board(broker.Port());
    board.Follow({{"\\\\localhost\\tanks", true, false}});
    ASSERT_TRUE(board.WaitForAlarm("t", [](const AlarmRecord&) { return true; }));
    board.Follow({{"\\\\localhost\\tanks", true, false}, {kBoiler, true, false}});
    // Three alarms: the one of tanks plus both boiler ids, which stay separate entries although
    // they display alike.
    ASSERT_TRUE(board.WaitUntil([](const auto& contents) { return contents.alarms.size() == 3; }));

    EXPECT_EQ(board->Acknowledge(kBoiler, "pump\t1"), "");
    const auto request = raw.WaitForMessage();
    ASSERT_TRUE(request.has_value());
    // The request goes to the topic of the raw id, tab included, not of the form shown on screen.
    EXPECT_EQ(request->first, protocol::NamedTopic("boiler", protocol::TopicKind::AlarmAck, "pump\t1"));
}

TEST(AlarmBoard, ABrokerThatGoesAwayMakesAlarmsStaleAndWhatItLostGoesWhenItReturns)
{
    test::TestBroker broker;
    test::RawClient raw(broker.Port());
    raw.Publish(protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, "lost"), R"({"v":1, "state":"raised"})");
    Board board(broker.Port());
    board.Follow({{kBoiler, true, false}});
    // Waits for the alarm to be current, so the staleness below can only come from the broker
    // stopping.
    ASSERT_TRUE(board.WaitForAlarm("lost", [](const AlarmRecord& alarm) { return !alarm.stale; }));

    broker.Stop(); // keeps nothing it retained
    EXPECT_TRUE(board.WaitForAlarm("lost", [](const AlarmRecord& alarm) { return alarm.stale; }));
    // Besides marking alarms stale, the board reports a problem naming the data server.
    EXPECT_TRUE(board.WaitForProblem("data server"));
    broker.Start();
    // The restarted broker holds nothing, so once the board reads it again both the alarm and the
    // problem go.
    EXPECT_TRUE(board.WaitUntil([](const auto& contents) { return contents.alarms.empty() && contents.sources.empty(); }))
        << "the alarm the server lost goes once the server is read again";
}

TEST(AlarmBoard, FollowingIsByProcessWithoutRegardToCaseAndForgettingDropsAlarms)
{
    test::TestBroker broker;
    test::RawClient raw(broker.Port());
    raw.Publish(protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, "b"), R"({"v":1, "state":"raised"})");
    raw.Publish(protocol::NamedTopic("tanks", protocol::TopicKind::Alarm, "t"), R"({"v":1, "state":"raised"})");
    Board board(broker.Port());
    // Of the four entries, the second differs from the first only in case and is dropped, and the
    // one with an empty key is dropped too, leaving three.
    board.Follow({{kBoiler, true, false}, {"\\\\LOCALHOST\\BOILER", true, true}, {"", true, true},
                  {"\\\\localhost\\tanks", true, false}});
    const std::vector<FollowedProcess> followed = board->Followed();
    ASSERT_EQ(followed.size(), 3u);
    EXPECT_EQ(followed[0].processKey, kBoiler) << "the first spelling is kept";
    // The runState flag of the kept first entry is true.
    EXPECT_TRUE(followed[0].runState);
    EXPECT_TRUE(board.WaitUntil([](const auto& contents) { return contents.alarms.size() == 2; }));

    // Following only tanks drops the boiler alarm; following nothing then drops every alarm.
    board.Follow({{"\\\\localhost\\tanks", true, false}});
    EXPECT_TRUE(board.WaitUntil([](const auto& contents) {
        return contents.alarms.size() == 1 && contents.alarms[0].id == "t";
    }));
    board.Follow({});
    EXPECT_TRUE(board.WaitForNoAlarms());
}

TEST(AlarmBoard, AReloadKeepsWhatTheServerStillHolds)
{
    test::TestBroker broker;
    test::RawClient raw(broker.Port());
    raw.Publish(protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, "b"), R"({"v":1, "state":"raised"})");
    Board board(broker.Port());
    board.Follow({{"\\\\.\\boiler", true, false}}); // the local form's host
    ASSERT_TRUE(board.WaitForAlarm("b", [](const AlarmRecord&) { return true; }));
    // Reloads after the connection's first reading, one after another: the
    // alarm never leaves the list meanwhile.
    for (int reload = 0; reload < 5; ++reload) {
        board->Reload();
        const auto until = Clock::now() + 100ms;
        while (Clock::now() < until) {
            board->AcknowledgeChanges();
            ASSERT_EQ(board->Read().alarms.size(), 1u);
            std::this_thread::sleep_for(2ms);
        }
    }
    // An empty payload on the alarm's topic takes the alarm away.
    raw.Publish(protocol::NamedTopic("boiler", protocol::TopicKind::Alarm, "b"), "");
    EXPECT_TRUE(board.WaitForNoAlarms());
}

} // namespace
} // namespace qv::network::alarms
