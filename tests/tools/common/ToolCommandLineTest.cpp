// How a command line is read into options and operands, and which lines
// are wrong.

#include "common/ToolCommandLine.h"

#include <gtest/gtest.h>

using qv::tools::ToolCommandLine;
using qv::tools::UsageError;
using Request = ToolCommandLine::Request;

namespace {

// The defaults describe what an empty command line gives: Run, no operands, the flag off and
// seconds 0.
struct ReadCase {
    const char* name;
    std::vector<std::string> arguments;
    Request request = Request::Run;
    std::vector<std::string> operands = {};
    bool all = false;
    double seconds = 0;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

/// A parser with a flag "--all" and an option "--seconds N".
struct Parser {
    bool all = false;
    double seconds = 0;
    ToolCommandLine line{"prog", "usage: prog\n"};

    Parser()
    {
        // Flag ties "--all" to the member; the Option callback gets each value and uses
        // NumberValue, which throws UsageError outside 0 to 1e9.
        line.Flag("--all", all).Option("--seconds", [this](const std::string& value) {
            seconds = qv::tools::NumberValue("--seconds", value, 0, 1e9);
        });
    }
};

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

struct WrongCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
};

void PrintTo(const WrongCase& c, std::ostream* out) { *out << c.name; }

class WrongTest : public ::testing::TestWithParam<WrongCase> {};

} // namespace

TEST_P(ReadTest, GivesTheRequestOptionsAndOperands)
{
    Parser parser;
    // Read returns the request, and the values bound by the parser are checked afterwards.
    EXPECT_EQ(parser.line.Read(GetParam().arguments), GetParam().request);
    EXPECT_EQ(parser.line.Operands(), GetParam().operands);
    EXPECT_EQ(parser.all, GetParam().all);
    EXPECT_EQ(parser.seconds, GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTest,
    ::testing::Values(
        ReadCase{"Nothing", {}},
        ReadCase{"OptionsBetweenOperands", {"a", "--all", "b", "--seconds", "2.5"}, Request::Run, {"a", "b"}, true, 2.5},
        ReadCase{"ValueAfterEquals", {"--seconds=3"}, Request::Run, {}, false, 3},
        ReadCase{"DoubleDashEndsTheOptions", {"--", "-x", "--all", "--"}, Request::Run, {"-x", "--all", "--"}},
        ReadCase{"LoneDashIsAnOperand", {"-"}, Request::Run, {"-"}},
        ReadCase{"HelpBeforeAnythingWrong", {"a", "--help", "--bogus"}, Request::Help, {"a"}},
        ReadCase{"ShortHelp", {"-h"}, Request::Help},
        ReadCase{"Version", {"--version"}, Request::Version},
        ReadCase{"HelpAfterDoubleDashIsAnOperand", {"--", "--help"}, Request::Run, {"--help"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(WrongTest, IsRefusedWithTheReason)
{
    Parser parser;
    try {
        // Read must throw a UsageError whose what() equals the reason exactly; any other exception
        // type escapes and fails the test.
        parser.line.Read(GetParam().arguments);
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), GetParam().reason);
    }
}

// An unknown "--bogus=1" is reported by its name before "=". Number errors quote the value as
// given, even when empty, and print the upper bound 1e9 as 1000000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongTest,
    ::testing::Values(
        WrongCase{"UnknownLongOption", {"a", "--bogus"}, "unknown option --bogus"},
        WrongCase{"UnknownShortOption", {"-x", "a"}, "unknown option -x"},
        WrongCase{"UnknownOptionWithValue", {"--bogus=1"}, "unknown option --bogus"},
        WrongCase{"MissingValue", {"a", "--seconds"}, "option --seconds needs a value"},
        WrongCase{"FlagWithValue", {"--all=yes"}, "option --all takes no value"},
        WrongCase{"NotANumber", {"--seconds", "nan"}, "--seconds needs a number from 0 to 1000000000, not \"nan\""},
        WrongCase{"Infinite", {"--seconds=inf"}, "--seconds needs a number from 0 to 1000000000, not \"inf\""},
        WrongCase{"Negative", {"--seconds", "-1"}, "--seconds needs a number from 0 to 1000000000, not \"-1\""},
        WrongCase{"TrailingText", {"--seconds", "2s"}, "--seconds needs a number from 0 to 1000000000, not \"2s\""},
        WrongCase{"EmptyValue", {"--seconds="}, "--seconds needs a number from 0 to 1000000000, not \"\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolCommandLine, StopsAtTheFirstOperandForAProgramThatHandsTheRestOn)
{
    Parser parser;
    // After the first operand, every word, including "--bogus", "--" and "--help", becomes an
    // operand; options before it are still read.
    parser.line.StopAtFirstOperand();
    EXPECT_EQ(parser.line.Read({"--all", "name", "--bogus", "--", "--help"}), Request::Run);
    EXPECT_TRUE(parser.all);
    EXPECT_EQ(parser.line.Operands(), (std::vector<std::string>{"name", "--bogus", "--", "--help"}));
}

TEST(ToolCommandLine, WholeNumbersStayInTheirRange)
{
    // The lower bound is inclusive, so 100 passes with range 100 to 200. Fractional text and text
    // too large for the integer type are refused with UsageError.
    EXPECT_EQ(qv::tools::WholeNumberValue("--n", "100", 100, 200), 100);
    EXPECT_THROW(qv::tools::WholeNumberValue("--n", "99", 100, 200), UsageError);
    EXPECT_THROW(qv::tools::WholeNumberValue("--n", "1.5", 0, 200), UsageError);
    EXPECT_THROW(qv::tools::WholeNumberValue("--n", "99999999999999999999", 0, 200), UsageError);
}
