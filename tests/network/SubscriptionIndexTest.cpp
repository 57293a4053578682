/*
 * Checks the index that files subscription ids under both a topic and a process. Add and Remove
 * keep the two views in step, OfTopic and OfProcess return spans of ascending ids, and a process
 * name never matches as a topic or the other way round. A removal whose id, process or topic does
 * not match what was added changes nothing.
 */
#include "network/realtime/SubscriptionIndex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qv::network::realtime::SubscriptionIndex;
using Ids = std::vector<std::uint64_t>;

// Copies the span into a vector so that EXPECT_EQ can compare it and print it.
Ids ToIds(std::span<const std::uint64_t> ids)
{
    return Ids(ids.begin(), ids.end());
}

TEST(SubscriptionIndexTest, FindsSubscriptionsByTopicAndProcessAsTheyComeAndGo)
{
    SubscriptionIndex index;
    index.Add(1, "boiler", "boiler/level");
    index.Add(2, "boiler", "boiler/level");
    index.Add(3, "boiler", "boiler/flow");
    index.Add(4, "pump", "pump/speed");
    EXPECT_EQ(ToIds(index.OfTopic("boiler/level")), (Ids{1, 2}));
    EXPECT_EQ(ToIds(index.OfProcess("boiler")), (Ids{1, 2, 3}));
    EXPECT_EQ(ToIds(index.OfProcess("pump")), (Ids{4}));
    EXPECT_TRUE(index.OfTopic("boiler").empty()); // a process is no topic
    EXPECT_TRUE(index.OfProcess("boiler/level").empty());

    index.Remove(1, "boiler", "boiler/level");
    index.Remove(9, "boiler", "boiler/level"); // never added
    // Id 3 was added under boiler/flow, so this removal under the pump leaves both id 3 and the
    // pump's id 4 in place.
    index.Remove(3, "pump", "pump/speed");     // recorded elsewhere
    EXPECT_EQ(ToIds(index.OfTopic("boiler/level")), (Ids{2}));
    EXPECT_EQ(ToIds(index.OfProcess("boiler")), (Ids{2, 3}));
    EXPECT_EQ(ToIds(index.OfTopic("pump/speed")), (Ids{4}));

    index.Remove(2, "boiler", "boiler/level");
    index.Remove(3, "boiler", "boiler/flow");
    EXPECT_TRUE(index.OfTopic("boiler/level").empty());
    // With its last id removed, the process also lists nothing.
    EXPECT_TRUE(index.OfProcess("boiler").empty());

    // A topic that comes back starts afresh; ids stay ascending whatever the order of adding.
    index.Add(7, "boiler", "boiler/level");
    index.Add(5, "boiler", "boiler/level");
    // Adding id 7 a second time to the same topic leaves a single entry, so the topic holds {5,
    // 7}.
    index.Add(7, "boiler", "boiler/level");
    EXPECT_EQ(ToIds(index.OfTopic("boiler/level")), (Ids{5, 7}));
}

} // namespace
