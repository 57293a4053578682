// The monitor window against orvek-sim's demo plant on a broker of the
// test's own: the shipped demo list shows live values in every row, and a
// list saved from the window reads back with the same items and placement,
// in the same frame and in a fresh one, and comes alive again; the alarm
// pane shows the alarms of the listed processes, acknowledges them, and lets
// a process go with its last row.

#include "DemoPlant.h"
#include "app/MainFrame.h"
#include "controls/AlarmControl.h"
#include "controls/AlarmTableModel.h"
#include "document/DocumentFile.h"
#include "document/MonitorDoc.h"
#include "views/qt/AlarmView.h"
#include "views/qt/DataView.h"
#include "views/watchlist/CellText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace qv;

namespace {

/// The machine's name for the test: "\\localhost" items become items of
/// this host, which the real-time library reaches on loopback like any
/// local name.
constexpr char kHostName[] = "e2e-host";
constexpr int kLiveTimeoutMs = 20'000;
constexpr int kDemoItems = 16;

/// Each record as "url access type", in order.
QStringList RecordTexts(const document::ItemBatch& records)
{
    QStringList texts;
    for (const auto& record : records)
        texts << QStringLiteral("%1 %2 %3")
                     .arg(QString::fromStdString(record.url))
                     .arg(record.access)
                     .arg(record.dataType);
    return texts;
}

/// The rows of the window's list as a file would keep them, top row first.
QStringList RowTexts(app::CMainFrame& frame)
{
    document::ItemBatch records;
    for (const views::SavedRow& row : frame.DataView().List().SaveRows())
        records.emplace_back(row.url, row.dataType, row.access);
    return RecordTexts(records);
}

/// Every demo row shows a change from the plant in the model: a time, a good
/// quality and a value text. The tank levels are a vector, whose text is
/// empty by the value model's conversion, so only its time and quality count.
bool AllRowsLive(app::CMainFrame& frame)
{
    const QAbstractItemModel& model = *frame.DataView().model();
    if (model.rowCount() != kDemoItems)
        return false;
    const auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
    for (int row = 0; row < kDemoItems; ++row) {
        if (cell(row, views::Column::Time).isEmpty() || cell(row, views::Column::Quality) != QLatin1String("good"))
            return false;
        if (cell(row, views::Column::Value).isEmpty() && cell(row, views::Column::ShortName) != QLatin1String("levels"))
            return false;
    }
    return true;
}

/// Types `text` into the write page that the next modal dialog shows and
/// presses OK.
void AnswerWritePage(const QString& text)
{
    QTimer::singleShot(0, [text] {
        QWidget* sheet = QApplication::activeModalWidget();
        QVERIFY(sheet != nullptr);
        auto* box = sheet->findChild<QLineEdit*>(QStringLiteral("1013"));
        QVERIFY(box != nullptr);
        QTest::keyClicks(box, text);
        sheet->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
}

/// Selects the row of `url` and writes `text` to it through the write page.
void WriteFromTheList(views::CDataView& view, const std::string& url, const QString& text)
{
    const views::WatchList& list = view.List();
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.CellText(row, views::Column::FullName) == url) {
            view.selectRow(row);
            AnswerWritePage(text);
            view.WriteSelected();
            return;
        }
    QFAIL(("no row " + url).c_str());
}

/// The process keys the alarm control follows, sorted.
QStringList FollowedKeys(const controls::AlarmControl& control)
{
    QStringList keys;
    for (const auto& process : control.Followed())
        keys << QString::fromStdString(process.processKey);
    keys.sort();
    return keys;
}

/// The control's alarm `id` of `processKey`; null while it has none.
const network::alarms::AlarmRecord* AlarmOf(const controls::AlarmControl& control, const std::string& processKey,
                                            const std::string& id)
{
    const int row = control.Model()->RowOf(processKey, id);
    return row < 0 ? nullptr : control.Model()->Alarm(row);
}

} // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { plant_ = std::make_unique<test::DemoPlant>(kHostName); }
    void cleanupTestCase() { plant_.reset(); }

