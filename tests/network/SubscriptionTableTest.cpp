/*
 * Drives the subscription table without a network: the tests play both the connection and the
 * broker by calling Connected, FailTopics, OnMessage, ExpectBarrier and OnBarrier themselves, then
 * collect with TakeDeliveries what the table would hand to receivers. Add and Remove report
 * through an out vector which topics must be subscribed or dropped. Connected returns the topics
 * to ask for again and fills in the ids that must wait for a barrier. A subscription delivers only
 * once its barrier has arrived, and ConnectAndPublishRetained runs that whole sequence for the
 * boiler process so each test starts with ready subscriptions.
 */
#include "network/realtime/SubscriptionTable.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/Topics.h"
#include "network/realtime/OrvekRealTime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace proto = qv::network::protocol;
namespace rt = qv::network::realtime;
using qv::value::VarData;
using Topics = std::vector<std::string>;
using Ids = std::vector<std::uint64_t>;

// An empty path picks a topic of the process as a whole, such as its state or catalogue; otherwise
// the topic is that of one variable.
std::string Topic(const std::string& process, proto::TopicKind kind, const std::string& path = {})
{
    return path.empty() ? proto::ProcessTopic(process, kind) : proto::NamedTopic(process, kind, path);
}

/// A table whose process "boiler" runs and lists "level" and "flow", with
/// every subscription made ready.
class SubscriptionTableTest : public ::testing::Test {
protected:
    // Throws away the topics that Add reports, for tests that do not look at them.
    std::uint64_t Add(std::int32_t handle, const std::string& process, const std::string& path)
    {
        Topics topics;
        return table.Add(handle, process, path, topics);
    }

    void ConnectAndPublishRetained(const Topics& failed = {})
    {
        // Order matters: Connected first gathers the ids that wait, then come failed topics, the
        // retained state and catalogue, and last barrier 7 for those ids.
        Ids ids;
        table.Connected(ids);
        table.FailTopics(failed);
        table.OnMessage(Topic("boiler", proto::TopicKind::State).c_str(), proto::EncodeProcessState({}));
        proto::Catalogue catalogue;
        catalogue.variables = {{"level", 0, 0, proto::Access::Read, true}, {"flow", 0, 0, proto::Access::Read, true}};
        table.OnMessage(Topic("boiler", proto::TopicKind::Catalogue).c_str(), proto::EncodeCatalogue(catalogue));
        table.ExpectBarrier(7, ids);
        table.OnBarrier(7);
        // Throws away the first deliveries that the barrier releases, so each test sees only the
        // changes it causes itself.
        table.TakeDeliveries();
    }

    void PublishValue(const std::string& path, double number)
    {
        proto::ValueMessage message;
        message.value = VarData::MakeNumeric(number);
        table.OnMessage(Topic("boiler", proto::TopicKind::Value, path).c_str(), proto::EncodeValueMessage(message));
    }

    rt::SubscriptionTable table;
};

TEST_F(SubscriptionTableTest, TopicsAreAskedForByTheFirstSubscriptionAndGivenUpByTheLast)
{
    Topics first, second, other;
    // The first subscription of a process asks for its state, its catalogue and the variable's
    // value topic; a second one to the same variable asks for nothing; a new variable of the same
    // process asks only for its own value topic.
    const auto a = table.Add(1, "boiler", "level", first);
    const auto b = table.Add(2, "boiler", "level", second);
    const auto c = table.Add(3, "boiler", "flow", other);
    EXPECT_EQ(first, (Topics{Topic("boiler", proto::TopicKind::State), Topic("boiler", proto::TopicKind::Catalogue),
                             Topic("boiler", proto::TopicKind::Value, "level")}));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(other, (Topics{Topic("boiler", proto::TopicKind::Value, "flow")}));

    Topics gone;
    // Removing a gives up nothing, because b still holds the level topic.
    table.Remove(a, gone);
    EXPECT_TRUE(gone.empty());
    table.Remove(c, gone);
    EXPECT_EQ(gone, (Topics{Topic("boiler", proto::TopicKind::Value, "flow")}));
    gone.clear();
    table.Remove(b, gone);
    table.Remove(b, gone); // a second time is ignored
    // The last removal gives up the level value topic together with the process's state and
    // catalogue topics, which makes three.
    EXPECT_EQ(gone.size(), 3u);
    EXPECT_TRUE(table.Empty());

    // After a reconnect only the topics of live subscriptions are asked for again.
    table.Add(4, "pump", "speed", other);
    Ids ids;
    // Only the pump's state, catalogue and speed topics are asked for again, with that one
    // subscription's id waiting for a barrier.
    EXPECT_EQ(table.Connected(ids).size(), 3u);
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(SubscriptionTableTest, SubscriptionsToOneVariableShareOneDecodedMessage)
{
    Add(1, "boiler", "level");
    Add(2, "boiler", "level");
    Add(3, "boiler", "flow");
    ConnectAndPublishRetained();

    PublishValue("level", 2.5);
    // Two subscriptions to level and one message on its topic: the message is decoded only once.
    EXPECT_EQ(table.DecodedValueMessages(), 1u);
    auto changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 2u);
    for (const auto& change : changes) {
        // Handle 3 follows flow, so it gets no delivery for level.
        EXPECT_NE(change.handle, 3);
        EXPECT_EQ(change.value.ToDouble(), 2.5);
        EXPECT_EQ(change.quality, 0u);
    }

    // The same value again changes nothing; a state message concerns every
    // subscription of its process, and only those.
    PublishValue("level", 2.5);
    // A value equal to the one already delivered gives no new delivery.
    EXPECT_TRUE(table.TakeDeliveries().empty());
    Add(4, "pump", "speed");
    // A Failed state of the boiler reaches handles 1, 2 and 3 with ProcessFailure, and not the
    // pump's handle 4.
    table.OnMessage(Topic("boiler", proto::TopicKind::State).c_str(),
                    proto::EncodeProcessState({proto::RunState::Failed, {}, {}, {}, {}}));
    changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_TRUE(std::all_of(changes.begin(), changes.end(), [](const rt::Delivery& change) {
        return change.handle != 4 && change.quality == rt::QualityBits::ProcessFailure;
    }));
}

