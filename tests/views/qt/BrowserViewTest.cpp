// The browser pane over a fake control that records what the pane asks of
// it: the set-up order, the menus' states, the batches it sends to the
// document's views, and the commands' calls.

#include "views/qt/BrowserView.h"
#include "client/OrvekClient.h"
#include "document/MonitorDoc.h"
#include "network/registration/MachineRegistry.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

using namespace qv;
using controls::NodeHandle;
using controls::NodeInformation;

namespace {

// A node's type name is compared with these. The lower-case kPoint node in addingSendsOneBatch is
// skipped, while a host typed "network HOST" still counts as a host.
const QString kPoint = QStringLiteral("QV Network Real Time Point");
const QString kRange = QStringLiteral("QV Network Real Time Point Range");
const QString kHost = QStringLiteral("Network Host");

class FakeControl final : public QWidget, public controls::BrowserControlApi {
public:
    QWidget* Widget() override { return this; }
    void SetEvents(controls::BrowserControlEvents e) override { events = std::move(e); }

    // Int settings are logged as "id=value" and string settings as "id=text", so each call in the
    // expected lists shows what was set.
    void SetShowNeighbourhood(int v) override { Log("1", v); }
    void SetProcessFilter(const QString& v) override { calls << QStringLiteral("3=") + v; }
    // The host is kept so that HostToBrowse reads it back; tests also set `host` directly to point
    // the view at one host.
    void SetHostToBrowse(const QString& v) override
    {
        host = v;
        calls << QStringLiteral("4=") + v;
    }
    QString HostToBrowse() const override { return host; }
    void SetExpandOnDoubleClick(int v) override { Log("10", v); }
    void SetMultiSelection(int v) override { Log("11", v); }
    void SetSession(network::session::IOrvekSession* s) override
    {
        session = s;
        calls << QStringLiteral("12");
    }
    void SetShowHeader(int v) override { Log("22", v); }
    void SetAlternatingRowColors(int v) override { Log("23", v); }
    void SetRegisteredName(const QString& v) override { calls << QStringLiteral("24=") + v; }
    void SetDragEnabled(int v) override { Log("27", v); }
    void Refresh() override { calls << QStringLiteral("7"); }
    std::optional<NodeInformation> Information(NodeHandle h) const override
    {
        const auto found = nodes.find(h);
        return found == nodes.end() ? std::nullopt : std::optional(found->second);
    }
    int SelectedCount() const override { return static_cast<int>(selected.size()); }
    // Zero ends the selection walk: FirstSelected gives it when nothing is selected, and
    // NextSelected gives it after the last handle or for a handle that is not selected.
    NodeHandle FirstSelected() const override { return selected.empty() ? 0 : selected.front(); }
    NodeHandle NextSelected(NodeHandle h) const override
    {
        for (std::size_t i = 0; i + 1 < selected.size(); ++i)
            if (selected[i] == h)
                return selected[i + 1];
        return 0;
    }

    /// Adds node `h` and returns it.
    NodeHandle Node(NodeHandle h, QString type, QString name, QString url = {}, int access = 3, int dataType = 5)
    {
        NodeInformation info;
        info.typeName = std::move(type);
        info.displayName = std::move(name);
        info.url = std::move(url);
        info.access = access;
        info.dataType = dataType;
        nodes[h] = info;
        return h;
    }

    QStringList calls;
    QString host;
    network::session::IOrvekSession* session = nullptr;
    std::map<NodeHandle, NodeInformation> nodes;
    std::vector<NodeHandle> selected;
    controls::BrowserControlEvents events;

private:
    void Log(const char* id, int v) { calls << QStringLiteral("%1=%2").arg(QLatin1String(id)).arg(v); }
};

/// A view of the document that keeps every batch it is told about.
class BatchSpy final : public document::DocumentView {
public:
    void OnUpdate(document::DocumentView* sender, const document::UpdateHint& hint) override
    {
        // Only item-batch hints are kept; each batch is copied, because the sender's batch does
        // not outlive the call.
        if (const auto* batch = std::get_if<document::ItemBatch*>(&hint)) {
            senders.push_back(sender);
            batches.push_back(**batch);
        }
    }
    std::vector<document::DocumentView*> senders;
    std::vector<document::ItemBatch> batches;
};

/// The node menu's entries: label and whether it is enabled.
QStringList Entries(QMenu& menu)
{
    QStringList entries;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (gray)"));
    return entries;
}

} // namespace

