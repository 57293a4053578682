// The browse model against real brokers: processes made of raw messages and
// orvek-sim appear, change and go; unreachable, unknown and refusing hosts
// are marked, and never hold up the model's end.

#include "network/browse/BrowseModel.h"

#include "network/RealTimeTestSupport.h"
#include "network/SimulatorProcess.h"
#include "support/TemporaryHome.h"
#include "support/TestBroker.h"

#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "network/realtime/HostResolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qv::network::browse {
namespace {

using namespace std::chrono_literals;
namespace proto = protocol;
using Clock = std::chrono::steady_clock;

// Encodes a catalogue listing only the given variables.
std::string CatalogueOf(std::vector<proto::CatalogueVariable> variables)
{
    proto::Catalogue catalogue;
    catalogue.variables = std::move(variables);
    return proto::EncodeCatalogue(catalogue);
}

// Encodes a process state message whose other fields keep their defaults.
std::string StateOf(proto::RunState state)
{
    proto::ProcessState message;
    message.state = state;
    return proto::EncodeProcessState(message);
}

/// A model whose change notices are counted, with helpers that wait for a
/// condition of the tree.
class Browser {
public:
    // The model's change callback only counts notices; notices_ is declared before model_, so it
    // exists before the model can call it.
    explicit Browser() : model_([this] { ++notices_; }) {}

    BrowseModel& Model() { return model_; }
    int Notices() const { return notices_; }

    /// Waits (acknowledging changes as the owner would) until `done` holds.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s)
    {
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            model_.AcknowledgeChanges();
            if (done())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return done();
    }

    std::optional<NodeInfo> Child(NodeId parent, const std::string& name)
    {
        // Matches children by displayName and returns the first match.
        for (const NodeInfo& info : model_.Children(parent))
            if (info.displayName == name)
                return info;
        return std::nullopt;
    }
    /// The node at `names` below the root, when it is there.
    std::optional<NodeInfo> At(std::initializer_list<std::string> names)
    {
        // Walks down from the root, one name per level, and gives nullopt at the first name that
        // is not found.
        std::optional<NodeInfo> node = model_.Info(model_.Root());
        for (const std::string& name : names)
            if (!node || !(node = Child(node->id, name)))
                return std::nullopt;
        return node;
    }
    std::optional<NodeInfo> WaitFor(std::initializer_list<std::string> names,
                                    const std::function<bool(const NodeInfo&)>& match = {})
    {
        // WaitFor hands back whatever the last lookup found.
        std::optional<NodeInfo> found;
        WaitUntil([&] {
            found = At(names);
            return found && (!match || match(*found));
        });
        return found;
    }
    bool WaitGone(std::initializer_list<std::string> names)
    {
        return WaitUntil([&] { return !At(names); });
    }
    /// Expands the node at `names` once it is there.
    NodeId Expand(std::initializer_list<std::string> names)
    {
        const auto node = WaitFor(names);
        // Gives 0 as the id when the node never appears within WaitUntil's timeout.
        if (!node)
            return 0;
        model_.SetChildrenWanted(node->id, true);
        return node->id;
    }

private:
    std::atomic<int> notices_{0};
    BrowseModel model_;
};

class BrowseModelTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    test::TestBroker broker;
    // Members are built before this body runs, so the broker already has its port here; each
    // test's Browser is made later and reads it.
    BrowseModelTest() { test::SetDataPort(broker.Port()); }
};

