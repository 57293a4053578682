// The browse model on a host with 100 processes of 1,000 variables each,
// retained on a test broker: the time from asking for the host's processes
// to having all of them, the time to expand one process, and the resident
// memory the model takes for it.

#include "FigureLine.h"
#include "ProcessMeter.h"

#include "network/RealTimeTestSupport.h"
#include "support/TemporaryHome.h"
#include "support/TestBroker.h"

#include "network/browse/BrowseModel.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;
namespace proto = network::protocol;
namespace browse = network::browse;

// Together with kVariables, this gives 100,000 variables in the catalogues.
constexpr int kProcesses = 100;
constexpr int kVariables = 1000;

void PublishPlant(std::uint16_t port)
{
    test::RawClient client(port);
    proto::ProcessState running;
    for (int p = 0; p < kProcesses; ++p) {
        proto::Catalogue catalogue;
        for (int v = 0; v < kVariables; ++v)
            catalogue.variables.push_back({"unit" + std::to_string(v / 100) + ".v" + std::to_string(v), 3, 0, 3, true});
        const std::string process = "process" + std::to_string(p);
        // Everything is published before the model exists, so the processes are already retained
        // when it subscribes.
        client.Publish(proto::ProcessTopic(process, proto::TopicKind::Catalogue), proto::EncodeCatalogue(catalogue));
        client.Publish(proto::ProcessTopic(process, proto::TopicKind::State), proto::EncodeProcessState(running));
    }
}

std::size_t RunningProcesses(browse::BrowseModel& model, browse::NodeId host)
{
    std::size_t running = 0;
    for (const auto& process : model.Children(host))
        running += process.processStatus == browse::ProcessStatus::Running ? 1 : 0;
    return running;
}

} // namespace

int main()
{
    test::TemporaryHome home;
    test::TestBroker broker;
    test::SetDataPort(broker.Port());
    PublishPlant(broker.Port());

    // Taken before the model is built, so both memory figures are the growth from here.
    const long before = bench::ResidentBytes();
    browse::BrowseModel model([] {});
    const browse::NodeId host = model.Children(model.Root()).back().id; // localhost

    const auto asked = Clock::now();
    model.SetChildrenWanted(host, true);
    // Polls every millisecond until every process is Running, and gives up with exit code 1 after
    // 60 seconds.
    while (RunningProcesses(model, host) < kProcesses) {
        if (Clock::now() - asked > std::chrono::seconds(60)) {
            std::fprintf(stderr, "browse: only %zu of %d processes after 60 s\n", RunningProcesses(model, host),
                         kProcesses);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double listSeconds = bench::Seconds(Clock::now() - asked);
    const long listed = bench::ResidentBytes();

    const browse::NodeId first = model.Children(host).front().id;
    const auto expand = Clock::now();
    // The timed span covers the request and the walk over the folders, with no waiting loop, so it
    // counts only what is present at that moment.
    model.SetChildrenWanted(first, true);
    std::size_t variables = 0;
    for (const auto& folder : model.Children(first))
        variables += model.Children(folder.id).size();
    const double expandSeconds = bench::Seconds(Clock::now() - expand);
    const long expanded = bench::ResidentBytes();

    std::printf("browse: %d processes of %d variables listed in %.3f s; one expanded (%zu variables, %zu nodes) "
                "in %.4f s\n",
                kProcesses, kVariables, listSeconds, variables, model.NodeCount(), expandSeconds);
    bench::PrintFigure("browse.list", listSeconds, std::nullopt, "s");
    bench::PrintFigure("browse.expand", expandSeconds, std::nullopt, "s");
    bench::PrintFigure("browse.memory.listed", static_cast<double>(listed - before), std::nullopt, "bytes");
    bench::PrintFigure("browse.memory.expanded", static_cast<double>(expanded - before), std::nullopt, "bytes");
    // The run succeeds only if all 1,000 variables of the first process were found under its
    // folders.
    return variables == kVariables ? 0 : 1;
}
