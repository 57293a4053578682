// The document with views that record what it asks of them, its client on a
// real broker of the test's own.

#include "network/RealTimeTestSupport.h"

#include "document/DropDecoding.h"
#include "client/OrvekClient.h"
#include "document/MonitorDoc.h"
#include "document/OptionsFile.h"
#include "fen/SyntaxError.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <fstream>
#include <thread>
#include <set>

namespace qv::test {
namespace {

using namespace document;

class FakeDataView final : public DocumentView, public DataView {
public:
    // Inserts set the modified flag through this reference, so the document must outlive the view.
    // The fixture declares document_ before the views, so it is built first and destroyed last.
    explicit FakeDataView(CMonitorDoc& document) : document_(document) {}
    DataView* AsDataView() override { return this; }
    fbfen::orvekclient::ChangeQueuePtr Changes() override { return queue; }
    bool HoldsHandle(std::int32_t handle) override { return handles.contains(handle); }
    std::optional<std::string> ItemUrl(std::int32_t) override { return std::nullopt; }
    // Empties rows and returns true only on the first call in this view's life. std::exchange
    // stores true and hands back the old value, which is false just once. The damaged-file test
    // checks that log stays empty, which proves a failed open never got this far.
    bool RemoveAll() override
    {
        log.push_back("RemoveAll");
        rows.clear();
        return !std::exchange(cleared_, true);
    }
    // Works on the caller's batch in place, so afterwards the caller holds only the records that
    // were new. The duplicate check runs against the rows as they stood before the loop, so two
    // equal URLs in one batch both get in. Each record goes to the front, which reverses the
    // order: a batch a, b ends up as rows b, a.
    void FilterAndInsert(ItemBatch& batch) override
    {
        // Drops what is listed already, as the watch list does.
        std::erase_if(batch, [&](const ItemDataPacket& r) {
            return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.url == r.url; });
        });
        for (const ItemDataPacket& record : batch) {
            rows.insert(rows.begin(), record);
            // The flag is set once per inserted record, so a batch that filtering empties leaves
            // the flag alone.
            document_.SetModifiedFlag(true);
        }
    }
    // Counts the call, then replaces the flag with whether any rows exist. A drop whose records
    // are all listed already still marks a non-empty list modified, and the last drop test relies
    // on this.
    void AddItems(ItemBatch& batch) override
    {
        ++addCalls;
        FilterAndInsert(batch);
        document_.SetModifiedFlag(!rows.empty());
    }
    ItemBatch RowsToSave() override { return rows; }
    std::optional<WindowPlacement> Placement() override { return placement; }
    void ApplyPlacement(const WindowPlacement& p) override { placement = p; }
    DisplayOptions Options() override { return options; }
    void SetOptions(const DisplayOptions& o) override { options = o; }

    // Each fake owns a separate queue, so the dispatch tests can count the changes that reach each
    // view.
    fbfen::orvekclient::ChangeQueuePtr queue = boost::make_shared<fbfen::orvekclient::ChangeQueue>(nullptr);
    std::set<std::int32_t> handles;
    ItemBatch rows;
    std::optional<WindowPlacement> placement;
    DisplayOptions options;
    std::vector<std::string> log;
    // Counts AddItems calls only. A direct FilterAndInsert call leaves it unchanged.
    int addCalls = 0;

private:
    CMonitorDoc& document_;
    bool cleared_ = false;
};

// Records what the document asks of the alarm view: how many times it forgot everything, the size
// of the last load (overwritten each time, not summed), and the URLs added, in order.
class FakeAlarmView final : public DocumentView, public AlarmView {
public:
    AlarmView* AsAlarmView() override { return this; }
    void ForgetAll() override { ++forgotten; }
    void LoadItems(const ItemBatch& batch) override { loaded = batch.size(); }
    void AddItems(const ItemBatch& batch) override
    {
        for (const auto& record : batch)
            added.push_back(record.url);
    }
    int forgotten = 0;
    std::size_t loaded = 0;
    std::vector<std::string> added;
};