TEST_F(BrowseModelTest, HandPublishedProcessesAndVariablesAppearChangeAndGo)
{
    test::RawClient process(broker.Port());
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::State), StateOf(proto::RunState::Running));
    // The quoted name 'a.b' must show as a.b in a single node and keep its quotes in the url,
    // while the other dotted names split into folders.
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue),
                    CatalogueOf({{"drum.level", 3, 7, 3}, {"drum.name", 4101}, {"levels", 0x3007, 0, 1, true, 3u},
                                 {"history", 0x3007}, {"'a.b'", 2}}));

    Browser browser;
    // Before anything is expanded, the model holds only the root and the localhost node.
    EXPECT_EQ(browser.Model().NodeCount(), 2u); // the neighbourhood and localhost
    const auto host = browser.At({"localhost"});
    ASSERT_TRUE(host);
    EXPECT_EQ(host->typeName, "Network Host");
    // The host stays NotConnected until it is expanded.
    EXPECT_EQ(host->hostStatus, HostStatus::NotConnected);
    EXPECT_EQ(browser.Model().Info(browser.Model().Root())->displayName, "Network Neighborhood");

    browser.Expand({"localhost"});
    const auto boiler = browser.WaitFor({"localhost", "boiler"},
                                        [](const NodeInfo& n) { return n.processStatus == ProcessStatus::Running; });
    ASSERT_TRUE(boiler);
    EXPECT_EQ(boiler->url, "\\\\localhost\\boiler");
    EXPECT_EQ(browser.At({"localhost"})->hostStatus, HostStatus::Reachable);
    // Listed, not expanded: no variable nodes yet.
    EXPECT_TRUE(browser.Model().Children(boiler->id).empty());

    // The nodes are built from the catalogue the model already holds, so the lookups just below
    // need no wait.
    browser.Model().SetChildrenWanted(boiler->id, true);
    const auto drum = browser.At({"localhost", "boiler", "drum"});
    ASSERT_TRUE(drum);
    EXPECT_EQ(drum->kind, NodeKind::Folder);
    const auto level = browser.At({"localhost", "boiler", "drum", "level"});
    ASSERT_TRUE(level);
    EXPECT_EQ(level->typeName, "QV Network Real Time Point");
    // Folders from the dotted path are joined again with dots after the process in the url.
    EXPECT_EQ(level->url, "\\\\localhost\\boiler\\drum.level");
    EXPECT_EQ(level->dataType, 3);
    EXPECT_EQ(level->numericKind, 7);
    EXPECT_EQ(level->access, 3u);
    EXPECT_EQ(browser.At({"localhost", "boiler", "drum", "name"})->access, 1u);
    const auto levels = browser.At({"localhost", "boiler", "levels"});
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->typeName, "QV Network Real Time Point Range");
    // A range's url ends in " - " and the vector's length, here 3.
    EXPECT_EQ(levels->url, "\\\\localhost\\boiler\\levels - 3");
    // A vector whose length is not known is a range without a count.
    EXPECT_EQ(browser.At({"localhost", "boiler", "history"})->url, "\\\\localhost\\boiler\\history");
    EXPECT_EQ(browser.At({"localhost", "boiler", "a.b"})->url, "\\\\localhost\\boiler\\'a.b'");
    // Folders come first.
    EXPECT_EQ(browser.Model().Children(boiler->id).front().displayName, "drum");

    // Republished: a variable goes, one comes, the others keep their ids.
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue),
                    CatalogueOf({{"drum.name", 4101}, {"drum.flow", 3}, {"levels", 0x3007, 0, 1, true, 4u}}));
    ASSERT_TRUE(browser.WaitFor({"localhost", "boiler", "drum", "flow"}));
    EXPECT_FALSE(browser.At({"localhost", "boiler", "drum", "level"}));
    EXPECT_FALSE(browser.At({"localhost", "boiler", "history"}));
    // Nodes that survive a republished catalogue keep their ids, and levels changes only its url.
    EXPECT_EQ(browser.At({"localhost", "boiler", "drum"})->id, drum->id);
    EXPECT_EQ(browser.At({"localhost", "boiler", "levels"})->id, levels->id);
    EXPECT_EQ(browser.At({"localhost", "boiler", "levels"})->url, "\\\\localhost\\boiler\\levels - 4");

    // A bad catalogue marks the process and keeps what it had; the next good one wins.
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), "{not json");
    ASSERT_TRUE(browser.WaitFor({"localhost", "boiler"}, [](const NodeInfo& n) { return n.faulty; }));
    EXPECT_NE(browser.At({"localhost", "boiler"})->statusText.find("catalogue refused"), std::string::npos);
    // The variables from the last good catalogue stay listed while the process is marked faulty.
    EXPECT_TRUE(browser.At({"localhost", "boiler", "drum", "flow"}));
    // A path of 100,000 segments is left out, not made into as many folders.
    std::string deep = "a";
    for (int i = 1; i < 100'000; ++i)
        deep += ".a";
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), CatalogueOf({{"x", 3}, {deep, 3}}));
    // This catalogue is readable, so faulty clears and drum goes because it is not listed any
    // more.
    ASSERT_TRUE(browser.WaitFor({"localhost", "boiler"}, [](const NodeInfo& n) { return !n.faulty; }));
    ASSERT_TRUE(browser.WaitGone({"localhost", "boiler", "drum"}));
    EXPECT_TRUE(browser.At({"localhost", "boiler", "x"}));
    // Only x is listed: the deep path made no a folder.
    EXPECT_FALSE(browser.At({"localhost", "boiler", "a"}));

    // Its Last Will, then gone for good.
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::State), proto::LastWillPayload());
    ASSERT_TRUE(browser.WaitFor({"localhost", "boiler"},
                                [](const NodeInfo& n) { return n.processStatus == ProcessStatus::Failed; }));
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), "");
    EXPECT_TRUE(browser.WaitGone({"localhost", "boiler"}));
    // Its state goes last, for a process the tree no longer lists.
    process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::State), "");
    // A new process appearing after the empty state shows that the model kept reading, and boiler
    // does not come back.
    process.Publish(proto::ProcessTopic("next", proto::TopicKind::Catalogue), CatalogueOf({{"x", 3}}));
    EXPECT_TRUE(browser.WaitFor({"localhost", "next"}));
    EXPECT_FALSE(browser.At({"localhost", "boiler"}));
}

