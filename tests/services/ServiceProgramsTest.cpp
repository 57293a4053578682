// The service programs run only for their service host, so that a stray
// start leaves the running services and their files alone, and a copy run
// in the foreground holds its service's mark; and wfsc's answers for
// scripts: status of the required services, stop --all.

#include "ServiceTestSupport.h"

#include "fen/osdep/RegKey.h"
#include "support/ChildProcess.h"
#include "support/TestBroker.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace qv::fen::osdep;
using qv::test::Ran;
using qv::test::Shell;
using qv::test::Wfsc;
namespace fs = std::filesystem;

namespace {

class ServiceProgramsTest : public qv::test::ServiceTest {
protected:
    /// The inode of `path`: a file that is replaced gets a new one.
    static ino_t Inode(const fs::path& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    }
};

} // namespace

TEST_F(ServiceProgramsTest, AStrayStartIsRefusedAndLeavesTheRunningServicesAndTheirFilesAlone)
{
    if (!fs::exists("/usr/sbin/mosquitto"))
        GTEST_SKIP() << "/usr/sbin/mosquitto is not installed (scripts/setup-deps.sh installs it)";
    RegKey(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", false, true, u"")
        .SetValue(u"DataPort", RegValue{kRegDword, {}, {}, qv::test::FreeLoopbackPort(), {}});
    // Started by their host, the three programs run.
    EnsureRequiredDaemons();

    const fs::path runtime = home_.Runtime() / "varoscope";
    struct Row {
        const char* program;
        const char* service;
        fs::path file; ///< what a stray start would rewrite or remove
    };
    const Row rows[] = {
        {"wfcairnet", "WfCairnetServer", runtime / "cairnet" / "cairnet.conf"},
        {"wfclassads", "WfClassAds", runtime / "classads.json"},
        {"wftimesync", "WfTimeSync", runtime / "timesync.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const ServiceStatus before = StatusOf(row.service);
        ASSERT_EQ(before.state, kServiceRunning);
        const ino_t file = Inode(row.file);
        ASSERT_NE(file, 0u);

        const std::string program = std::string(QV_BIN_DIR) + "/" + row.program;
        struct Start {
            std::string commandLine;
            const char* says;
        };
        const Start starts[] = {
            {"timeout 10 " + program, "not started by the service host"},
            {"VAROSCOPE_SERVICE=SomeOtherService timeout 10 " + program, "started for the service SomeOtherService"},
            {"timeout 10 " + program + " --foreground", "is running; stop it first"},
        };
        for (const Start& start : starts) {
            const Ran run = Shell(start.commandLine);
            EXPECT_EQ(run.exitCode, 2) << start.commandLine << "\n" << run.output;
            EXPECT_NE(run.output.find(start.says), std::string::npos) << start.commandLine << "\n" << run.output;
        }
        // wfclassads and wftimesync replace their file on their own every
        // five seconds; none of these starts took long enough for that.
        EXPECT_EQ(Inode(row.file), file) << "the running service's file was replaced or removed";
        const ServiceStatus after = StatusOf(row.service);
        EXPECT_EQ(after.state, kServiceRunning);
        EXPECT_EQ(after.processId, before.processId);
    }
}

TEST_F(ServiceProgramsTest, AForegroundCopyHoldsTheMarkSoTheServiceIsNotStartedBesideIt)
{
    using namespace std::chrono_literals;
    RegKey(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", false, true, u"")
        .SetValue(u"DataPort", RegValue{kRegDword, {}, {}, qv::test::FreeLoopbackPort(), {}});
    // wfcairnet becomes its broker (exec); this stand-in leaves a trace once
    // it runs, then waits.
    const fs::path root = home_.Home().parent_path();
    const fs::path broker = root / "broker";
    std::ofstream(broker) << "#!/bin/sh\ntouch '" << (root / "broker-started").string() << "'\nexec sleep 60\n";
    fs::permissions(broker, fs::perms::owner_all);
    qv::test::ScopedEnvironment standIn("VAROSCOPE_MOSQUITTO", broker.string());

    const std::string program = std::string(QV_BIN_DIR) + "/wfcairnet";
    qv::test::ChildProcess foreground(program, {"--foreground"});
    ASSERT_TRUE(qv::test::WaitUntil([&] { return fs::exists(root / "broker-started"); }, 10s));
    EXPECT_TRUE(IsMarkHeld("WfCairnetServer")) << "the mark did not survive the exec into the broker";

    // A start of the service finds it running and starts no host; a second
    // foreground copy is refused.
    StartDaemon(W("WfCairnetServer"), 0, nullptr, false);
    EXPECT_FALSE(ReadServiceStatusFile("WfCairnetServer")) << "a service host was started beside the copy";
    EXPECT_EQ(StatusOf("WfCairnetServer").state, kServiceRunning);
    const Ran second = Shell("timeout 10 " + program + " --foreground");
    EXPECT_EQ(second.exitCode, 2) << second.output;
    EXPECT_NE(second.output.find("is running; stop it first"), std::string::npos) << second.output;

    foreground.Signal(SIGTERM);
    foreground.Wait(10s);
    EXPECT_FALSE(IsMarkHeld("WfCairnetServer")) << "the mark goes with the process";
}

TEST_F(ServiceProgramsTest, StatusTellsScriptsWhetherTheRequiredServicesRunAndStopAllStopsEveryService)
{
    // The required services, scripted, and one more.
    for (const std::string& name : RequiredServiceNames())
        Define(name, "--checkpoints 1 --every 50");
    Define("Extra", "--checkpoints 1 --every 50");

    Ran status = Wfsc("status");
    EXPECT_EQ(status.exitCode, 3) << status.output;
    EXPECT_NE(status.output.find("is stopped"), std::string::npos) << status.output;

    EnsureRequiredDaemons();
    StartDaemon(W("Extra"), 0, nullptr, false);
    status = Wfsc("status");
    EXPECT_EQ(status.exitCode, 0) << status.output;
    for (const std::string& name : RequiredServiceNames())
        EXPECT_NE(status.output.find(name), std::string::npos) << status.output;

    StopDaemon(W("WfTimeSync"), false, 5000);
    EXPECT_EQ(Wfsc("status").exitCode, 3) << "one required service is down";
    EXPECT_EQ(Wfsc("status Extra").exitCode, 0) << "a single service is asked for by name";

    // Stop --all goes on past a service it cannot stop, then reports it.
    qv::test::ForeignMark foreign({"Foreign"});
    Define("Foreign", "");
    const Ran stop = Wfsc("stop --all --timeout 5000");
    EXPECT_EQ(stop.exitCode, 1) << stop.output;
    for (const char* name : {"Extra", "WfClassAds", "WfCairnetServer"}) {
        EXPECT_NE(stop.output.find(std::string(name) + " is stopped"), std::string::npos) << stop.output;
        EXPECT_FALSE(IsDaemonRunning(W(name))) << name;
    }
    EXPECT_NE(stop.output.find("Foreign: could not be stopped"), std::string::npos) << stop.output;
}

TEST_F(ServiceProgramsTest, StopAllWithNothingRunningSucceeds)
{
    Define("Idle", "");
    const Ran stop = Wfsc("stop --all");
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_NE(stop.output.find("no service is running"), std::string::npos) << stop.output;
}
