// The process's own text of a failed write reaches an operator's screen or
// terminal: it must not be able to start lines, send control sequences or
// flood the line.

#include "network/realtime/WriteOutcomeText.h"

#include <gtest/gtest.h>

namespace {

namespace rt = qv::network::realtime;

TEST(WriteOutcomeText, ProcessTextIsShownWithoutControlCharacters)
{
    EXPECT_EQ(rt::WriteOutcomeText({rt::WriteStatus::Failed, "valve\nstuck\x1b[2J"}), "valve stuck [2J");
    EXPECT_EQ(rt::WriteOutcomeText({rt::WriteStatus::Failed, "a\xc2\x9b" "b \xc3\xa9"}), "a b \xc3\xa9");
    EXPECT_EQ(rt::WriteOutcomeText({rt::WriteStatus::Failed, "\r\n\t"}), "failed");
    EXPECT_EQ(rt::WriteOutcomeText({rt::WriteStatus::Failed, ""}), "failed");
    EXPECT_EQ(rt::WriteOutcomeText({7, "ignored"}), "failed (status 7)");
    EXPECT_EQ(rt::WriteOutcomeText({rt::WriteStatus::NoAnswer, ""}), "no answer");
    // A long text is cut at 200 bytes, not inside a character.
    std::string accents;
    for (int i = 0; i < 150; ++i)
        accents += "\xc3\xa9";
    const std::string cut = rt::WriteOutcomeText({rt::WriteStatus::Failed, "x" + accents});
    EXPECT_EQ(cut, "x" + accents.substr(0, 198) + "\u2026");
}

} // namespace