// Broker options with a single account. The login test uses this pair, and any other password is
// refused.
TestBrokerOptions WithOperator()
{
    TestBrokerOptions options;
    options.users = {{"operator", "secret"}};
    return options;
}

// Members are built in declaration order: the temporary home first, then the broker, then the
// document, then the views that refer to it. SetDataPort runs in the constructor body, after all
// of them exist, so it counts for connections made during the test.
class MonitorDocTest : public ::testing::Test {
protected:
    MonitorDocTest() { SetDataPort(broker_.Port()); }

    TemporaryHome home_;
    TestBroker broker_{WithOperator()};
    CMonitorDoc document_{false};
    FakeDataView dataView_{document_};
    FakeAlarmView alarmView_;
};

// Trace: the counter starts at 1, two subscriptions get 1 and 2, and the refused URL uses 3. Then
// the counter jumps to the last handle and the next one wraps around.
TEST_F(MonitorDocTest, IssuesHandlesInTurnWrapsAfterTheLastAndChargesRefusedItems)
{
    document_.AddView(&dataView_);
    // The counter is set through a static member, so each test that checks numbers sets it first
    // and does not depend on earlier tests.
    CMonitorDoc::SetNextHandleForTesting(1);
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\a")), 1);
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\a")), 2);
    // A URL without a host is refused by the client but still uses a handle.
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"p.a")), 3);
    // A syntax error issues none.
    EXPECT_THROW(document_.SubscribeItem(fen::WString(u"\\\\h\\'open")), fen::exception::SyntaxError);
    // The last handle is issued and stays subscribed; the next request wraps around to the low
    // numbers.
    CMonitorDoc::SetNextHandleForTesting(CMonitorDoc::kLastHandle);
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\b")), CMonitorDoc::kLastHandle);
    // After the wrap, handles still held are passed over: 1 and 2 by
    // subscriptions, 3 by a row whose subscription was refused.
    dataView_.handles = {3};
    // 1 and 2 are still subscribed and 3 is in the view's handles, so 4 is the first free number.
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\c")), 4);
    document_.GetClient()->Unsubscribe(1);
    // 1 is free again after the unsubscribe. From kLastHandle - 1 the counter reaches kLastHandle,
    // which is still held from earlier, and wraps to 1.
    CMonitorDoc::SetNextHandleForTesting(CMonitorDoc::kLastHandle - 1);
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\d")), CMonitorDoc::kLastHandle - 1);
    EXPECT_EQ(document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\e")), 1);
    document_.RemoveView(&dataView_);
}

// The alarm view sits between the two data views; only the data views' queues are checked.
TEST_F(MonitorDocTest, EveryDataViewGetsItsOwnCopyOfEachChange)
{
    FakeDataView second(document_);
    document_.AddView(&dataView_);
    document_.AddView(&alarmView_);
    document_.AddView(&second);
    fbfen::orvekclient::DataChangePacket packet;
    packet.handle = 7;
    packet.value = value::VarData("level");
    document_.DispatchDataChange(packet);
    for (FakeDataView* view : {&dataView_, &second}) {
        ASSERT_EQ(view->queue->Size(), 1u);
        // ApplyNext takes the front change off the queue, so after the second dispatch the queue
        // holds exactly one change again.
        view->queue->ApplyNext([](const auto& p) { EXPECT_EQ(p.handle, 7); });
    }
    // A view that went gets nothing more.
    document_.RemoveView(&second);
    document_.DispatchDataChange(packet);
    EXPECT_EQ(dataView_.queue->Size(), 1u);
    EXPECT_EQ(second.queue->Size(), 0u);
}

