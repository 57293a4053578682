// The three services the monitor needs, for real: the data server is a
// mosquitto broker on a free loopback port, restarted by its service host
// when it dies.

#include "ServiceTestSupport.h"
#include "e2e/EndToEndSupport.h"

#include "fen/osdep/RegKey.h"
#include "fen/osdep/RegularFile.h"
#include "network/protocol/Catalogue.h"

#include <arpa/inet.h>
#include <filesystem>
#include <map>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qv::fen::osdep;
using qv::test::ProcessGone;
using qv::test::WaitUntil;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

namespace {

// Each test is skipped when the broker binary is absent. Otherwise it picks an unused loopback
// port and stores it as the DataPort DWORD under the Orvek key, so the data server and the clients
// below meet on that port.
class DaemonEndToEndTest : public qv::test::ServiceTest {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/sbin/mosquitto"))
            GTEST_SKIP() << "/usr/sbin/mosquitto is not installed (scripts/setup-deps.sh installs it)";
        port_ = FreeLoopbackPort();
        // Zero is what FreeLoopbackPort returns when it could not get a port.
        ASSERT_NE(port_, 0);
        RegKey orvek(kLocalMachine, u"SOFTWARE\\Quorvane\\Orvek", false, true, u"");
        orvek.SetValue(u"DataPort", RegValue{kRegDword, {}, {}, port_, {}});
    }

    // Binding to port 0 lets the kernel choose an unused port, which getsockname then reports. The
    // socket is closed before returning so the broker can bind that port itself. If socket, bind
    // or getsockname fails, the result stays 0.
    static std::uint16_t FreeLoopbackPort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        std::uint16_t port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    // A snapshot of every required service's status keyed by name, so two snapshots can be
    // compared pid for pid.
    std::map<std::string, ServiceStatus> Statuses()
    {
        std::map<std::string, ServiceStatus> statuses;
        for (const std::string& name : RequiredServiceNames())
            statuses[name] = StatusOf(name);
        return statuses;
    }

    std::uint16_t port_ = 0;
};

} // namespace

TEST_F(DaemonEndToEndTest, EnsureStartsTheThreeServicesOnceAndStoppingLeavesNothing)
{
    EnsureRequiredDaemons();
    const auto first = Statuses();
    for (const auto& [name, status] : first) {
        EXPECT_EQ(status.state, kServiceRunning) << name;
        EXPECT_TRUE(IsDaemonRunning(W(name))) << name;
    }
    EXPECT_EQ(qv::test::MqttConnectAnswer(port_), (std::vector<unsigned char>{0x20, 0x02, 0x00, 0x00})) << "CONNACK, accepted";
    // A running stack leaves classads.json and timesync.json in the runtime folder.
    const auto runtime = home_.Runtime() / "varoscope";
    EXPECT_TRUE(std::filesystem::exists(runtime / "classads.json"));
    EXPECT_TRUE(std::filesystem::exists(runtime / "timesync.json"));

    // A second ensure must find everything running and start nothing: both the service pid and its
    // host pid stay the same.
    EnsureRequiredDaemons();
    const auto second = Statuses();
    for (const auto& [name, status] : first) {
        EXPECT_EQ(second.at(name).processId, status.processId) << name << " was started again";
        EXPECT_EQ(second.at(name).hostPid, status.hostPid) << name;
    }

    for (const std::string& name : RequiredServiceNames())
        StopDaemon(W(name), false, 10000);
    for (const auto& [name, status] : first) {
        EXPECT_FALSE(IsDaemonRunning(W(name))) << name;
        // The service and the host that ran it must both have exited within 2 s.
        EXPECT_TRUE(WaitUntil([&] { return ProcessGone(status.processId) && ProcessGone(status.hostPid); },
                              milliseconds(2000)))
            << name;
    }
    EXPECT_EQ(qv::test::ConnectLoopback(port_), -1) << "the broker is gone";
    EXPECT_FALSE(std::filesystem::exists(runtime / "classads.json")) << "a stopped host withdraws its advertisement";
}

TEST_F(DaemonEndToEndTest, AKilledDataServerComesBackWithWhatItHeldAndRowsGoLiveByThemselves)
{
    EnsureRequiredDaemons();
    // A message the broker keeps; the end of the test reads it back after a restart.
    qv::test::RawClient(port_).Publish("test/kept", "kept");
    qv::network::publisher::PublisherOptions options;
    options.host = "127.0.0.1";
    options.port = port_;
    qv::network::publisher::Publisher publisher("boiler", options);
    publisher.DeclareVariable("drum.level", qv::value::TypeCode::Numeric, 0, qv::network::protocol::Access::Read);
    publisher.Publish("drum.level", qv::value::VarData::MakeNumeric(10));
    publisher.Start();
    qv::test::Monitor monitor;
    monitor.Subscribe(u"\\\\localhost\\boiler\\drum.level", 1);
    // A change counts as live when its quality is 0 and its value is the published 10.
    const auto live = [](const qv::test::RecordedChange& c) { return c.quality == 0 && c.data.ToDouble() == 10.0; };
    ASSERT_TRUE(monitor.Receiver().WaitFor(1, live));

    // The data server saves what it holds every few seconds; kill it once
    // the message is saved.
    const auto saved = home_.Runtime() / "varoscope" / "cairnet" / "mosquitto.db";
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadRegularFile(saved.string(), 1 << 20).value_or("").find("test/kept") != std::string::npos; },
        milliseconds(6000)));
    const int killed = StatusOf("WfCairnetServer").processId;
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    // Killing the broker shows up at the monitor as a Disconnected quality on item 1.
    ASSERT_TRUE(monitor.Receiver().WaitForQuality(1, qv::test::Q::Disconnected));

    // The service host starts the data server again after a second; the
    // monitor and the publisher find it without being asked.
    ASSERT_TRUE(monitor.Receiver().WaitFor(1, live, 15s));
    // A different pid proves the broker really was started again rather than having survived.
    EXPECT_NE(StatusOf("WfCairnetServer").processId, killed);
    qv::test::RawClient reader(port_);
    reader.Subscribe("test/kept");
    const auto kept = reader.WaitForMessage();
    ASSERT_TRUE(kept) << "the retained message was lost with the data server";
    EXPECT_EQ(kept->second, "kept");
}