TEST_F(SubscriptionTableTest, SubscriptionsWaitForTheirBarrierAndKeepWhatTheyShowWhileSuspended)
{
    Add(1, "boiler", "flow");
    ConnectAndPublishRetained();
    Topics topics;
    // This subscription is not among the ids of any barrier yet, so its delivery is held back.
    const auto late = table.Add(5, "boiler", "level", topics);
    PublishValue("level", 1);
    EXPECT_TRUE(table.TakeDeliveries().empty()); // not ready: its retained messages may still be coming

    // Its own barrier 8 releases one delivery with mask All, carrying the value published before
    // the barrier arrived.
    table.ExpectBarrier(8, {late});
    table.OnBarrier(8);
    auto changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].mask, rt::ChangeMask::All);
    EXPECT_EQ(changes[0].value.ToDouble(), 1);

    // Suspend on its own leaves the table not connected and delivers nothing.
    table.Suspend();
    EXPECT_FALSE(table.IsConnected());
    EXPECT_TRUE(table.TakeDeliveries().empty());
    // Disconnected then gives one delivery for each of the two subscriptions, each with the last
    // value it already had.
    table.Disconnected(rt::QualityBits::Disconnected, rt::ErrorCodes::ConnectionLost);
    changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].quality, rt::QualityBits::Disconnected);
    EXPECT_EQ(changes[1].value.ToDouble(), 1); // the last value stays
}

TEST_F(SubscriptionTableTest, ATopicThatCouldNotBeAskedForFailsOnlyItsOwnSubscriptions)
{
    Add(1, "boiler", "level");
    Add(2, "boiler", "flow");
    // Only the level value topic is reported as failed.
    ConnectAndPublishRetained({Topic("boiler", proto::TopicKind::Value, "level")});
    PublishValue("flow", 3);
    PublishValue("level", 4);
    int good = 0;
    for (const auto& change : table.TakeDeliveries()) {
        // The level subscription shows SubscriptionFailure; exactly one good delivery with quality
        // 0 and value 3 must come from flow.
        if (change.handle == 1)
            EXPECT_EQ(change.quality, rt::QualityBits::SubscriptionFailure);
        else
            good += change.quality == 0 && change.value.ToDouble() == 3;
    }
    EXPECT_EQ(good, 1);

    Ids ids;
    // Both subscriptions wait for a barrier again, the failed one included, because its topic is
    // asked for once more.
    table.Connected(ids); // a new connection asks for it again
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(SubscriptionTableTest, AProcessThatMissesItsHeartbeatFailsUntilItsStateComesAgain)
{
    Add(1, "boiler", "level");
    Add(2, "pump", "speed");
    ConnectAndPublishRetained();
    // The heartbeat deadline is measured from this instant, taken before the state messages.
    const auto sent = std::chrono::steady_clock::now();
    table.OnMessage(Topic("boiler", proto::TopicKind::State).c_str(),
                    proto::EncodeProcessState({proto::RunState::Running, {}, {}, 1000, {}}));
    // A default state promises no heartbeat, so the pump's subscription never fails a check.
    table.OnMessage(Topic("pump", proto::TopicKind::State).c_str(), proto::EncodeProcessState({}));
    table.TakeDeliveries();

    table.CheckHeartbeats(sent + std::chrono::seconds(2));
    EXPECT_TRUE(table.TakeDeliveries().empty()); // within two beats and a half second
    table.CheckHeartbeats(sent + std::chrono::seconds(60));
    auto changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 1u); // the pump promised no heartbeat
    EXPECT_EQ(changes[0].handle, 1);
    EXPECT_EQ(changes[0].quality, rt::QualityBits::ProcessFailure);

    // A fresh state message lifts the ProcessFailure from the boiler's subscription.
    table.OnMessage(Topic("boiler", proto::TopicKind::State).c_str(),
                    proto::EncodeProcessState({proto::RunState::Running, {}, {}, 1000, {}}));
    changes = table.TakeDeliveries();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes[0].quality, rt::QualityBits::ProcessFailure);
}

} // namespace
