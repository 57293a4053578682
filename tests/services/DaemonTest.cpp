/*
 * Drives the service layer through scripted test services: Define registers a service whose script
 * is set by options such as checkpoint count and interval, StartDaemon and StopDaemon act on it,
 * and StatusOf, IsDaemonRunning and Recorded observe the result. Recorded lists each start and
 * stop the scripted service saw, which tells a real second run from a skipped one. Timings
 * measured with Since check that waits honour checkpoints, wait hints and deadlines. Failures must
 * come out as ServiceFailure stamped with the Daemon source name, which ExpectServiceFailure
 * checks.
 */
#include "ServiceTestSupport.h"

#include "fen/osdep/OSException.h"
#include "fen/osdep/OrvekPort.h"
#include "fen/osdep/RegKey.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace qv::fen::osdep;
using qv::fen::exception::ServiceFailure;
using qv::test::ProcessGone;
using qv::test::WaitUntil;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// Adds nothing to the shared service fixture; it exists only to group these tests.
class DaemonTest : public qv::test::ServiceTest {};

// Uses the steady clock, so a wall-clock change during a test cannot distort measured waits.
milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

/// Runs `call`, expecting ServiceFailure stamped with the service layer's source name.
template <typename Call>
void ExpectServiceFailure(Call call)
{
    try {
        // Any exception other than ServiceFailure is not caught here and escapes to gtest, which
        // reports it as a failure.
        call();
        ADD_FAILURE() << "no ServiceFailure";
    } catch (const ServiceFailure& e) {
        EXPECT_STREQ(e.GetFile(), "qv\\fen\\osdep\\Daemon");
        EXPECT_GT(e.GetLine(), 0);
    }
}

} // namespace

TEST_F(DaemonTest, StartedServiceIsMarkedForOtherProcessesAndStops)
{
    Define("Scripted", "--checkpoints 2 --every 100");
    StartDaemon(W("Scripted"), 0, nullptr, false);

    const ServiceStatus status = StatusOf("Scripted");
    EXPECT_EQ(status.state, kServiceRunning);
    ASSERT_GT(status.processId, 0);
    EXPECT_FALSE(ProcessGone(status.processId));
    EXPECT_TRUE(IsDaemonRunning(W("Scripted")));
    // The status command runs in a separate process, so its exit code shows whether the running
    // mark is visible outside this one.
    const std::string wfsc = std::string(QV_BIN_DIR) + "/wfsc status Scripted >/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(wfsc.c_str())), 0) << "another process sees the mark";

    // A second start finds it running and leaves it alone.
    const auto again = Clock::now();
    StartDaemon(W("Scripted"), 0, nullptr, false);
    // The second start returns in under 500 ms and keeps the same pid, so it did not wait for or
    // launch anything.
    EXPECT_LT(Since(again), milliseconds(500));
    EXPECT_EQ(StatusOf("Scripted").processId, status.processId);

    StopDaemon(W("Scripted"), false, 5000);
    EXPECT_FALSE(IsDaemonRunning(W("Scripted")));
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(status.processId) && ProcessGone(status.hostPid); },
                          milliseconds(2000)));
    // Only one start was recorded, which confirms that the second call did not run the service
    // again.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"start Scripted", "stop Scripted"}));
    EXPECT_NE(WEXITSTATUS(std::system(wfsc.c_str())), 0);
}

TEST_F(DaemonTest, AServiceKilledWhileRunningIsStartedAgainButAStoppedOneIsNot)
{
    Define("Fragile", "--checkpoints 1 --every 50");
    StartDaemon(W("Fragile"), 0, nullptr, false);
    const ServiceStatus first = StatusOf("Fragile");
    ASSERT_EQ(first.state, kServiceRunning);
    // SIGKILL gives the service no chance to report a stop, so the host sees an unexpected death.
    ASSERT_EQ(::kill(first.processId, SIGKILL), 0);

    // Started again about a second later, by the same host.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const ServiceStatus now = StatusOf("Fragile");
            return now.state == kServiceRunning && now.processId != first.processId;
        },
        milliseconds(5000)));
    const ServiceStatus second = StatusOf("Fragile");
    // The same hostPid shows the existing host relaunched the service; Recorded shows two starts
    // and no stop in between.
    EXPECT_EQ(second.hostPid, first.hostPid);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"start Fragile", "start Fragile"}));

    StopDaemon(W("Fragile"), false, 5000);
    // After an explicit stop the host exits instead of restarting the service.
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(second.hostPid); }, milliseconds(3000)));
    EXPECT_FALSE(IsDaemonRunning(W("Fragile")));
}

TEST_F(DaemonTest, ArgumentsOfTheStartReachTheService)
{
    Define("Plain", "--silent --name Ignored");
    const char16_t* argv[] = {u"--name", u"Given"};
    // The arguments given at start win over the defined --name Ignored, as the recorded start
    // shows.
    StartDaemon(W("Plain"), 2, argv, false);
    EXPECT_EQ(StatusOf("Plain").state, kServiceRunning) << "a silent service runs once it has settled";
    EXPECT_EQ(Recorded(), std::vector<std::string>{"start Given"});
}

