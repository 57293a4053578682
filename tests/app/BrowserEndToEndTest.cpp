// The browser pane in the monitor window against orvek-sim's demo plant on a
// broker of the test's own: localhost is expanded in the real control, one
// variable is added by a double click and one by dropping what the control
// drags onto the watch list, and both rows come alive.

#include "DemoPlant.h"
#include "app/MainFrame.h"
#include "controls/BrowserControl.h"
#include "document/DropDecoding.h"
#include "document/MonitorDoc.h"
#include "views/qt/BrowserView.h"
#include "views/qt/DataView.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace qv;
using controls::BrowseItemModel;

namespace {

constexpr char kHostName[] = "e2e-host";
constexpr int kLiveTimeoutMs = 20'000;

/// The first row named `name` below `parent` that `accept` takes, once it is
/// shown.
QModelIndex WaitForChild(const QModelIndex& parent, const QString& name,
                         const std::function<bool(const QModelIndex&)>& accept = {})
{
    const QAbstractItemModel& model = *parent.model();
    const auto find = [&]() -> QModelIndex {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex child = model.index(row, 0, parent);
            if (child.data().toString() == name && (!accept || accept(child)))
                return child;
        }
        return {};
    };
    return QTest::qWaitFor([&] { return find().isValid(); }, kLiveTimeoutMs) ? find() : QModelIndex();
}

/// The row of `url` on the watch list, -1 when none.
int RowOf(views::CDataView& view, const std::string& url)
{
    for (int row = 0; row < view.List().RowCount(); ++row)
        if (view.List().CellText(row, views::Column::FullName) == url)
            return row;
    return -1;
}

bool RowLive(views::CDataView& view, const std::string& url)
{
    const int row = RowOf(view, url);
    return row >= 0 && !view.List().CellText(row, views::Column::Time).empty() &&
           view.List().CellText(row, views::Column::Quality) == "good";
}

} // namespace

class BrowserEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { plant_ = std::make_unique<test::DemoPlant>(kHostName); }
    void cleanupTestCase() { plant_.reset(); }

    void doubleClickAndDropAddLiveRows()
    {
        document::CMonitorDoc document(false);
        app::CMainFrame frame(document, nullptr);
        frame.NewDocument();
        frame.resize(1600, 900);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* control = dynamic_cast<controls::BrowserControl*>(&frame.BrowserPane().Control());
        QVERIFY(control != nullptr);
        QTreeView* tree = control->Tree();
        views::CDataView& list = frame.DataView();

        QModelIndex drum = control->ItemModel()->index(0, 0);
        for (const char* name : {"localhost", "boiler", "drum"}) {
            drum = WaitForChild(drum, QLatin1String(name));
            QVERIFY(drum.isValid());
            tree->expand(drum);
        }
        // "level" and "pressure" are folders too: the point is the one wanted.
        const auto isPoint = [&](const QModelIndex& index) {
            const auto info = control->Information(BrowseItemModel::HandleOf(index));
            return info && info->typeName == QLatin1String("QV Network Real Time Point");
        };

        // A double click adds the point under the cursor.
        const QModelIndex temperature = WaitForChild(drum, "temperature", isPoint);
        QVERIFY(temperature.isValid());
        tree->scrollTo(temperature);
        // The double click follows a press on the same row, as a user's does.
        const QPoint at = tree->visualRect(temperature).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        const std::string temperatureUrl = std::string("\\\\") + kHostName + "\\boiler\\drum.temperature";
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(list, temperatureUrl) >= 0, 5000);

        // What the control drags, dropped on the watch list, adds the other.
        const QModelIndex pressure = WaitForChild(drum, "pressure", isPoint);
        QVERIFY(pressure.isValid());
        tree->selectionModel()->select(pressure, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        std::unique_ptr<QMimeData> data(control->ItemModel()->mimeData({pressure}));
        QVERIFY(data && data->hasFormat(QString::fromLatin1(document::kDropMimeType)));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        const std::string pressureUrl = std::string("\\\\") + kHostName + "\\boiler\\drum.pressure";
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(list, pressureUrl) >= 0, 5000);
        QCOMPARE(list.List().RowCount(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(RowLive(list, temperatureUrl) && RowLive(list, pressureUrl), kLiveTimeoutMs);

        // With the browser active and the one point selected, the Items menu
        // offers Add and Properties; Add sends it again, which adds nothing.
        tree->setFocus();
        frame.SetActivePane(app::ActivePane::Browser);
        QVERIFY(frame.Action(32771)->isEnabled() && frame.Action(32776)->isEnabled());
        frame.Action(32771)->trigger();
        QCOMPARE(list.List().RowCount(), 2);
        tree->selectionModel()->clearSelection();
        frame.SetActivePane(app::ActivePane::Browser);
        QVERIFY(!frame.Action(32771)->isEnabled() && !frame.Action(32776)->isEnabled());
    }

private:
    std::unique_ptr<test::DemoPlant> plant_;
};

QTEST_MAIN(BrowserEndToEndTest)
#include "BrowserEndToEndTest.moc"
