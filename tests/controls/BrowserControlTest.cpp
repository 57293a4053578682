// The browser control over a real broker with processes made of raw
// messages: expanding lists hosts, processes, folders and variables; node
// information, the selection walk and the drag read what is shown; host
// conditions show; rows come and go under the item model tester.

#include "controls/BrowserControl.h"
#include "controls/DragBlock.h"

#include "document/DropDecoding.h"
#include "network/RealTimeTestSupport.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/ProcessState.h"
#include "network/protocol/Topics.h"
#include "support/TemporaryHome.h"
#include "support/TestBroker.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace qv;
namespace proto = network::protocol;
using controls::BrowseItemModel;
using controls::BrowserControl;
using controls::NodeHandle;

namespace {

// Publishes the process's variable list as raw bytes on its catalogue topic, the way a real
// process would.
void PublishCatalogue(test::RawClient& client, const std::string& process,
                      std::vector<proto::CatalogueVariable> variables)
{
    proto::Catalogue catalogue;
    catalogue.variables = std::move(variables);
    client.Publish(proto::ProcessTopic(process, proto::TopicKind::Catalogue), proto::EncodeCatalogue(catalogue));
}

void PublishRunning(test::RawClient& client, const std::string& process)
{
    // A running state marks the process as running, which its tool tip shows once the host is
    // expanded.
    proto::ProcessState state;
    state.state = proto::RunState::Running;
    client.Publish(proto::ProcessTopic(process, proto::TopicKind::State), proto::EncodeProcessState(state));
}

/// The row at `path` of display names below the neighbourhood; invalid when not shown.
QModelIndex At(QAbstractItemModel& model, const QStringList& path)
{
    // Row 0 under the root is "Network Neighborhood", so paths start at its children.
    QModelIndex index = model.index(0, 0);
    for (const QString& name : path) {
        QModelIndex found;
        // The first row whose display name matches is taken at each level. A name missing at any
        // level gives an invalid index.
        for (int row = 0; row < model.rowCount(index) && !found.isValid(); ++row)
            if (model.index(row, 0, index).data().toString() == name)
                found = model.index(row, 0, index);
        if (!found.isValid())
            return {};
        index = found;
    }
    return index;
}

/// Waits, running events, until the row at `path` is shown.
QModelIndex WaitFor(QAbstractItemModel& model, const QStringList& path)
{
    // Gives up after 5 s. On success the row is looked up again, because rows may have moved while
    // events ran.
    if (!QTest::qWaitFor([&] { return At(model, path).isValid(); }, 5000))
        return {};
    return At(model, path);
}

NodeHandle HandleAt(QAbstractItemModel& model, const QStringList& path)
{
    return BrowseItemModel::HandleOf(At(model, path));
}

/// A private configuration directory, a broker as the local data server, a
/// process "boiler" with two folders' worth of variables, and a shown control.
struct Plant {
    test::TemporaryHome home;
    test::TestBroker broker;
    // Members are built in declaration order. The raw client connects to the broker's port, so it
    // must follow the broker, and the home directory comes first of all.
    test::RawClient process{broker.Port()};
    std::unique_ptr<BrowserControl> control;

    Plant()
    {
        // The data port is set before the control exists, so the control reaches this broker as
        // the local data server.
        test::SetDataPort(broker.Port());
        PublishRunning(process, "boiler");
        // Dotted names become folders: "drum.level" and "drum.name" sit in folder "drum". Going by
        // the checks below, "levels" has data type 0x3007, access 1 and shows as a range of 3.
        PublishCatalogue(process, "boiler",
                         {{"drum.level", 3, 7, 3}, {"drum.name", 0x1005}, {"levels", 0x3007, 0, 1, true, 3u}});
        control = std::make_unique<BrowserControl>();
        control->resize(400, 600);
        control->show();
    }
    QAbstractItemModel& Model() { return *control->ItemModel(); }
    /// Expands the row at `path` once it is shown.
    void Expand(const QStringList& path) { control->Tree()->expand(WaitFor(Model(), path)); }
};

} // namespace