TEST_F(DaemonTest, StartWaitsWhileCheckpointsGrowAndFailsWhenTheyStallOrTheServiceEnds)
{
    // Eight checkpoints 300 ms apart outlast the 1000 ms wait hint many times over.
    Define("Slow", "--checkpoints 8 --every 300", {}, 1000);
    auto start = Clock::now();
    StartDaemon(W("Slow"), 0, nullptr, false);
    // Eight steps of 300 ms take about 2400 ms, so a start lasting at least 2000 ms shows the wait
    // is renewed each time the checkpoint advances.
    EXPECT_GE(Since(start), milliseconds(2000));
    EXPECT_EQ(StatusOf("Slow").state, kServiceRunning);

    Define("Stalled", "--checkpoints 1 --then stall", {}, 1000);
    start = Clock::now();
    ExpectServiceFailure([&] { StartDaemon(W("Stalled"), 0, nullptr, false); });
    // With the checkpoint stuck at one, the start fails no sooner than the 1000 ms hint and well
    // before 5000 ms, and the service is left start-pending.
    EXPECT_GE(Since(start), milliseconds(1000));
    EXPECT_LT(Since(start), milliseconds(5000));
    EXPECT_EQ(StatusOf("Stalled").state, kServiceStartPending);

    Define("Quitter", "--checkpoints 1 --then exit");
    ExpectServiceFailure([&] { StartDaemon(W("Quitter"), 0, nullptr, false); });
    // A service that exits during start makes the start fail and is no longer running within 2 s.
    EXPECT_TRUE(WaitUntil([&] { return !IsDaemonRunning(W("Quitter")); }, milliseconds(2000)));
}

TEST_F(DaemonTest, ServiceIgnoringTheStopIsKilledAtTheDeadlineOnlyWhenAsked)
{
    Define("Stubborn", "--ignore-term");
    StartDaemon(W("Stubborn"), 0, nullptr, false);
    const ServiceStatus status = StatusOf("Stubborn");

    auto start = Clock::now();
    // Without the kill flag the stop gives up at the 1000 ms deadline, the process survives and
    // the state stays stop-pending.
    ExpectServiceFailure([&] { StopDaemon(W("Stubborn"), false, 1000); });
    EXPECT_GE(Since(start), milliseconds(1000));
    EXPECT_FALSE(ProcessGone(status.processId)) << "not killed without the kill flag";
    EXPECT_EQ(StatusOf("Stubborn").state, kServiceStopPending);

    start = Clock::now();
    // With the kill flag the stop still reports failure at the 1500 ms deadline, but the service
    // and its host are then killed.
    ExpectServiceFailure([&] { StopDaemon(W("Stubborn"), true, 1500); });
    EXPECT_GE(Since(start), milliseconds(1500));
    EXPECT_LT(Since(start), milliseconds(4000));
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(status.processId) && ProcessGone(status.hostPid); },
                          milliseconds(3000)));
    EXPECT_FALSE(IsDaemonRunning(W("Stubborn")));
}

TEST_F(DaemonTest, QuickStopOnlyAsks)
{
    Define("Lingering", "--stop-delay 1500");
    StartDaemon(W("Lingering"), 0, nullptr, false);
    const auto start = Clock::now();
    // A zero timeout sends the stop and returns within 300 ms while the service is still running;
    // it becomes stop-pending and ends by itself after its 1500 ms delay.
    StopDaemon(W("Lingering"), false, 0);
    EXPECT_LT(Since(start), milliseconds(300));
    EXPECT_TRUE(IsDaemonRunning(W("Lingering")));
    EXPECT_TRUE(WaitUntil([&] { return StatusOf("Lingering").state == kServiceStopPending; }, milliseconds(1000)));
    EXPECT_TRUE(WaitUntil([&] { return !IsDaemonRunning(W("Lingering")); }, milliseconds(4000)));

    // Starting a stop-pending service waits for the stop first.
    StartDaemon(W("Lingering"), 0, nullptr, false);
    StopDaemon(W("Lingering"), false, 0);
    ASSERT_TRUE(WaitUntil([&] { return StatusOf("Lingering").state == kServiceStopPending; }, milliseconds(1000)));
    // This start must wait until the pending stop finishes; Recorded then holds five entries,
    // alternating start and stop and ending with a start.
    StartDaemon(W("Lingering"), 0, nullptr, false);
    EXPECT_EQ(StatusOf("Lingering").state, kServiceRunning);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"start Lingering", "stop Lingering", "start Lingering",
                                                    "stop Lingering", "start Lingering"}));
}

