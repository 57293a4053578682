// Every program in bin/ follows the same command-line conventions: --help
// and --version answer on standard output with exit code 0, an unknown
// option or an option without its value is refused on standard error with
// the reason and the usage and exit code 2; and none of these starts
// anything or touches the runtime directory or the store.
//
// A program joins the table with a row (and its target in this folder's
// add_dependencies).

#include "support/ChildProcess.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#if !defined(QV_BIN_DIR) || !defined(VAROSCOPE_VERSION)
#error QV_BIN_DIR must name the bin folder; VAROSCOPE_VERSION comes from qv_version
#endif

namespace qv::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct ProgramRow {
    const char* name;    ///< names the test case
    const char* program; ///< in bin/
    /// Put before every option tested: a command, or an operand that must
    /// not change how the options after it are read.
    std::vector<std::string> before;
    /// An option that takes a value, or nullptr when there is none.
    const char* optionWithValue;
    /// Set as the program's usual starter sets it, so that only the command
    /// line can keep it from starting.
    std::vector<std::pair<std::string, std::string>> environment = {};
};

void PrintTo(const ProgramRow& row, std::ostream* out) { *out << row.name; }

const ProgramRow kPrograms[] = {
    {"orvek_sub", "orvek-sub", {"p.a"}, "--seconds"},
    {"urlcheck", "urlcheck", {"p.a"}, nullptr},
    {"wfsc", "wfsc", {}, nullptr},
    {"wfsc_stop", "wfsc", {"stop", "--all"}, "--timeout"},
    {"wfsc_user_add", "wfsc", {"user", "add", "alice"}, "--password-file"},
    {"wfsvchost", "wfsvchost", {}, "--handshake-fd"},
    {"wfcairnet", "wfcairnet", {}, nullptr, {{"VAROSCOPE_SERVICE", "WfCairnetServer"}}},
    {"wfclassads", "wfclassads", {}, "--interval", {{"VAROSCOPE_SERVICE", "WfClassAds"}}},
    {"wftimesync", "wftimesync", {}, "--interval", {{"VAROSCOPE_SERVICE", "WfTimeSync"}}},
    // No display: the command line is read before the window system is needed.
    {"varoscope_watch", "varoscope-watch", {"\\\\h\\p\\a"}, "--digits"},
    {"orvek_sim", "orvek-sim", {}, "--port"},
    {"varoscope_screenshot", "varoscope-screenshot", {"out.png", "list.vsd"}, "--seconds", {{"QT_QPA_PLATFORM", "none"}}},
};

struct Ran {
    int exitCode;
    std::string output; ///< standard output
    std::string errors; ///< standard error
};

class CommandLineConventions : public ::testing::TestWithParam<ProgramRow> {
protected:
    void SetUp() override
    {
        for (const auto& [name, value] : GetParam().environment)
            environment_.push_back(std::make_unique<ScopedEnvironment>(name.c_str(), value));
        // A data server that only leaves a trace, should anything start one.
        const fs::path broker = Root() / "broker";
        std::ofstream(broker) << "#!/bin/sh\ntouch '" << (Root() / "broker-started").string() << "'\n";
        fs::permissions(broker, fs::perms::owner_all);
        environment_.push_back(std::make_unique<ScopedEnvironment>("VAROSCOPE_MOSQUITTO", broker.string()));
    }

    void TearDown() override
    {
        EXPECT_TRUE(fs::is_empty(home_.Runtime())) << "the runtime directory was touched";
        EXPECT_TRUE(fs::is_empty(home_.Home())) << "the store was touched";
        EXPECT_FALSE(fs::exists(Root() / "broker-started")) << "a data server was started";
    }

    fs::path Root() const { return home_.Home().parent_path(); }

    /// Runs the row's program with its `before` and then `arguments`.
    Ran Run(const std::vector<std::string>& arguments)
    {
        const fs::path errors = Root() / "stderr";
        ScopedEnvironment errorFile("QV_STDERR_FILE", errors.string());
        std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" 2>\"$QV_STDERR_FILE\"",
                                       std::string(QV_BIN_DIR) + "/" + GetParam().program};
        words.insert(words.end(), GetParam().before.begin(), GetParam().before.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        ChildProcess child("/bin/sh", words);
        Ran ran{child.Wait(10s), child.Output(), {}};
        std::ostringstream text;
        text << std::ifstream(errors).rdbuf();
        ran.errors = text.str();
        fs::remove(errors);
        return ran;
    }

    /// Expects a refusal: exit code 2, the reason and the usage on standard
    /// error, nothing on standard output.
    void ExpectRefused(const Ran& ran, const std::string& reason)
    {
        EXPECT_EQ(ran.exitCode, 2) << ran.errors;
        EXPECT_EQ(ran.output, "");
        const std::string program = GetParam().program;
        EXPECT_TRUE(ran.errors.starts_with(program + ": " + reason)) << ran.errors;
        EXPECT_NE(ran.errors.find("\nusage: " + program), std::string::npos) << ran.errors;
    }

    TemporaryHome home_;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment_;
};

} // namespace

TEST_P(CommandLineConventions, HelpPrintsTheUsageOnStandardOutput)
{
    for (const char* help : {"--help", "-h"}) {
        const Ran ran = Run({help});
        EXPECT_EQ(ran.exitCode, 0) << help;
        EXPECT_TRUE(ran.output.starts_with(std::string("usage: ") + GetParam().program)) << ran.output;
        EXPECT_TRUE(ran.output.ends_with("\n"));
        EXPECT_EQ(ran.errors, "");
    }
}

TEST_P(CommandLineConventions, VersionPrintsTheProjectsVersion)
{
    const Ran ran = Run({"--version"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.output, std::string(GetParam().program) + " " VAROSCOPE_VERSION "\n");
    EXPECT_EQ(ran.errors, "");
}

TEST_P(CommandLineConventions, AnUnknownOptionIsRefused)
{
    for (const char* option : {"--no-such-option", "-x", "--no-such-option=1"}) {
        SCOPED_TRACE(option);
        ExpectRefused(Run({option}), "unknown option " + std::string(option).substr(0, std::string(option).find('=')));
    }
}

TEST_P(CommandLineConventions, AnOptionWithoutItsValueIsRefused)
{
    if (GetParam().optionWithValue == nullptr)
        GTEST_SKIP() << "no option takes a value";
    ExpectRefused(Run({GetParam().optionWithValue}), "option " + std::string(GetParam().optionWithValue) +
                                                         " needs a value");
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineConventions, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace qv::test