class BrowserControlTest : public QObject {
    Q_OBJECT

private slots:
    void expandingListsProcessesFoldersAndVariables()
    {
        Plant plant;
        QAbstractItemModel& model = plant.Model();
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Network Neighborhood"));
        QVERIFY(At(model, {"localhost"}).isValid());
        // Children of a host are listed only on expansion, and until then no connection is made.
        QCOMPARE(model.rowCount(At(model, {"localhost"})), 0); // nothing connects before expanding

        plant.Expand({"localhost"});
        QVERIFY(WaitFor(model, {"localhost", "boiler"}).isValid());
        QVERIFY(QTest::qWaitFor([&] {
            return At(model, {"localhost", "boiler"}).data(Qt::ToolTipRole).toString().contains("running");
        }));
        // "boiler" is listed under localhost, but its catalogue is shown only once it is expanded.
        QVERIFY(!At(model, {"localhost", "boiler", "drum"}).isValid()); // listed, not expanded

        plant.Expand({"localhost", "boiler"});
        QVERIFY(WaitFor(model, {"localhost", "boiler", "drum", "level"}).isValid());
        QVERIFY(At(model, {"localhost", "boiler", "drum", "name"}).isValid());
        QCOMPARE(At(model, {"localhost", "boiler"}).model()->index(0, 0, At(model, {"localhost", "boiler"})).data(),
                 QVariant("drum")); // folders first

        // Node information: the eight results of a point and of a range.
        const auto point = plant.control->Information(HandleAt(model, {"localhost", "boiler", "drum", "level"}));
        QVERIFY(point);
        QCOMPARE(point->typeName, QStringLiteral("QV Network Real Time Point"));
        QCOMPARE(point->displayName, QStringLiteral("level"));
        QVERIFY(point->unused1.isEmpty() && point->unused2.isEmpty() && point->unused3.isEmpty());
        QCOMPARE(point->url, QStringLiteral("\\\\localhost\\boiler\\drum.level"));
        QCOMPARE(point->access, 3);
        QCOMPARE(point->dataType, 3);
        const auto range = plant.control->Information(HandleAt(model, {"localhost", "boiler", "levels"}));
        QVERIFY(range);
        QCOMPARE(range->typeName, QStringLiteral("QV Network Real Time Point Range"));
        // A range's URL carries its count after " - ".
        QCOMPARE(range->url, QStringLiteral("\\\\localhost\\boiler\\levels - 3"));
        QCOMPARE(range->access, 1);
        QCOMPARE(range->dataType, 0x3007);
        const auto host = plant.control->Information(HandleAt(model, {"localhost"}));
        QVERIFY(host);
        QCOMPARE(host->typeName, QStringLiteral("Network Host"));
        // Handle 0 and an unknown handle both give no information.
        QVERIFY(!plant.control->Information(0));
        QVERIFY(!plant.control->Information(999999));

        // Collapsing drops the variables and lets the host go; expanding again brings them back.
        const NodeHandle level = HandleAt(model, {"localhost", "boiler", "drum", "level"});
        plant.control->Tree()->collapse(At(model, {"localhost", "boiler"}));
        QTRY_COMPARE(model.rowCount(At(model, {"localhost", "boiler"})), 0);
        // Collapsing a process drops its variable nodes, so their old handles no longer resolve.
        QVERIFY(!plant.control->Information(level));
        plant.Expand({"localhost", "boiler"});
        QVERIFY(WaitFor(model, {"localhost", "boiler", "drum", "level"}).isValid());
        plant.control->Tree()->collapse(At(model, {"localhost"}));
        QTRY_COMPARE(model.rowCount(At(model, {"localhost"})), 0);
        // Collapsing the host lets its connection go, and the tool tip then says "not connected".
        QVERIFY(QTest::qWaitFor([&] {
            return At(model, {"localhost"}).data(Qt::ToolTipRole).toString().contains("not connected");
        }));

        // The host to browse replaces the neighbourhood; empty brings it back.
        plant.control->SetHostToBrowse("plant-x"); // listed, never expanded: no lookup
        QCOMPARE(plant.control->HostToBrowse(), QStringLiteral("plant-x"));
        // The chosen host becomes the only child of the root row.
        QCOMPARE(model.rowCount(model.index(0, 0)), 1);
        QVERIFY(At(model, {"plant-x"}).isValid());
        plant.control->SetHostToBrowse({});
        // Clearing the host and refreshing brings the neighbourhood hosts back.
        plant.control->Refresh();
        QVERIFY(At(model, {"localhost"}).isValid());
        QVERIFY(!At(model, {"plant-x"}).isValid());
    }