TEST_F(BrowseModelTest, CollapsingDropsNodesAndReconnectingForgetsWhatTheServerLost)
{
    test::RawClient process(broker.Port());
    // Published before the browser exists, so the model sees only what the broker has kept for it.
    process.Publish(proto::ProcessTopic("p", proto::TopicKind::Catalogue), CatalogueOf({{"a.b", 3}}));

    Browser browser;
    browser.Expand({"localhost"});
    const NodeId p = browser.Expand({"localhost", "p"});
    ASSERT_TRUE(browser.WaitFor({"localhost", "p", "a", "b"}));
    // Collapsing p removes its descendants at once, leaving three nodes: root, localhost and p.
    browser.Model().SetChildrenWanted(p, false);
    EXPECT_FALSE(browser.At({"localhost", "p", "a"}));
    EXPECT_EQ(browser.Model().NodeCount(), 3u);

    // The broker forgets every retained message; after reconnecting the
    // model lists what the server holds now.
    broker.Restart();
    EXPECT_TRUE(browser.WaitGone({"localhost", "p"}));
    EXPECT_TRUE(browser.WaitFor({"localhost"}, [](const NodeInfo& n) { return n.hostStatus == HostStatus::Reachable; }));

    // Collapsing the host disconnects it and leaves only the root and localhost nodes.
    browser.Model().SetChildrenWanted(browser.At({"localhost"})->id, false);
    EXPECT_EQ(browser.At({"localhost"})->hostStatus, HostStatus::NotConnected);
    EXPECT_EQ(browser.Model().NodeCount(), 2u);
}