// The main thread keeps adding and removing views while a second thread dispatches, which checks
// that dispatching and the view list share state correctly.
TEST_F(MonitorDocTest, DataViewsComeAndGoWhileChangesArrive)
{
    // A library thread dispatches all along; the view that stays receives
    // every change in order, and a view that goes is never touched after.
    document_.AddView(&dataView_);
    std::atomic<bool> done{false};
    // Handles run from 0 to 19999, so the queue that stays can be checked for order and for loss.
    std::thread library([&] {
        fbfen::orvekclient::DataChangePacket packet;
        for (packet.handle = 0; packet.handle < 20000; ++packet.handle)
            document_.DispatchDataChange(packet);
        done = true;
    });
    // Each passing view is freed when its loop turn ends. Any use of it after RemoveView would
    // reach freed memory.
    while (!done) {
        auto passing = std::make_unique<FakeDataView>(document_);
        document_.AddView(passing.get());
        document_.RemoveView(passing.get());
    }
    library.join();
    // Drains the queue and expects handles 0, 1, 2, … in turn. The count must reach exactly 20000,
    // so no change was lost or repeated.
    std::int32_t expected = 0;
    while (dataView_.queue->ApplyNext([&](const auto& p) { EXPECT_EQ(p.handle, expected); }))
        ++expected;
    EXPECT_EQ(expected, 20000);
}

TEST_F(MonitorDocTest, ReportsTheSessionsUserOnceLoggedIn)
{
    EXPECT_EQ(document_.GetUserName(), "(nobody)");
    document_.SubscribeItem(fen::WString(u"\\\\localhost\\p\\a"));
    EXPECT_EQ(document_.GetUserName(), "(nobody)") << "read from the anonymous session once an item is subscribed";
    document_.Login(fen::WString(u"operator"), fen::WString(u"secret"), fen::WString(u"plant"));
    EXPECT_EQ(document_.GetUserName(), "operator");
    // A wrong password with an empty third argument returns the name to "(nobody)".
    document_.Login(fen::WString(u"operator"), fen::WString(u"wrong"), fen::WString());
    EXPECT_EQ(document_.GetUserName(), "(nobody)") << "a refused login leaves the session anonymous";
}

// The options file turns autoload on, so the first new document reads the autoload file back; the
// second behaves like File > New.
TEST_F(MonitorDocTest, FirstNewDocumentAutoLoadsAndLaterOnesDoNot)
{
    document_.AddView(&dataView_);
    document_.AddView(&alarmView_);
    DisplayOptions options;
    options.autoloadLastView = true;
    options.decimalDigits = 5;
    // Both files go into the temporary home before OnNewDocument reads them.
    WriteOptionsFile(OptionsFilePath(), options);
    const ItemBatch saved{{"\\\\h\\p\\a", 3, 1}, {"\\\\h\\p\\b", 2, 3}};
    document::SaveDocument(AutoLoadFilePath(), saved, WindowPlacement{});

    EXPECT_TRUE(document_.OnNewDocument());
    EXPECT_EQ(dataView_.options, options);
    EXPECT_EQ(dataView_.rows.size(), 2u);
    EXPECT_EQ(dataView_.rows[0].url, "\\\\h\\p\\b") << "rows read back in reverse order";
    EXPECT_EQ(alarmView_.loaded, 2u);
    EXPECT_EQ(document_.GetTitle(), "AutoLoad");
    // The rows came in through the view's insert path, which set the modified flag.
    EXPECT_TRUE(document_.IsModified());

    EXPECT_TRUE(document_.OnNewDocument());
    EXPECT_TRUE(dataView_.rows.empty()) << "File > New empties the list and loads nothing";
    EXPECT_FALSE(document_.IsModified());
    EXPECT_EQ(document_.GetTitle(), CMonitorDoc::kUntitled);
    // ForgetAll runs on each of the two OnNewDocument calls, hence 2.
    EXPECT_EQ(alarmView_.forgotten, 2);
}

TEST_F(MonitorDocTest, DamagedFileChangesNothingAndSavedFileOpensAgain)
{
    document_.AddView(&dataView_);
    dataView_.rows = {{"\\\\h\\p\\kept", 3, 1}};
    const std::string path = (home_.Home() / "list.vsd").string();
    // A two-byte file that the loader rejects. The check that follows shows the list is untouched
    // when loading throws.
    std::ofstream(path) << "\x02\x31";
    EXPECT_THROW(document_.OpenDocument(path), fen::exception::Exception);
    ASSERT_EQ(dataView_.rows.size(), 1u);
    EXPECT_TRUE(dataView_.log.empty());

    dataView_.placement = WindowPlacement{.normalBottom = 600, .normalRight = 800};
    document_.SaveDocument(path);
    EXPECT_EQ(document_.GetTitle(), "list");
    dataView_.rows.clear();
    // After a good read the test expects OpenDocument's result to be empty; the rows and the
    // placement are read back through the view.
    EXPECT_TRUE(document_.OpenDocument(path).empty());
    ASSERT_EQ(dataView_.rows.size(), 1u);
    EXPECT_EQ(dataView_.rows[0].url, "\\\\h\\p\\kept");
    EXPECT_EQ(dataView_.placement->normalRight, 800);
}