class BrowserViewTest : public QObject {
    Q_OBJECT

private slots:
    // One temporary home serves all the tests, including the registration tests.
    void initTestCase() { home_ = std::make_unique<test::TemporaryHome>(); }
    void cleanupTestCase() { home_.reset(); }
    // Each test gets a fresh document, control and view. The spy joins the document afterward to
    // catch what the view sends.
    void init()
    {
        document_ = std::make_unique<document::CMonitorDoc>(false);
        auto control = std::make_unique<FakeControl>();
        control_ = control.get();
        view_ = std::make_unique<views::CBrowserView>(*document_, nullptr, std::move(control));
        document_->AddView(&spy_);
    }
    // The spy leaves the document and the view is destroyed before the document it refers to.
    void cleanup()
    {
        document_->RemoveView(&spy_);
        spy_.senders.clear();
        spy_.batches.clear();
        view_.reset();
        document_.reset();
    }

    void creationSetsUpTheControlInOrder()
    {
        const QStringList expected{"11=1", "10=0", "23=0", "27=1", "22=0", "1=1", "12"};
        QCOMPARE(control_->calls, expected);
        QVERIFY(control_->session != nullptr);
        QCOMPARE(control_->session, document_->GetClient()->GetSession());
        QCOMPARE(control_->parentWidget(), view_.get());
        view_->show();
        view_->resize(300, 200);
        // QTRY_COMPARE waits for the layout to stretch the control over the whole view.
        QTRY_COMPARE(control_->geometry(), QRect(0, 0, 300, 200));
    }

    void menuStatesFollowTheSelection()
    {
        control_->Node(1, kPoint, "a", "\\\\h\\p\\a");
        control_->Node(2, kPoint, "b", "\\\\h\\p\\b");
        control_->selected = {1, 2};
        auto menu = view_->BuildNodeMenu(2);
        // The menu opened with two nodes selected grays Properties, since it needs exactly one
        // node.
        QCOMPARE(Entries(*menu), (QStringList{"&Add", "&Properties... (gray)", "&Refresh"}));
        QCOMPARE(view_->UpdateItemsMenu().addEnabled, true);
        QCOMPARE(view_->UpdateItemsMenu().propertiesEnabled, false);

        control_->selected = {1};
        QCOMPARE(Entries(*view_->BuildNodeMenu(1)), (QStringList{"&Add", "&Properties...", "&Refresh"}));

        // With one node selected, the menu reads only the node it was opened on.
        control_->Node(3, kHost, "plc7");
        // Node 3 is a host and not a variable, so Add is grayed and Unregister is offered,
        // although node 1 is still the selection.
        QCOMPARE(Entries(*view_->BuildNodeMenu(3)),
                 (QStringList{"&Add (gray)", "&Properties...", "&Refresh", "Unregister Computer"}));

        control_->selected.clear();
        QCOMPARE(Entries(*view_->BuildNodeMenu(0)), (QStringList{"&Add (gray)", "&Properties... (gray)", "&Refresh"}));
        QCOMPARE(view_->UpdateItemsMenu().addEnabled, false);
    }

    void registeringIsOfferedWhereItApplies()
    {
        control_->Node(1, "Network Neighborhood", "network neighborhood");
        control_->Node(2, kHost, "LocalHost");
        control_->Node(3, "network HOST", "plc7");
        control_->selected = {1};
        QVERIFY(Entries(*view_->BuildNodeMenu(1)).contains("Register Computer..."));

        control_->selected = {2};
        // "LocalHost" is not offered for unregistering, while "network HOST" is, even inside a
        // mixed selection.
        QVERIFY(!view_->ScanSelection(2).unregistrable);
        control_->selected = {3};
        QVERIFY(view_->ScanSelection(3).unregistrable);
        control_->selected = {2, 3};
        QVERIFY(view_->ScanSelection(3).unregistrable);

        // Pointed at one host, no host can be unregistered.
        control_->host = "plc7";
        QVERIFY(!view_->ScanSelection(3).unregistrable);
        QVERIFY(!Entries(*view_->BuildNodeMenu(3)).contains("Unregister Computer"));
    }

    void addingSendsOneBatch()
    {
        control_->Node(1, kPoint, "a", "\\\\h\\p\\a", 1, 5);
        // The trailing " - 12" count is cut, giving `\\h\p\v`.
        control_->Node(2, kRange, "v", "\\\\h\\p\\v - 12", 3, 8);
        control_->Node(3, kRange, "w", "\\\\h\\p - x\\w - 4");
        control_->Node(4, kHost, "plc7");
        control_->Node(5, kPoint.toLower(), "lower", "\\\\h\\p\\lower");
        control_->selected = {1, 2, 3, 4, 5};
        view_->AddSelected();
        // Five nodes give one batch of three records, because the host and the lower-case type are
        // left out.
        QCOMPARE(spy_.batches.size(), std::size_t{1});
        QCOMPARE(spy_.senders.front(), static_cast<document::DocumentView*>(view_.get()));
        const document::ItemBatch& batch = spy_.batches.front();
        QCOMPARE(batch.size(), std::size_t{3});
        QCOMPARE(batch[0].url, std::string("\\\\h\\p\\a"));
        QCOMPARE(batch[0].access, std::uint16_t{1});
        QCOMPARE(batch[0].dataType, std::uint16_t{5});
        QCOMPARE(batch[1].url, std::string("\\\\h\\p\\v"));
        QCOMPARE(batch[1].dataType, std::uint16_t{8});
        // A " - " inside a name stays; only the count is cut.
        QCOMPARE(batch[2].url, std::string("\\\\h\\p - x\\w"));
    }