TEST_F(BrowseModelTest, ChangeNoticesAreCoalescedUntilAcknowledged)
{
    test::RawClient process(broker.Port());
    Browser browser;
    // Acknowledging first gives a baseline in which every later change can raise a notice.
    browser.Model().AcknowledgeChanges();
    const int before = browser.Notices();
    browser.Expand({"localhost"});
    for (int i = 0; i < 5; ++i)
        process.Publish(proto::ProcessTopic("p" + std::to_string(i), proto::TopicKind::Catalogue), CatalogueOf({}));
    std::this_thread::sleep_for(300ms);
    // The expansion and five new processes raise a single notice, since none was acknowledged in
    // the meantime.
    EXPECT_EQ(browser.Notices(), before + 1);
    // AcknowledgeChanges returns a revision, which must grow after the late change.
    const std::uint64_t revision = browser.Model().AcknowledgeChanges();
    process.Publish(proto::ProcessTopic("late", proto::TopicKind::Catalogue), CatalogueOf({}));
    ASSERT_TRUE(browser.WaitFor({"localhost", "late"}));
    // The notice follows the change, outside the model's lock.
    EXPECT_TRUE(browser.WaitUntil([&] { return browser.Notices() > before + 1; }));
    EXPECT_GT(browser.Model().AcknowledgeChanges(), revision);
}

TEST_F(BrowseModelTest, SimulatorProcessesRunThenFail)
{
    Browser browser;
    browser.Expand({"localhost"});
    // Starts the simulator against the test broker's port; destroying the pointer later ends it.
    auto sim = std::make_unique<test::Simulator>(std::vector<std::string>{"--port", std::to_string(broker.Port())});
    for (const char* name : {"boiler", "tanks", "packaging"})
        ASSERT_TRUE(browser.WaitFor({"localhost", name}, [](const NodeInfo& n) {
            return n.processStatus == ProcessStatus::Running;
        })) << name;
    browser.Expand({"localhost", "tanks"});
    // The publisher reports the length of the vector it published.
    const auto levels = browser.WaitFor({"localhost", "tanks", "levels"},
                                        [](const NodeInfo& n) { return n.url.find(" - ") != std::string::npos; });
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->kind, NodeKind::Range);
    // rfind at position 0 tests for a prefix: the url must begin with the range form, whatever the
    // length.
    EXPECT_EQ(levels->url.rfind("\\\\localhost\\tanks\\levels - ", 0), 0u) << levels->url;
    EXPECT_TRUE(browser.At({"localhost", "tanks", "product", "name"}));

    sim.reset(); // killed: the broker publishes each Last Will
    EXPECT_TRUE(browser.WaitFor({"localhost", "boiler"},
                                [](const NodeInfo& n) { return n.processStatus == ProcessStatus::Failed; }));
}

/// Answers names from a table after an optional delay, never asking DNS.
class TableResolver : public realtime::HostResolver {
public:
    explicit TableResolver(std::chrono::milliseconds delay) : delay_(delay) {}
    // Sleeps for the delay on every call, then maps only plant-a, to the loopback address.
    std::optional<std::string> Resolve(const std::string& host) const override
    {
        std::this_thread::sleep_for(delay_);
        if (host == "plant-a")
            return "127.0.0.1";
        return std::nullopt;
    }

private:
    std::chrono::milliseconds delay_;
};

/// Installs a resolver for one test and puts the system's back.
class ScopedResolver {
public:
    // SetHostResolver hands back the resolver it replaces, and the destructor puts that one back
    // even when an assertion ends the test early.
    explicit ScopedResolver(std::chrono::milliseconds delay)
        : previous_(realtime::SetHostResolver(std::make_shared<TableResolver>(delay)))
    {
    }
    ~ScopedResolver() { realtime::SetHostResolver(previous_); }

private:
    std::shared_ptr<const realtime::HostResolver> previous_;
};

/// Destroys `browser` and says how long that took.
Clock::duration TimeToDestroy(std::unique_ptr<Browser>& browser)
{
    // The browser is released through the unique_ptr, so only the model's shutdown is timed.
    const auto start = Clock::now();
    browser.reset();
    return Clock::now() - start;
}