TEST_F(MonitorDocTest, DroppedItemsGoToTheDataViewThenTheAlarmViewFiltered)
{
    document_.AddView(&dataView_);
    document_.AddView(&alarmView_);
    dataView_.rows = {{"\\\\h\\p\\a", 3, 1}};
    // The three records differ in their numeric fields. The counts below show how many of them
    // pass: one new row in the list, and only b for the alarm view.
    const DropRecord records[] = {{1, 3, 5, u"\\\\h\\p\\a"}, {1, 3, 4, u"\\\\h\\p\\x"}, {3, 2, 5, u"\\\\h\\p\\b"}};
    document_.OnDropItems(EncodeDropBlock(records));
    EXPECT_EQ(dataView_.rows.size(), 2u);
    EXPECT_EQ(alarmView_.added, (std::vector<std::string>{"\\\\h\\p\\b"}));
    // A block that did not come from EncodeDropBlock adds nothing and does not throw.
    document_.OnDropItems("\x05\x00");
    EXPECT_EQ(dataView_.rows.size(), 2u);

    // Items all listed already still go through the add operation, whose
    // modified rule marks a list that has rows.
    document_.SetModifiedFlag(false);
    document_.OnDropItems(EncodeDropBlock(records));
    EXPECT_EQ(dataView_.addCalls, 2);
    EXPECT_TRUE(document_.IsModified());
}

TEST_F(MonitorDocTest, DropTargetGetsOneHandlerAndGoesWhenWithdrawn)
{
    document_.AddView(&dataView_);
    const int window = 0;
    // A null window still creates a target, whose window is null.
    document_.RegisterDropHandler(nullptr);
    EXPECT_EQ(document_.GetDropTarget()->Window(), nullptr);
    // Registering the same window twice leaves one handler, so the single drop below reaches
    // AddItems once.
    document_.RegisterDropHandler(&window);
    document_.RegisterDropHandler(&window);
    EXPECT_EQ(document_.GetDropTarget()->Window(), &window);
    const DropRecord records[] = {{1, 3, 5, u"\\\\h\\p\\a"}};
    document_.GetDropTarget()->Drop(EncodeDropBlock(records));
    EXPECT_EQ(dataView_.addCalls, 1);
    EXPECT_EQ(dataView_.rows.size(), 1u);

    // Once the target is withdrawn, later registrations create nothing.
    document_.WithdrawDropTarget();
    EXPECT_EQ(document_.GetDropTarget(), nullptr);
    document_.RegisterDropHandler(&window); // nothing left to register
    EXPECT_EQ(document_.GetDropTarget(), nullptr);
}

// A data view whose placement is empty gets the same default placement as having no data view. The
// autoload file written by AutoSave gets it too.
TEST_F(MonitorDocTest, FilesSavedWithoutAWindowCarryTheDefaultPlacement)
{
    const std::string path = (home_.Home() / "list.vsd").string();
    document_.SaveDocument(path); // no data view at all
    EXPECT_EQ(LoadDocument(path).placement, DefaultWindowPlacement());

    document_.AddView(&dataView_);
    dataView_.rows = {{"\\\\h\\p\\a", 3, 1}};
    // Autoload is turned on before AutoSave; the test then reads the autoload file back.
    dataView_.options.autoloadLastView = true;
    document_.SaveDocument(path);
    EXPECT_EQ(LoadDocument(path).placement, DefaultWindowPlacement());
    document_.AutoSave();
    EXPECT_EQ(LoadDocument(AutoLoadFilePath()).placement, DefaultWindowPlacement());
}

} // namespace
} // namespace qv::test
