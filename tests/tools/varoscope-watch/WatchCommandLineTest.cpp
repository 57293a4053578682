/*
 * Tests ParseWatchCommandLine: how it tells a list document path apart from item URLs and options,
 * which fields each option sets, and that each wrong line throws std::invalid_argument with a
 * message.
 */
#include "WatchCommandLine.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace qv::test {
namespace {

using tools::OutputFormat;
using tools::ParseWatchCommandLine;

TEST(WatchCommandLine, TakesAListUrlsAndOptions)
{
    // Options and operands are mixed; "Plant.VSD" becomes documentPath and the two URLs keep their
    // order.
    const auto line = ParseWatchCommandLine({"--digits", "4", "--hex", "Plant.VSD", "\\\\h\\p\\a", "--save", "out.vsd",
                                             "--seconds", "2.5", "--no-services", "\\\\.\\p\\b", "--full", "--iso",
                                             "--json"});
    EXPECT_EQ(line.documentPath, "Plant.VSD");
    EXPECT_EQ(line.urls, (std::vector<std::string>{"\\\\h\\p\\a", "\\\\.\\p\\b"}));
    EXPECT_EQ(line.digits, 4u);
    EXPECT_TRUE(line.hexForRawData);
    // xxForBadQuality stays off because nothing asked for it.
    EXPECT_FALSE(line.xxForBadQuality);
    EXPECT_EQ(line.savePath, "out.vsd");
    EXPECT_EQ(line.seconds, 2.5);
    // --no-services clears ensureServices.
    EXPECT_FALSE(line.ensureServices);
    EXPECT_TRUE(line.fullNames);
    EXPECT_TRUE(line.isoTimes);
    EXPECT_EQ(line.format, OutputFormat::Json);
    EXPECT_EQ(ParseWatchCommandLine({"--csv", "\\\\h\\p\\a"}).format, OutputFormat::Csv);

    // The text is everything after the first "=", which may hold more.
    const auto write = ParseWatchCommandLine({"--write", "\\\\h\\p\\a=x=1"});
    ASSERT_TRUE(write.write);
    EXPECT_EQ(write.write->url, "\\\\h\\p\\a");
    EXPECT_EQ(write.write->text, "x=1");
}

TEST(WatchCommandLine, TakesALoginAndReadsOperandsAfterTheOptionsEnd)
{
    // "--" ends the options, so "-odd.vsd" is read as an operand and becomes the list path.
    const auto line = ParseWatchCommandLine({"--user=shift", "--password-file", "pw", "--", "-odd.vsd", "\\\\h\\p\\a"});
    EXPECT_EQ(line.user, "shift");
    EXPECT_EQ(line.passwordFile, "pw");
    // With a password file given, the password option stays unset.
    EXPECT_FALSE(line.password);
    EXPECT_EQ(line.documentPath, "-odd.vsd");
    EXPECT_EQ(line.urls, std::vector<std::string>{"\\\\h\\p\\a"});
    // The password option of older scripts still works.
    EXPECT_EQ(ParseWatchCommandLine({"--user", "u", "--password", "w"}).password, "w");
    // --version is honoured even after an operand.
    EXPECT_TRUE(ParseWatchCommandLine({"\\\\h\\p\\a", "--version"}).version);
}

TEST(WatchCommandLine, OpensAnExistingFileOfAnyNameAsAList)
{
    TemporaryHome home;
    // The name has a blank and a .txt ending; because the file exists, it is still taken as the
    // list.
    const std::string saved = (home.Home() / "plant list.txt").string();
    std::ofstream(saved) << "x";
    const auto line = ParseWatchCommandLine({saved, "\\\\h\\p\\a"});
    EXPECT_EQ(line.documentPath, saved);
    EXPECT_EQ(line.urls, std::vector<std::string>{"\\\\h\\p\\a"});
}

TEST(WatchCommandLine, RefusesBadValuesWithAMessage)
{
    // Every line must be refused, for example two list paths, both --csv and --json, a write
    // without "=" or with an empty URL, a write with another URL or a second write, a relative
    // write URL, a password file without --user, and a password given both ways.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--digits", "13"}, {"--digits", "0"}, {"--digits", "4x"}, {"--digits"},
          {"--seconds", "-1"}, {"--seconds", "nan"}, {"--seconds", "inf"}, {"--save"}, {"--save", ""}, {"--colour"},
          {"a.vsd", "b.vsd"}, {"--csv", "--json"}, {"--write", "\\\\h\\p\\a"}, {"--write", "=1"},
          {"--write", "\\\\h\\p\\a=1", "\\\\h\\p\\b"}, {"--write", "\\\\h\\p\\a=1", "--write", "\\\\h\\p\\b=2"},
          {"--write", "p.a=1"}, {"-x", "\\\\h\\p\\a"}, {"--password-file", "f", "\\\\h\\p\\a"},
          {"--user", "u", "--password", "w", "--password-file", "f", "\\\\h\\p\\a"}}) {
        try {
            ParseWatchCommandLine(bad);
            // The failure message shows only the first two words of the line.
            ADD_FAILURE() << "accepted " << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
}

TEST(WatchCommandLine, RefusesUrlsThatNameNoVariable)
{
    struct Case {
        const char* url;
        const char* reason;
    };
    // Each message starts with "not an item URL" and contains the reason; for example, \\h\p names
    // a host and a process but no variable.
    for (const Case& bad : {Case{"", "is empty"}, Case{"p.a", "is relative"}, Case{"\\p\\a", "root"},
                            Case{"\\\\h", "no process"}, Case{"\\\\h\\p", "no variable"},
                            Case{"\\\\.\\p", "no variable"}, Case{"\\\\h\\p\\", "no variable"},
                            Case{"\\\\h\\p.x", "grammar"}}) {
        try {
            ParseWatchCommandLine({bad.url});
            ADD_FAILURE() << "accepted \"" << bad.url << "\"";
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("not an item URL")) << message;
            EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace qv::test