TEST_F(DaemonTest, MarkHeldByAnotherProcessCountsAsRunningAndNothingIsStarted)
{
    // Holds the running marks for all required services, as another process would.
    qv::test::ForeignMark mark(RequiredServiceNames());
    // A status file left by a host that no longer exists must not be believed.
    ServiceStatus stale;
    stale.state = kServiceStopped;
    stale.hostPid = static_cast<int>(::getpid());
    stale.hostStart = 1;
    stale.processId = static_cast<int>(::getpid());
    WriteServiceStatus("WfTimeSync", stale);

    for (const std::string& name : RequiredServiceNames())
        EXPECT_TRUE(IsDaemonRunning(W(name))) << name;
    // Both calls must see the foreign marks and launch nothing.
    EnsureRequiredDaemons();
    StartDaemon(W("WfClassAds"), 0, nullptr, false);

    const ServiceStatus timeSync = QueryServiceStatus("WfTimeSync", 5000);
    EXPECT_EQ(timeSync.state, kServiceRunning);
    // The mark alone makes the service count as running, but its pid is reported as 0.
    EXPECT_EQ(timeSync.processId, 0) << "the pid of a stale report is never used";
    EXPECT_FALSE(std::filesystem::exists(home_.Runtime() / "varoscope/log")) << "no host was launched";
    EXPECT_FALSE(ReadServiceStatusFile("WfClassAds"));

    // A stop cannot reach a process that is not a host of ours.
    ExpectServiceFailure([&] { StopDaemon(W("WfTimeSync"), true, 1000); });
}

TEST_F(DaemonTest, UnknownAndInvalidNamesFail)
{
    // An unknown name, an empty one, one containing a slash, and a dot-dot name are all refused.
    // IsDaemonRunning is false, and both start and a killing stop throw ServiceFailure, while a
    // quick stop without the kill flag returns quietly.
    for (const char16_t* name : {u"NoSuchService", u"", u"a/b", u".."}) {
        EXPECT_FALSE(IsDaemonRunning(name));
        ExpectServiceFailure([&] { StartDaemon(name, 0, nullptr, false); });
        ExpectServiceFailure([&] { StopDaemon(name, true, 1000); });
        StopDaemon(name, false, 0);
    }
    Define("Broken", "");
    ServiceDefinition broken = *LoadServiceDefinition("Broken");
    // An image path with an unclosed quote cannot be split into a command, so the start fails.
    broken.imagePath = "\"unclosed";
    WriteServiceDefinition(broken);
    ExpectServiceFailure([&] { StartDaemon(W("Broken"), 0, nullptr, false); });
}

TEST_F(DaemonTest, RequiredDefinitionsAndTheDataPortAreWrittenOnFirstUse)
{
    // The lookup ignores case: the lowercase name loads the definition stored as WfCairnetServer.
    const auto definition = LoadServiceDefinition("wfcairnetserver");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->name, "WfCairnetServer");
    EXPECT_NE(definition->imagePath.find("wfcairnet"), std::string::npos);
    EXPECT_TRUE(LoadServiceDefinition("WfClassAds"));
    EXPECT_FALSE(LoadServiceDefinition("NotRequired"));
    EXPECT_EQ(ListServiceNames(), (std::vector<std::string>{"WfCairnetServer", "WfClassAds"}));

    // On first use the default port 18883 is read and stored as the DataPort value.
    EXPECT_EQ(GetOrvekDataPort(), 18883);
    RegKey key(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", true, false, u"");
    EXPECT_EQ(key.GetValue(u"DataPort")->number, 18883u);
    RegKey writable(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", false, false, u"");
    // 70000 does not fit in a 16-bit port, so reading it back throws InvalidArgument.
    writable.SetValue(u"DataPort", RegValue{kRegDword, {}, {}, 70000, {}});
    EXPECT_THROW(GetOrvekDataPort(), qv::fen::exception::InvalidArgument);
}

TEST_F(DaemonTest, RuntimeDirectoryThatIsNotPrivateIsRefused)
{
    Define("Scripted", "");
    const auto runtime = home_.Runtime() / "varoscope";
    std::filesystem::create_directory(runtime);
    // Mode 0750 lets the group read and enter the folder, which is enough for it to be refused;
    // the running check then reports false and a start fails.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec);
    EXPECT_THROW(RuntimeDirectory(), qv::fen::osdep::WinError);
    EXPECT_FALSE(IsDaemonRunning(W("Scripted")));
    ExpectServiceFailure([&] { StartDaemon(W("Scripted"), 0, nullptr, false); });

    // Nor is a link to a folder elsewhere.
    std::filesystem::remove(runtime);
    std::filesystem::create_directory(home_.Runtime() / "elsewhere");
    std::filesystem::permissions(home_.Runtime() / "elsewhere", std::filesystem::perms::owner_all);
    // The link's target is private (0700), yet the runtime path is still refused because it is a
    // link.
    std::filesystem::create_directory_symlink(home_.Runtime() / "elsewhere", runtime);
    EXPECT_THROW(RuntimeDirectory(), qv::fen::osdep::WinError);
}
