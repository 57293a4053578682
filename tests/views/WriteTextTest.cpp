/*
 * Checks the text readers that the watch list uses for writes, row by row. DecimalValueOf reads
 * the leading number and stops at the first character that cannot continue it; it gives infinity
 * on overflow and 0 when nothing parses. IsNumericText is true for "0" and for texts whose value
 * is nonzero, but false for texts that read as zero, such as "0.0", " 0" or an underflowing
 * "1e-400".
 */
#include "views/watchlist/WriteText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::test {
namespace {

using views::DecimalValueOf;
using views::IsNumericText;

TEST(WriteText, ReadingAndNumericTest)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        std::string text;
        double value;
        bool numeric;
    } rows[] = {
        {"12abc", 12, true},        {"0.0", 0, false},      {"0", 0, true},
        {" 0", 0, false},           {"", 0, false},         {"abc", 0, false},
        {" \t-3.5e2x", -350, true}, {"+7", 7, true},        {"+-7", 0, false},
        {"1e", 1, true},            {"1.5.2", 1.5, true},   {".5", 0.5, true},
        {"0x10", 0, false},         {"1,5", 1, true},       {"-inf", -kInf, true},
        {"1e400", kInf, true},      {"1e-400", 0, false},   {"0.001e-400", 0, false},
        {"11e9223372036854775807", kInf, true}, {"11e-9223372036854775807", 0, false},
        {std::string(400, '9'), kInf, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DecimalValueOf(row.text), row.value) << row.text;
        EXPECT_EQ(IsNumericText(row.text), row.numeric) << row.text;
    }
    // NaN cannot be compared with EXPECT_EQ, so it is checked apart from the table.
    EXPECT_TRUE(std::isnan(DecimalValueOf("nan")));
    EXPECT_TRUE(IsNumericText("NaN"));
}

} // namespace
} // namespace qv::test