    void demoListGoesLiveAndRoundTripsThroughAFile();
    void alarmsOfListedProcessesShowAndAreAcknowledged();
    // Last: it stops the plant.
    void writesReachThePlantAndRefusalsAreReported();

private:
    /// A new document and its shown frame, as the application starts them.
    void StartWindow(std::unique_ptr<document::CMonitorDoc>& document, std::unique_ptr<app::CMainFrame>& frame,
                     const views::AlarmLogin& login = {})
    {
        document = std::make_unique<document::CMonitorDoc>(false);
        frame = std::make_unique<app::CMainFrame>(*document, nullptr, login);
        frame->SetErrorReporter([this](const QString& message) { errors_ << message; });
        frame->NewDocument();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    std::unique_ptr<test::DemoPlant> plant_;
    QStringList errors_;
};

void WindowEndToEndTest::demoListGoesLiveAndRoundTripsThroughAFile()
{
    // The list shows the file's last record on top, so a saved list holds
    // the demo's records in reverse, with "localhost" replaced by the name.
    document::ItemBatch expected = document::LoadDocument(DEMO_WATCH_LIST).items;
    QCOMPARE(static_cast<int>(expected.size()), kDemoItems);
    std::reverse(expected.begin(), expected.end());
    for (auto& record : expected) {
        QVERIFY(record.url.starts_with("\\\\localhost\\"));
        record.url.replace(2, 9, kHostName);
    }
    const QStringList savedRows = RecordTexts(expected);
    QVERIFY(savedRows.front().startsWith(QStringLiteral("\\\\e2e-host\\boiler\\drum.level ")));
    QStringList reopenedRows = savedRows;
    std::reverse(reopenedRows.begin(), reopenedRows.end());

    // A placement that neither the demo file nor a new window has.
    const QRect geometry(60, 80, 720, 480);
    document::WindowPlacement placement;
    placement.normalLeft = geometry.left();
    placement.normalTop = geometry.top();
    placement.normalRight = geometry.left() + geometry.width();
    placement.normalBottom = geometry.top() + geometry.height();
    const std::string path = (plant_->Home() / "plant-copy.vsd").string();

    std::unique_ptr<document::CMonitorDoc> document;
    std::unique_ptr<app::CMainFrame> frame;
    StartWindow(document, frame);
    QVERIFY(frame->OpenDocumentFile(DEMO_WATCH_LIST));
    QTRY_VERIFY_WITH_TIMEOUT(AllRowsLive(*frame), kLiveTimeoutMs);
    QCOMPARE(RowTexts(*frame), savedRows);

    frame->setGeometry(geometry);
    QVERIFY(frame->SaveDocumentTo(path));
    const document::DocumentContents saved = document::LoadDocument(path);
    QCOMPARE(RecordTexts(saved.items), savedRows);
    QVERIFY(saved.placement.has_value() && *saved.placement == placement);

    // Read back in the same frame: the rows start empty and fill again.
    frame->setGeometry(120, 90, 500, 400);
    QVERIFY(frame->OpenDocumentFile(path));
    QCOMPARE(frame->geometry(), geometry);
    QCOMPARE(frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
    QCOMPARE(RowTexts(*frame), reopenedRows);
    QVERIFY(!AllRowsLive(*frame));
    QTRY_VERIFY_WITH_TIMEOUT(AllRowsLive(*frame), kLiveTimeoutMs);
    frame.reset();
    document.reset();

    // And in a fresh window, as at a later start.
    StartWindow(document, frame);
    QVERIFY(frame->OpenDocumentFile(path));
    QCOMPARE(frame->geometry(), geometry);
    QCOMPARE(frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
    QCOMPARE(RowTexts(*frame), reopenedRows);
    QTRY_VERIFY_WITH_TIMEOUT(AllRowsLive(*frame), kLiveTimeoutMs);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
}

void WindowEndToEndTest::alarmsOfListedProcessesShowAndAreAcknowledged()
{
    std::unique_ptr<document::CMonitorDoc> document;
    std::unique_ptr<app::CMainFrame> frame;
    StartWindow(document, frame, {"operator", ""});
    auto& control = dynamic_cast<controls::AlarmControl&>(frame->AlarmPane().Control());
    const std::string boiler = "\\\\e2e-host\\boiler";
    QVERIFY(frame->OpenDocumentFile(DEMO_WATCH_LIST));
    QTRY_COMPARE(FollowedKeys(control), (QStringList{QString::fromStdString(boiler), "\\\\e2e-host\\packaging",
                                                     "\\\\e2e-host\\tanks"}));

    // A set point written outside its safe range raises an alarm at once.
    views::CDataView& view = frame->DataView();
    WriteFromTheList(view, boiler + "\\drum.level.setpoint", QStringLiteral("10"));
    const std::string id = "level-setpoint-limit";
    const auto alarm = [&] { return AlarmOf(control, boiler, id); };
    QTRY_VERIFY_WITH_TIMEOUT(alarm() && alarm()->raised && !alarm()->acknowledged, kLiveTimeoutMs);

    const auto* table = control.Table();
    const auto* filter = qobject_cast<const QSortFilterProxyModel*>(table->model());
    QVERIFY(filter != nullptr);
    table->selectionModel()->select(filter->mapFromSource(control.Model()->index(control.Model()->RowOf(boiler, id), 0)),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(control.AcknowledgeAction()->isEnabled());
    control.AcknowledgeAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(alarm() && alarm()->acknowledged && alarm()->user == "operator", kLiveTimeoutMs);
    WriteFromTheList(view, boiler + "\\drum.level.setpoint", QStringLiteral("50"));
    QTRY_VERIFY_WITH_TIMEOUT(alarm() && !alarm()->raised, kLiveTimeoutMs);

    // The process's last row taken off the list takes its alarms away.
    view.clearSelection();
    for (int row = 0; row < view.List().RowCount(); ++row)
        if (view.List().CellText(row, views::Column::FullName).starts_with(boiler + "\\"))
            view.selectionModel()->select(view.model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.RemoveSelected();
    QTRY_COMPARE(FollowedKeys(control), (QStringList{"\\\\e2e-host\\packaging", "\\\\e2e-host\\tanks"}));
    QTRY_VERIFY(alarm() == nullptr);
    QVERIFY(errors_.isEmpty());
}

void WindowEndToEndTest::writesReachThePlantAndRefusalsAreReported()
{
    std::unique_ptr<document::CMonitorDoc> document;
    std::unique_ptr<app::CMainFrame> frame;
    StartWindow(document, frame);
    views::CDataView& view = frame->DataView();
    const std::string setpoint = "\\\\e2e-host\\boiler\\drum.level.setpoint";
    // Listed as writable, though the plant publishes it read-only.
    const std::string level = "\\\\e2e-host\\boiler\\drum.level";
    document::ItemBatch records;
    records.emplace_back(setpoint, value::TypeCode::Numeric, 3);
    records.emplace_back(level, value::TypeCode::Numeric, 3);
    view.Core().FilterAndInsert(records);
    const auto valueOf = [&](const std::string& url) {
        for (int row = 0; row < view.List().RowCount(); ++row)
            if (view.List().CellText(row, views::Column::FullName) == url)
                return view.List().CellText(row, views::Column::Value);
        return std::string();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!valueOf(setpoint).empty() && !valueOf(level).empty(), kLiveTimeoutMs);

    QSignalSpy reports(&view, &views::CDataView::writeReported);
    QLabel* messagePane = frame->statusBar()->findChildren<QLabel*>().value(0);
    QVERIFY(messagePane != nullptr);

    WriteFromTheList(view, setpoint, QStringLiteral("57.5"));
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10'000);
    QCOMPARE(reports[0][0].toString(), QString::fromStdString("Wrote " + setpoint));
    QCOMPARE(messagePane->text(), reports[0][0].toString());
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(setpoint), std::string("57.5"), 10'000);

    WriteFromTheList(view, level, QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 10'000);
    QCOMPARE(reports[1][0].toString(), QString::fromStdString("Write to " + level + " failed: not writable"));

    // With the plant stopped, a write fails at once instead of looking done.
    plant_->StopPlant();
    QTRY_VERIFY_WITH_TIMEOUT(view.List().CellText(0, views::Column::Quality).find("process") != std::string::npos,
                             10'000);
    WriteFromTheList(view, setpoint, QStringLiteral("58"));
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 3, 10'000);
    QCOMPARE(reports[2][0].toString(),
             QString::fromStdString("Write to " + setpoint + " failed: process not running"));
    QCOMPARE(messagePane->text(), reports[2][0].toString());
    QVERIFY(errors_.isEmpty());
}

QTEST_MAIN(WindowEndToEndTest)
#include "WindowEndToEndTest.moc"
