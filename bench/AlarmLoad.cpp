// The alarm board on a host whose 20 processes retain 100 alarms each on a
// test broker: the time from following them to having all 2,000 listed,
// against a bare libmosquitto subscriber receiving the same retained
// messages; the time to read the board and to lay the alarms out in the
// alarm control's table; and the resident memory the board takes.

#include "FigureLine.h"
#include "ProcessMeter.h"

#include "network/RealTimeTestSupport.h"
#include "support/TestBroker.h"

#include "controls/AlarmTableModel.h"
#include "network/alarms/AlarmBoard.h"
#include "network/protocol/AlarmMessage.h"
#include "network/protocol/Topics.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace proto = network::protocol;

constexpr int kProcesses = 20;
constexpr int kAlarmsPerProcess = 100;
constexpr int kAlarms = kProcesses * kAlarmsPerProcess;

std::string ProcessName(int p) { return "unit" + std::to_string(p); }

void PublishAlarms(std::uint16_t port)
{
    test::RawClient client(port);
    for (int p = 0; p < kProcesses; ++p)
        for (int a = 0; a < kAlarmsPerProcess; ++a) {
            proto::AlarmMessage alarm;
            alarm.raised = a % 3 != 0;
            alarm.acknowledged = a % 2 == 0;
            alarm.text = "Limit " + std::to_string(a) + " of " + ProcessName(p) + " exceeded";
            alarm.severity = static_cast<std::uint16_t>(a * 10);
            client.Publish(proto::NamedTopic(ProcessName(p), proto::TopicKind::Alarm, "alarm-" + std::to_string(a)),
                           proto::EncodeAlarmMessage(alarm));
        }
}

/// Seconds until a bare subscriber has every retained alarm.
double BareSeconds(std::uint16_t port)
{
    test::RawClient client(port);
    const auto start = Clock::now();
    // QoS 0, as the board subscribes: the broker queues only so many QoS 1
    // messages for a client, and drops the rest of a large retained set.
    client.Subscribe("orvek/v1/+/alarm/+", 0);
    for (int received = 0; received < kAlarms; ++received)
        if (!client.WaitForMessage(std::chrono::seconds(30))) {
            std::fprintf(stderr, "alarms: the bare subscriber had %d of %d\n", received, kAlarms);
            return -1;
        }
    return bench::Seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    test::TestBroker broker;
    PublishAlarms(broker.Port());
    const double bare = BareSeconds(broker.Port());

    const long before = bench::ResidentBytes();
    network::alarms::AlarmBoard board([] {}, network::alarms::AlarmBoardOptions{broker.Port()});
    std::vector<network::alarms::FollowedProcess> followed;
    for (int p = 0; p < kProcesses; ++p)
        followed.push_back({"\\\\localhost\\" + ProcessName(p), true, true});
    const auto asked = Clock::now();
    board.SetFollowed(followed);
    while (board.Read().alarms.size() < static_cast<std::size_t>(kAlarms)) {
        if (Clock::now() - asked > std::chrono::seconds(60)) {
            std::fprintf(stderr, "alarms: only %zu of %d listed after 60 s\n", board.Read().alarms.size(), kAlarms);
            return 1;
        }
        // A read copies every alarm: not so often that it holds the board up.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double listSeconds = bench::Seconds(Clock::now() - asked);
    const long listed = bench::ResidentBytes();

    constexpr int kReads = 20;
    const auto reading = Clock::now();
    network::alarms::AlarmBoard::Contents contents;
    for (int read = 0; read < kReads; ++read)
        contents = board.Read();
    const double readSeconds = bench::Seconds(Clock::now() - reading) / kReads;

    controls::AlarmTableModel model;
    const auto laying = Clock::now();
    for (int read = 0; read < kReads; ++read)
        model.SetContents(contents);
    const double tableSeconds = bench::Seconds(Clock::now() - laying) / kReads;

    std::printf("alarms: %d alarms of %d processes listed in %.3f s (bare subscriber %.3f s); a read takes %.2f ms, "
                "the table %.2f ms\n",
                kAlarms, kProcesses, listSeconds, bare, readSeconds * 1e3, tableSeconds * 1e3);
    bench::PrintFigure("alarms.list", listSeconds, bare, "s");
    bench::PrintFigure("alarms.read", readSeconds, std::nullopt, "s");
    bench::PrintFigure("alarms.table", tableSeconds, std::nullopt, "s");
    bench::PrintFigure("alarms.memory", static_cast<double>(listed - before), std::nullopt, "bytes");
    return model.rowCount() >= kAlarms ? 0 : 1;
}