TEST_F(BrowseModelTest, HostsThatCannotBeReachedAreMarkedAndDoNotHoldUpTheEnd)
{
    {
        // No data server on the port: refused at once.
        test::SetDataPort(test::FreeLoopbackPort());
        auto browser = std::make_unique<Browser>();
        browser->Expand({"localhost"});
        const auto host = browser->WaitFor({"localhost"}, [](const NodeInfo& n) {
            return n.hostStatus == HostStatus::Unreachable;
        });
        ASSERT_TRUE(host);
        EXPECT_NE(host->statusText.find("cannot be reached"), std::string::npos) << host->statusText;
        // Shutdown must take under a second even after a refused connection.
        EXPECT_LT(TimeToDestroy(browser), 1s);
    }
    test::SetDataPort(broker.Port());
    {
        // A name the resolver does not know; a registered name it resolves.
        ScopedResolver resolver(0ms);
        auto browser = std::make_unique<Browser>();
        browser->Model().SetHostToBrowse("nowhere");
        // Once a host to browse is set, it is the only child of the root.
        ASSERT_EQ(browser->Model().Children(browser->Model().Root()).size(), 1u);
        browser->Expand({"nowhere"});
        EXPECT_TRUE(browser->WaitFor({"nowhere"}, [](const NodeInfo& n) {
            return n.hostStatus == HostStatus::Unresolved;
        }));
        browser->Model().SetHostToBrowse("plant-a");
        // Setting another host replaces the one shown before.
        EXPECT_FALSE(browser->At({"nowhere"}));
        browser->Expand({"plant-a"});
        EXPECT_TRUE(browser->WaitFor({"plant-a"}, [](const NodeInfo& n) {
            return n.hostStatus == HostStatus::Reachable;
        }));
        EXPECT_LT(TimeToDestroy(browser), 1s);
    }
    {
        // A resolver that takes far longer than anyone would wait.
        ScopedResolver resolver(3s);
        auto browser = std::make_unique<Browser>();
        browser->Model().SetHostToBrowse("plant-a");
        browser->Expand({"plant-a"});
        // After 200 ms the 3 s resolution is still running, so the host shows Connecting.
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(browser->At({"plant-a"})->hostStatus, HostStatus::Connecting);
        // Destruction must not wait for the pending 3 s resolution.
        EXPECT_LT(TimeToDestroy(browser), 1s);
    }
}

TEST(BrowseModelLogin, ARefusedLoginIsMarked)
{
    test::TemporaryHome home;
    test::TestBrokerOptions options;
    // The broker accepts only the listed account, and the model's connection is refused, which
    // marks the host LoginRefused.
    options.users = {{"operator", "secret"}};
    test::TestBroker broker(options);
    test::SetDataPort(broker.Port());
    Browser browser;
    browser.Expand({"localhost"});
    EXPECT_TRUE(browser.WaitFor({"localhost"}, [](const NodeInfo& n) {
        return n.hostStatus == HostStatus::LoginRefused;
    }));
}

TEST(BrowseModelStore, RegisteredComputersAreTheNeighbourhoodAndRefreshRereadsThem)
{
    test::TemporaryHome home;
    // Creates a registry key under the local machine hive whose last part is the computer's name.
    auto registerComputer = [](const char16_t* name) {
        fen::WString path(u"SOFTWARE\\Quorvane\\Wayfarer\\4.0\\Machines\\");
        path += name;
        fen::osdep::RegKey(fen::osdep::kLocalMachine, path, false, true, u"");
    };
    registerComputer(u"plant-b");
    Browser browser;
    std::vector<std::string> names;
    for (const NodeInfo& host : browser.Model().Children(browser.Model().Root()))
        names.push_back(host.displayName);
    // Registered computers come before localhost in the neighbourhood.
    EXPECT_EQ(names, (std::vector<std::string>{"plant-b", "localhost"}));
    const NodeId localhost = browser.At({"localhost"})->id;

    registerComputer(u"plant-a");
    // Refresh rereads the registered computers; the one added later is listed after plant-b, and
    // localhost keeps its node id.
    browser.Model().Refresh();
    names.clear();
    for (const NodeInfo& host : browser.Model().Children(browser.Model().Root()))
        names.push_back(host.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"plant-b", "plant-a", "localhost"}));
    EXPECT_EQ(browser.At({"localhost"})->id, localhost);
}

} // namespace
} // namespace qv::network::browse