    void selectionWalkDragAndEvents()
    {
        Plant plant;
        QAbstractItemModel& model = plant.Model();
        plant.Expand({"localhost"});
        plant.Expand({"localhost", "boiler"});
        plant.Expand({"localhost", "boiler", "drum"});
        const QStringList drum{"localhost", "boiler", "drum"};
        const QStringList level{"localhost", "boiler", "drum", "level"};
        const QStringList levels{"localhost", "boiler", "levels"};
        QVERIFY(WaitFor(model, level).isValid() && At(model, levels).isValid());

        // Selected bottom up; walked top down.
        QItemSelectionModel* selection = plant.control->Tree()->selectionModel();
        QCOMPARE(plant.control->SelectedCount(), 0);
        QCOMPARE(plant.control->FirstSelected(), 0u);
        // Rows are selected bottom up, so the walk below proves it follows tree order, not
        // selection order.
        for (const QStringList& path : {levels, level, drum})
            selection->select(At(model, path), QItemSelectionModel::Select);
        QCOMPARE(plant.control->SelectedCount(), 3);
        const NodeHandle first = plant.control->FirstSelected();
        QCOMPARE(first, HandleAt(model, drum));
        const NodeHandle second = plant.control->NextSelected(first);
        QCOMPARE(second, HandleAt(model, level));
        const NodeHandle third = plant.control->NextSelected(second);
        QCOMPARE(third, HandleAt(model, levels));
        // The walk ends with 0 after the last selected node.
        QCOMPARE(plant.control->NextSelected(third), 0u);
        // NextSelected gives 0 for a node that is not itself selected.
        QCOMPARE(plant.control->NextSelected(HandleAt(model, {"localhost"})), 0u); // not selected

        // The drag carries the point and the range (without its count), not the folder.
        const QModelIndexList indexes = selection->selectedRows();
        std::unique_ptr<QMimeData> mime(model.mimeData(indexes));
        QVERIFY(mime);
        // The drop block is read back with the document decoder, so what it checks is the real
        // drag format.
        const QByteArray bytes = mime->data(document::kDropMimeType);
        const document::ItemBatch batch = document::DecodeDropBlock(std::string_view(bytes.data(), bytes.size()));
        // The "drum" folder is selected but carries nothing, leaving the point and the range.
        QCOMPARE(batch.size(), std::size_t(2));
        QCOMPARE(batch[0].url, std::string("\\\\localhost\\boiler\\drum.level"));
        QCOMPARE(batch[0].access, std::uint16_t(3));
        QCOMPARE(batch[0].dataType, std::uint16_t(3));
        QCOMPARE(batch[1].url, std::string("\\\\localhost\\boiler\\levels"));
        QCOMPARE(batch[1].dataType, std::uint16_t(0x3007));
        // A selection holding only a folder and a host has nothing to drag, so no mime data is
        // made.
        QVERIFY(!model.mimeData({At(model, drum), At(model, {"localhost"})}));
        QVERIFY(model.flags(At(model, level)) & Qt::ItemIsDragEnabled);
        QVERIFY(!(model.flags(At(model, drum)) & Qt::ItemIsDragEnabled));
        // The flag takes an integer, and 0 turns dragging off for every node, points included.
        plant.control->SetDragEnabled(0);
        QVERIFY(!(model.flags(At(model, level)) & Qt::ItemIsDragEnabled));

        // The selection follows the rows when a row ahead of it goes.
        PublishCatalogue(plant.process, "boiler", {{"drum.level", 3, 7, 3}, {"levels", 0x3007, 0, 1, true, 3u}});
        QVERIFY(QTest::qWaitFor([&] { return !At(model, {"localhost", "boiler", "drum", "name"}).isValid(); }));
        QCOMPARE(plant.control->SelectedCount(), 3);
        QCOMPARE(plant.control->NextSelected(plant.control->FirstSelected()), HandleAt(model, level));

        // Events: Enter and double click activate; the menu selects the node under the cursor.
        QTreeView* tree = plant.control->Tree();
        QSignalSpy activated(plant.control.get(), &BrowserControl::nodeActivated);
        QSignalSpy menu(plant.control.get(), &BrowserControl::nodeMenuRequested);
        QSignalSpy current(plant.control.get(), &BrowserControl::currentNodeChanged);
        // Changing the current row emits currentNodeChanged once, carrying the node's handle.
        tree->setCurrentIndex(At(model, level));
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.last().at(0).value<NodeHandle>(), HandleAt(model, level));
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.last().at(0).value<NodeHandle>(), HandleAt(model, level));
        const QPoint centre = tree->visualRect(At(model, levels)).center();
        // A single click first, so the double click lands on an already current row.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated.last().at(0).value<NodeHandle>(), HandleAt(model, levels));
        selection->clearSelection();
        // The signal is emitted directly at the folder's centre, without a mouse event.
        emit tree->customContextMenuRequested(tree->visualRect(At(model, drum)).center());
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.last().at(0).value<NodeHandle>(), HandleAt(model, drum));
        // The menu request replaces the selection with the node under the cursor.
        QCOMPARE(plant.control->SelectedCount(), 1);
        QCOMPARE(plant.control->FirstSelected(), HandleAt(model, drum));
    }

    void processesComeAndGoUnderTheModelTester()
    {
        Plant plant;
        QAbstractItemModel& model = plant.Model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        plant.Expand({"localhost"});
        PublishCatalogue(plant.process, "tanks", {{"a.b", 3}, {"a.c", 2}});
        plant.Expand({"localhost", "tanks"});
        QVERIFY(WaitFor(model, {"localhost", "tanks", "a", "c"}).isValid());
        plant.control->Tree()->selectionModel()->select(At(model, {"localhost", "tanks"}), QItemSelectionModel::Select);
        // A persistent index follows "tanks" while rows above it are removed and added.
        const QPersistentModelIndex tanks(At(model, {"localhost", "tanks"}));

        // "boiler", ahead of "tanks", stops for good; "alpha" comes; tanks' variables change.
        plant.process.Publish(proto::ProcessTopic("boiler", proto::TopicKind::Catalogue), "");
        PublishCatalogue(plant.process, "alpha", {{"x", 3}});
        // The new catalogue drops "a.b" and adds "b", all while "tanks" stays expanded.
        PublishCatalogue(plant.process, "tanks", {{"a.c", 2}, {"b", 3}});
        QVERIFY(QTest::qWaitFor([&] {
            return !At(model, {"localhost", "boiler"}).isValid() && At(model, {"localhost", "alpha"}).isValid()
                && At(model, {"localhost", "tanks", "b"}).isValid() && !At(model, {"localhost", "tanks", "a", "b"}).isValid();
        }, 5000));
        QVERIFY(tanks.isValid());
        QCOMPARE(tanks.data().toString(), QStringLiteral("tanks"));
        // The selection and the expanded state both survive the rows changing around "tanks".
        QCOMPARE(plant.control->SelectedCount(), 1);
        QCOMPARE(plant.control->FirstSelected(), HandleAt(model, {"localhost", "tanks"}));
        QVERIFY(plant.control->Tree()->isExpanded(At(model, {"localhost", "tanks"})));

        // The process filter hides what does not match.
        plant.control->SetProcessFilter("T*");
        QVERIFY(!At(model, {"localhost", "alpha"}).isValid());
        QVERIFY(At(model, {"localhost", "tanks", "b"}).isValid());
        plant.control->SetProcessFilter({});
        QVERIFY(At(model, {"localhost", "alpha"}).isValid());

        // An expanded process that the filter hides lets go of its variables.
        network::browse::BrowseModel& browse = plant.control->ItemModel()->Model();
        // The node count is taken while "tanks" is expanded, so a fall below it shows that its
        // variables were released.
        const std::size_t expanded = browse.NodeCount();
        plant.control->SetProcessFilter("alpha");
        QVERIFY(!At(model, {"localhost", "tanks"}).isValid());
        QVERIFY(QTest::qWaitFor([&] { return browse.NodeCount() < expanded; }, 5000));
    }

    void rangesAreAddedWithoutTheirCount_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("added");
        const int range = static_cast<int>(network::browse::NodeKind::Range);
        const int point = static_cast<int>(network::browse::NodeKind::Point);
        // Only a trailing " - " followed by digits is cut, and only from ranges. A dash earlier in
        // the URL is kept, as is a tail that is not a number.
        QTest::newRow("range with count") << range << R"(\\h\p\v - 12)" << R"(\\h\p\v)";
        QTest::newRow("range without count") << range << R"(\\h\p\v)" << R"(\\h\p\v)";
        QTest::newRow("dash in the process name") << range << R"(\\h\a - b\v - 3)" << R"(\\h\a - b\v)";
        QTest::newRow("dash in the name, no count") << range << R"(\\h\p\v - x)" << R"(\\h\p\v - x)";
        QTest::newRow("a point is never cut") << point << R"(\\h\p\v - 3)" << R"(\\h\p\v - 3)";
    }
    void rangesAreAddedWithoutTheirCount()
    {
        QFETCH(int, kind);
        QFETCH(QString, url);
        QFETCH(QString, added);
        network::browse::NodeInfo node;
        node.kind = static_cast<network::browse::NodeKind>(kind);
        node.url = url.toStdString();
        node.dataType = 0x3007;
        // AddedUrl and the drag block must agree: the decoded drop carries the same URL as
        // AddedUrl.
        QCOMPARE(QString::fromStdString(std::string(controls::AddedUrl(node))), added);
        const std::string block = controls::DragBlockOf(std::span(&node, 1));
        const document::ItemBatch batch = document::DecodeDropBlock(block);
        QCOMPARE(batch.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(batch[0].url), added);
    }

    void hostsThatCannotBeReachedShowWhy()
    {
        test::TemporaryHome home;
        // Nothing listens on a free loopback port, so expanding localhost fails to connect.
        test::SetDataPort(test::FreeLoopbackPort());
        BrowserControl control;
        control.show();
        QAbstractItemModel& model = *control.ItemModel();
        const QIcon plain = At(model, {"localhost"}).data(Qt::DecorationRole).value<QIcon>();
        control.Tree()->expand(At(model, {"localhost"}));
        QVERIFY(QTest::qWaitFor([&] {
            return At(model, {"localhost"}).data(Qt::ToolTipRole).toString().contains("cannot be reached");
        }, 5000));
        const QIcon marked = At(model, {"localhost"}).data(Qt::DecorationRole).value<QIcon>();
        // The icon changes when the host cannot be reached. Comparing cache keys tells the two
        // icons apart.
        QVERIFY(plain.cacheKey() != marked.cacheKey());
        // A host that cannot be reached lists no processes.
        QCOMPARE(model.rowCount(At(model, {"localhost"})), 0);
    }
};

QTEST_MAIN(BrowserControlTest)
#include "BrowserControlTest.moc"