    void addingWithoutVariablesSendsAnEmptyBatch()
    {
        control_->Node(4, kHost, "plc7");
        control_->selected = {4};
        view_->AddSelected();
        // A host node still sends a batch on double click, but an empty one.
        control_->events.nodeActivated(4);
        QCOMPARE(spy_.batches.size(), std::size_t{2});
        QVERIFY(spy_.batches[0].empty() && spy_.batches[1].empty());

        control_->selected.clear();
        // With nothing selected, Add sends no batch at all, so the count stays at two.
        view_->AddSelected();
        QCOMPARE(spy_.batches.size(), std::size_t{2});

        // A double click adds the node it names, selected or not.
        control_->Node(1, kPoint, "a", "\\\\h\\p\\a");
        control_->events.nodeActivated(1);
        QCOMPARE(spy_.batches.back().size(), std::size_t{1});
    }

    void commandsDriveTheControl()
    {
        control_->calls.clear();
        view_->BrowseDefault();
        // Browsing the default clears the host and the process filter, then refreshes.
        QCOMPARE(control_->calls, (QStringList{"4=", "3=", "7"}));

        control_->calls.clear();
        int answer = 2;
        // A dialog answer of 2 changes nothing; an answer of 1 sets a registered name and
        // refreshes.
        view_->SetRegisterDialog([&](QWidget*) { return answer; });
        view_->RunCommand(views::BrowserCommand::RegisterComputer);
        QVERIFY(control_->calls.isEmpty());
        answer = 1;
        view_->RunCommand(views::BrowserCommand::RegisterComputer);
        QCOMPARE(control_->calls, (QStringList{"24=foo", "7"}));

        control_->calls.clear();
        view_->RunCommand(views::BrowserCommand::MenuRefresh);
        view_->RefreshTree();
        QCOMPARE(control_->calls, (QStringList{"7", "7"}));
    }

    void unregisteringRemovesTheSelectedHosts()
    {
        using network::registration::RegisteredComputers;
        // Both hosts are registered in the temporary home first, so the outcome can be read back
        // from the registry.
        QVERIFY(network::registration::RegisterComputer(u"plc7").status ==
                network::registration::RegisterOutcome::Status::Registered);
        QVERIFY(network::registration::RegisterComputer(u"plc8").status ==
                network::registration::RegisterOutcome::Status::Registered);
        control_->Node(1, kHost, "PLC7");
        control_->Node(2, kPoint, "a", "\\\\plc8\\p\\a");
        control_->selected = {1, 2};
        control_->calls.clear();
        view_->RunCommand(views::BrowserCommand::UnregisterComputer);
        // "PLC7" matches the registered "plc7" regardless of case. The point on plc8 is not a
        // host, so plc8 stays registered.
        QCOMPARE(RegisteredComputers(), std::vector<std::u16string>{u"plc8"});
        QCOMPARE(control_->calls, (QStringList{"24=a", "7"}));

        control_->selected.clear();
        control_->calls.clear();
        view_->UnregisterComputer();
        QVERIFY(control_->calls.isEmpty());
        // Unregisters plc8 so that no registration outlives this test.
        QVERIFY(network::registration::UnregisterComputer(u"plc8"));
    }

    void propertiesShowTheOneSelectedNode()
    {
        control_->Node(1, kPoint, "a", "\\\\h\\p\\a", 2, 5);
        control_->Node(2, kPoint, "b", "\\\\h\\p\\b");
        control_->selected = {1, 2};
        bool shown = false;
        // The timer runs only after ShowProperties returns, so with two nodes selected it finds no
        // modal dialog.
        QTimer::singleShot(0, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = true;
                modal->close();
            }
        });
        view_->ShowProperties();
        QTest::qWait(20);
        QVERIFY(!shown);

        control_->selected = {1};
        QString caption;
        // With one node selected the dialog is modal, so the timer fires inside its event loop,
        // reads the caption and closes it.
        QTimer::singleShot(0, this, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                caption = modal->windowTitle();
                modal->reject();
            }
        });
        view_->RunCommand(views::BrowserCommand::MenuProperties);
        QCOMPARE(caption, QStringLiteral("Orvek Properties"));
    }

private:
    std::unique_ptr<test::TemporaryHome> home_;
    std::unique_ptr<document::CMonitorDoc> document_;
    std::unique_ptr<views::CBrowserView> view_;
    FakeControl* control_ = nullptr;
    BatchSpy spy_;
};

QTEST_MAIN(BrowserViewTest)
#include "BrowserViewTest.moc"
