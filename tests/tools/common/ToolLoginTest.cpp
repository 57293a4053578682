// The demo plant and the watcher log in to a data server that asks for a
// login, with the password from a file or the environment variable, never
// from their command line.

#include "network/RealTimeTestSupport.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef QV_BIN_DIR
#error QV_BIN_DIR must name the bin folder
#endif

namespace qv::test {
namespace {

using namespace std::chrono_literals;

/// Runs `program` of bin/ until it ends; its exit code and both its streams.
std::pair<int, std::string> RunTool(const char* program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", std::string(QV_BIN_DIR) + "/" + program};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    ChildProcess tool("/bin/sh", shell);
    const int code = tool.Wait(30s);
    return {code, tool.Output()};
}

TEST(ToolLogin, ThePlantAndTheWatcherTakeThePasswordFromAFileOrTheEnvironment)
{
    TemporaryHome home;
    TestBrokerOptions logins;
    logins.users = {{"plant", "plant-secret"}, {"shift", "shift-secret"}};
    TestBroker broker(logins);
    SetDataPort(broker.Port());
    auto passwordFile = [&](const char* name, const char* password) {
        const std::string path = (home.Runtime() / name).string();
        std::ofstream(path) << password << "\n";
        return path;
    };
    const std::string port = std::to_string(broker.Port());

    // The file's password is the one used: a wrong one is refused.
    auto [code, output] = RunTool("orvek-sim", {"--port", port, "--user", "plant", "--password-file",
                                                passwordFile("wrong", "guess"), "--seconds", "20"});
    EXPECT_EQ(code, 1) << output;

    ChildProcess plant(std::string(QV_BIN_DIR) + "/orvek-sim",
                       {"--port", port, "--user", "plant", "--password-file", passwordFile("plant", "plant-secret"),
                        "--seconds", "60"});
    // A write reaches the plant and its answer comes back only when both
    // are logged in.
    const std::string setPoint = "\\\\localhost\\boiler\\drum.level.setpoint";
    std::tie(code, output) = RunTool("varoscope-watch", {"--no-services", "--user", "shift", "--password-file",
                                                         passwordFile("shift", "shift-secret"), "--write",
                                                         setPoint + "=57.5"});
    EXPECT_EQ(code, 0) << output;

    ScopedEnvironment variable("VAROSCOPE_PASSWORD", "shift-secret");
    std::tie(code, output) =
        RunTool("varoscope-watch", {"--no-services", "--user", "shift", "--write", setPoint + "=58"});
    EXPECT_EQ(code, 0) << output;
}

} // namespace
} // namespace qv::test
