// What counts as the answer to a waiting write: answers come off the
// network from any process, so only a live answer with the write's id on
// its own topic ends it, and it cannot pass for one of the library's reasons.

#include "network/realtime/PendingWrites.h"

#include "network/protocol/WriteResult.h"

#include <gtest/gtest.h>

namespace {

namespace rt = qv::network::realtime;
namespace proto = qv::network::protocol;
using Clock = rt::PendingWrites::Clock;

TEST(PendingWrites, OnlyALiveAnswerWithTheIdEndsTheWriteAndKeepsToTheProcessesStatuses)
{
    rt::PendingWrites writes;
    const auto deadline = Clock::now() + rt::kWriteAnswerTimeout;
    int called = 0;
    rt::WriteOutcomeCallback done = [&](const rt::WriteOutcome&) { ++called; };
    EXPECT_TRUE(writes.Add("w1", "a", deadline, done));
    EXPECT_FALSE(done);

    const auto answer = proto::EncodeWriteResult({"w1", rt::WriteStatus::NotConnected, "ha"});
    writes.OnAnswer("a", answer, true); // retained: an old answer, never a live one
    writes.OnAnswer("a", proto::EncodeWriteResult({"w2", 0, ""}), false);
    writes.OnAnswer("b", answer, false);
    EXPECT_TRUE(writes.TakeEnded().empty());
    writes.Expire(deadline - std::chrono::milliseconds(1));
    EXPECT_TRUE(writes.TakeEnded().empty());

    writes.OnAnswer("a", answer, false);
    auto ended = writes.TakeEnded();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].outcome.status, rt::WriteStatus::Failed);
    EXPECT_EQ(ended[0].outcome.text, "ha");
    ended[0].done(ended[0].outcome);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(writes.TakeUnusedTopics(), std::vector<std::string>{"a"});
    EXPECT_TRUE(writes.Empty());
}

} // namespace
