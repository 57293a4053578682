// The alarm table's rows, texts and marks under the item model tester;
// sorting with status lines on top and the unacknowledged-only filter; the
// control gathering what to follow once per turn, and showing, sorting and
// acknowledging the alarms of a real process through a real broker.

#include "controls/AlarmControl.h"
#include "controls/AlarmFilterModel.h"
#include "controls/AlarmTableModel.h"

#include "network/publisher/Publisher.h"
#include "support/TestBroker.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QIcon>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <chrono>

using namespace qv;
using namespace std::chrono_literals;
using controls::AlarmControl;
using controls::AlarmFilterModel;
using controls::AlarmTableModel;
using network::alarms::AlarmBoard;
using network::alarms::AlarmRecord;
using network::alarms::SourceRecord;

namespace {

// Builds an alarm of process "\\plant\boiler" whose text is the id followed by " text", and whose
// time carries a fraction of 123/1000 s, so a shown time ends in ".123".
AlarmRecord MakeAlarm(const std::string& id, std::int64_t unixSeconds, bool raised, bool acknowledged,
                      std::uint16_t severity = 500)
{
    AlarmRecord alarm;
    alarm.processKey = "\\\\plant\\boiler";
    alarm.host = "plant";
    alarm.process = "boiler";
    alarm.id = id;
    alarm.raised = raised;
    alarm.acknowledged = acknowledged;
    alarm.text = id + " text";
    alarm.severity = severity;
    alarm.time = fen::AbsTimeFromUnixSeconds(unixSeconds, fen::FractionOfSecond(123, 1000));
    return alarm;
}

/// A stopped process, a raised unacknowledged alarm ("hot", newest), an
/// acknowledged cleared one ("cold", oldest) and one being acknowledged ("wet").
AlarmBoard::Contents Sample()
{
    // The alarms are listed as cold, hot, wet, and the table keeps that order below the status
    // lines, so the rows are 1, 2 and 3. Severities are 900, 500 (the default) and 100, which the
    // severity sort checks below.
    AlarmBoard::Contents contents;
    AlarmRecord cold = MakeAlarm("cold", 1700000000, false, true, 900);
    cold.user = "alice";
    AlarmRecord wet = MakeAlarm("wet", 1700000100, true, false, 100);
    wet.acknowledging = true;
    contents.alarms = {cold, MakeAlarm("hot", 1700000200, true, false), wet};
    // A reachable host with a stopped process gives one source record, which the table turns into
    // a status line rather than an alarm row.
    SourceRecord stopped;
    stopped.processKey = "\\\\plant\\pump";
    stopped.hostStatus = network::realtime::HostStatus::Reachable;
    stopped.processStatus = network::realtime::ProcessStatus::Stopped;
    stopped.problem = "the process has stopped";
    contents.sources = {stopped};
    return contents;
}

QString Text(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    // The row and column are looked up without a parent, which fits the table models here: they
    // are flat.
    return model.index(row, column).data(role).toString();
}

/// The Alarm column from top to bottom ("" for status lines).
QStringList AlarmOrder(const QAbstractItemModel& model)
{
    // The Alarm column holds the alarm id, so this yields the ids in shown order. Status lines
    // have no id and show up as empty strings.
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << Text(model, row, AlarmTableModel::AlarmColumn);
    return ids;
}

/// The proxy row showing alarm `id`; -1 when none does.
int RowShowing(const QAbstractItemModel& model, const QString& id)
{
    // The id's first position in the Alarm column is its row, because every alarm row sits at the
    // index of its own entry in the list.
    return static_cast<int>(AlarmOrder(model).indexOf(id));
}

void ClickHeader(QTableView& table, int column)
{
    QHeaderView* header = table.horizontalHeader();
    // Clicks 4 pixels into the section from its left edge, and 4 pixels down. That point lies
    // inside the column's header section however the view has scrolled.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 4, 4));
}

void SelectAlarm(QTableView& table, const QString& id)
{
    // Rows together with ClearAndSelect replaces any selection with the whole row of the alarm,
    // which is what the acknowledge action looks at.
    table.selectionModel()->select(table.model()->index(RowShowing(*table.model(), id), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The publisher below registers as "boiler" on a broker on this machine, so the control follows it
// under this localhost key.
constexpr const char* kBoiler = "\\\\localhost\\boiler";

} // namespace

class AlarmControlTest : public QObject {
    Q_OBJECT

private slots:
    void rowsShowAlarmsAndStatusLines()
    {
        AlarmTableModel model;
        // The tester checks the model's invariants after every change SetContents makes, including
        // resets and dataChanged ranges, and fails the test through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetContents(Sample());
        // 4 rows are the one status line plus the three alarms. 7 columns cover time, process,
        // state, alarm, severity, text and acknowledged by.
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(AlarmTableModel::AcknowledgedByColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Acknowledged by"));

        // The status line comes first, in italics, its problem in the Text column.
        QCOMPARE(Text(model, 0, AlarmTableModel::ProcessColumn), QStringLiteral("\\\\plant\\pump"));
        QCOMPARE(Text(model, 0, AlarmTableModel::StateColumn), QStringLiteral("stopped"));
        QCOMPARE(Text(model, 0, AlarmTableModel::TextColumn), QStringLiteral("the process has stopped"));
        QVERIFY(model.index(0, 0).data(Qt::FontRole).value<QFont>().italic());
        // A status line has no alarm behind it, so Alarm gives null for row 0.
        QVERIFY(model.Alarm(0) == nullptr);

        // A raised unacknowledged alarm: bold, coloured, and said in words.
        const int hot = model.RowOf("\\\\plant\\boiler", "hot");
        // The status line takes row 0, and "hot" is the second alarm in the list, so it lands on
        // row 2.
        QCOMPARE(hot, 2);
        // 1700000200 is 80200 seconds into its UTC day, which is 22:16:40. The 123/1000 fraction
        // adds ".123".
        QVERIFY(Text(model, hot, AlarmTableModel::TimeColumn).contains(QStringLiteral("22:16:40.123")));
        QCOMPARE(Text(model, hot, AlarmTableModel::ProcessColumn), QStringLiteral("\\\\plant\\boiler"));
        QCOMPARE(Text(model, hot, AlarmTableModel::StateColumn), QStringLiteral("raised, unacknowledged"));
        QCOMPARE(model.index(hot, AlarmTableModel::SeverityColumn).data().toInt(), 500);
        QCOMPARE(Text(model, hot, AlarmTableModel::TextColumn), QStringLiteral("hot text"));
        QCOMPARE(Text(model, hot, AlarmTableModel::AcknowledgedByColumn), QStringLiteral("not acknowledged"));
        QVERIFY(model.index(hot, AlarmTableModel::TextColumn).data(Qt::FontRole).value<QFont>().bold());
        // Only the background's type is checked, not its colour.
        QVERIFY(model.index(hot, 0).data(Qt::BackgroundRole).canConvert<QBrush>());
        QVERIFY(AlarmTableModel::Acknowledgeable(*model.Alarm(hot)));

        const int cold = model.RowOf("\\\\plant\\boiler", "cold");
        QCOMPARE(Text(model, cold, AlarmTableModel::StateColumn), QStringLiteral("cleared"));
        QCOMPARE(Text(model, cold, AlarmTableModel::AcknowledgedByColumn), QStringLiteral("alice"));
        // A cleared, acknowledged alarm gets neither a background nor a font, so the view's
        // defaults apply.
        QVERIFY(!model.index(cold, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(cold, 0).data(Qt::FontRole).isValid());
        const int wet = model.RowOf("\\\\plant\\boiler", "wet");
        QCOMPARE(Text(model, wet, AlarmTableModel::AcknowledgedByColumn), QStringLiteral("acknowledging..."));
        // An alarm whose acknowledgement is already under way cannot be acknowledged a second
        // time.
        QVERIFY(!AlarmTableModel::Acknowledgeable(*model.Alarm(wet)));
        // AnyAcknowledging is true as long as one alarm, here "wet", is being acknowledged.
        QVERIFY(model.AnyAcknowledging());

        // The same rows changing are updated in place; stale rows are greyed;
        // an unreadable message and a failed acknowledgement show as a tool tip and an icon.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        AlarmBoard::Contents next = Sample();
        // Only flags on rows that already exist change, so the same row set must be updated in
        // place.
        next.alarms[0].stale = true;
        next.alarms[1].problem = "the message cannot be read";
        model.SetContents(next);
        QCOMPARE(resets.count(), 0);
        // Two rows changed, "cold" and "hot", yet a single dataChanged covers both.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(Text(model, cold, AlarmTableModel::StateColumn), QStringLiteral("cleared (stale)"));
        QVERIFY(model.index(cold, 0).data(Qt::ForegroundRole).canConvert<QBrush>());
        QCOMPARE(Text(model, hot, AlarmTableModel::TextColumn, Qt::ToolTipRole), QStringLiteral("the message cannot be read"));
        QVERIFY(!model.index(hot, AlarmTableModel::TextColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.index(wet, AlarmTableModel::TextColumn).data(Qt::DecorationRole).isValid());
        model.SetContents(next);
        QCOMPARE(changes.count(), 1); // nothing changed, nothing announced

        // The failure is kept by process key and id, outside the contents, and shows as the State
        // column's tool tip.
        model.SetAcknowledgeFailure("\\\\plant\\boiler", "wet", "not connected");
        QCOMPARE(Text(model, wet, AlarmTableModel::StateColumn, Qt::ToolTipRole), QStringLiteral("not connected"));
        next.alarms[2].acknowledging = false;
        next.alarms[2].acknowledged = true;
        model.SetContents(next);
        // The next SetContents reports "wet" as acknowledged, and that clears the stored failure.
        QVERIFY(!model.index(wet, 0).data(Qt::ToolTipRole).isValid()); // forgotten once acknowledged

        // Rows that come or go reset the table.
        next.alarms.erase(next.alarms.begin());
        // Removing "cold" changes the row set, and that takes a reset rather than row-by-row
        // signals.
        model.SetContents(next);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.RowOf("\\\\plant\\boiler", "cold"), -1);
        // Empty contents leave no status lines and no alarms.
        model.SetContents({});
        QCOMPARE(model.rowCount(), 0);
    }

    void sortingKeepsStatusLinesOnTopAndFilterHidesAcknowledged()
    {
        AlarmTableModel model;
        // The filter model wraps the table. Sorting and the unacknowledged-only switch both act on
        // it, never on the table model itself.
        AlarmFilterModel shown(&model);
        QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetContents(Sample());
        const QStringList newestFirst{"", "hot", "wet", "cold"};
        // The status line, shown as "", stays first whichever way the column is sorted.
        shown.sort(AlarmTableModel::TimeColumn, Qt::DescendingOrder);
        QCOMPARE(AlarmOrder(shown), newestFirst);
        shown.sort(AlarmTableModel::TimeColumn, Qt::AscendingOrder);
        QCOMPARE(AlarmOrder(shown), (QStringList{"", "cold", "wet", "hot"}));
        // Severities 900, 500 and 100 put cold, hot, wet first to last.
        shown.sort(AlarmTableModel::SeverityColumn, Qt::DescendingOrder);
        QCOMPARE(AlarmOrder(shown), (QStringList{"", "cold", "hot", "wet"}));
        // The ids sort alphabetically here, which matches the severity order by chance.
        shown.sort(AlarmTableModel::AlarmColumn, Qt::AscendingOrder);
        QCOMPARE(AlarmOrder(shown), (QStringList{"", "cold", "hot", "wet"}));

        shown.SetUnacknowledgedOnly(true);
        // "cold" is acknowledged and is hidden. The status line stays.
        QCOMPARE(AlarmOrder(shown), (QStringList{"", "hot", "wet"}));
        AlarmBoard::Contents next = Sample();
        next.alarms[1].acknowledged = true; // "hot" is acknowledged meanwhile
        // The filter reacts to contents changing under it, not just to the switch being set.
        model.SetContents(next);
        QCOMPARE(AlarmOrder(shown), (QStringList{"", "wet"}));
        shown.SetUnacknowledgedOnly(false);
        QCOMPARE(AlarmOrder(shown).size(), 4);
    }

    void followingIsGatheredOncePerTurnAndInactiveShowsNothing()
    {
        // Nothing listens on the port: each process on localhost shows as a status line.
        AlarmControl control(network::alarms::AlarmBoardOptions{test::FreeLoopbackPort()});
        // Process keys are matched without regard to case, and asking for alarms and run state of
        // one process makes one entry.
        control.FollowAlarms("\\\\localhost\\a");
        control.FollowRunState("\\\\localhost\\a");
        control.FollowAlarms("\\\\LOCALHOST\\B");
        control.FollowRunState("\\\\localhost\\b");
        // Added as a third entry, which asks for alarms only.
        control.FollowAlarms("");
        // Follow requests are gathered and applied once the event loop runs, so nothing is
        // followed right after the calls.
        QVERIFY(control.Followed().empty()); // not before the turn ends
        // "a" and "B" each merge their two requests, and the third entry is the alarms-only one,
        // giving 3.
        QTRY_COMPARE(control.Followed().size(), std::size_t(3));
        QCOMPARE(control.Followed()[1].processKey, std::string("\\\\LOCALHOST\\B"));
        QVERIFY(control.Followed()[1].alarms && control.Followed()[1].runState);
        QVERIFY(control.Followed()[2].alarms && !control.Followed()[2].runState);
        // Nothing listens on the port, so each of the two localhost processes shows as a status
        // line.
        QTRY_COMPARE(control.Model()->rowCount(), 2);
        QTRY_VERIFY(Text(*control.Model(), 0, AlarmTableModel::TextColumn).contains("cannot be reached"));

        // Forgetting all and following one again within a turn is one change.
        control.ForgetAll();
        control.FollowAlarms("\\\\localhost\\b");
        // ForgetAll and the new follow are held back together, so the old three entries stay until
        // the turn ends.
        QCOMPARE(control.Followed().size(), std::size_t(3));
        QTRY_COMPARE(control.Followed().size(), std::size_t(1));
        QCOMPARE(control.Followed()[0].processKey, std::string("\\\\LOCALHOST\\B")); // kept as first spelt
        QTRY_COMPARE(control.Model()->rowCount(), 1);

        // Turning the control off empties the model at once. The wait that follows shows that
        // nothing fills it again while it is off.
        control.SetActive(false);
        QVERIFY(!control.Active());
        QCOMPARE(control.Model()->rowCount(), 0);
        QTest::qWait(100);
        QCOMPARE(control.Model()->rowCount(), 0);
        control.SetActive(true);
        // Turning it on again reads the followed process, bringing back its one status line.
        QTRY_COMPARE(control.Model()->rowCount(), 1);
    }

    void liveAlarmsAreSortedFilteredAndAcknowledged()
    {
        test::TestBroker broker;
        network::publisher::PublisherOptions options;
        options.port = broker.Port();
        // The publisher connects to the test broker and serves alarms for process "boiler".
        network::publisher::Publisher boiler("boiler", options);
        // The 5 ms waits give the three alarms distinct times, so newest first is low, warm, hot.
        boiler.RaiseAlarm("hot", "Drum hot", 300);
        QTest::qWait(5);
        boiler.RaiseAlarm("warm", "Drum warm", 700);
        QTest::qWait(5);
        boiler.RaiseAlarm("low", "Drum low", 500);
        // "low" is acknowledged by "alice" before the process starts, so it shows acknowledged
        // from the first read.
        boiler.AcknowledgeAlarm("low", "alice");
        boiler.Start();

        AlarmControl control(network::alarms::AlarmBoardOptions{broker.Port(), 300ms});
        // Not shown: Qt paints a header's gradient on pooled threads that
        // ThreadSanitizer cannot follow. Header clicks work all the same.
        control.resize(900, 300);
        // Acknowledgements sent from this control carry "operator", which later shows in the
        // Acknowledged by column.
        control.SetUserName("operator");
        control.SetPassword("");
        control.FollowAlarms(kBoiler);
        control.FollowRunState(kBoiler);
        QTableView& table = *control.Table();
        const QAbstractItemModel& shown = *table.model();
        // The control sorts by time, newest first, with no click needed.
        QTRY_COMPARE(AlarmOrder(shown), (QStringList{"low", "warm", "hot"})); // newest first
        const int hot = RowShowing(shown, "hot");
        QCOMPARE(Text(shown, hot, AlarmTableModel::ProcessColumn), QStringLiteral("\\\\localhost\\boiler"));
        QCOMPARE(Text(shown, hot, AlarmTableModel::StateColumn), QStringLiteral("raised, unacknowledged"));
        QCOMPARE(Text(shown, hot, AlarmTableModel::TextColumn), QStringLiteral("Drum hot"));
        QCOMPARE(Text(shown, RowShowing(shown, "low"), AlarmTableModel::AcknowledgedByColumn), QStringLiteral("alice"));

        // A header click sorts by its column, a second one reverses; Time starts newest first.
        ClickHeader(table, AlarmTableModel::SeverityColumn);
        // The first click sorts ascending: hot 300, low 500, warm 700.
        QCOMPARE(AlarmOrder(shown), (QStringList{"hot", "low", "warm"}));
        ClickHeader(table, AlarmTableModel::SeverityColumn);
        QCOMPARE(AlarmOrder(shown), (QStringList{"warm", "low", "hot"}));
        ClickHeader(table, AlarmTableModel::TimeColumn);
        // Switching to the Time column starts newest first, whatever direction Severity was in.
        QCOMPARE(AlarmOrder(shown), (QStringList{"low", "warm", "hot"}));
        // SetNewestFirst takes an integer flag. 0 gives oldest first, and 1 restores the order the
        // later checks expect.
        control.Display().SetNewestFirst(0);
        QCOMPARE(AlarmOrder(shown), (QStringList{"hot", "warm", "low"}));
        control.Display().SetNewestFirst(1);

        control.SetUnacknowledgedOnly(true);
        // "low" was acknowledged by alice and is hidden.
        QCOMPARE(AlarmOrder(shown), (QStringList{"warm", "hot"}));
        control.SetUnacknowledgedOnly(false);

        // Acknowledge is offered for what can be acknowledged, and only when enabled.
        QAction* acknowledge = control.AcknowledgeAction();
        SelectAlarm(table, "low");
        // "low" is already acknowledged, so the action stays disabled while it is selected.
        QVERIFY(!acknowledge->isEnabled());
        SelectAlarm(table, "hot");
        QVERIFY(acknowledge->isEnabled());
        // The switch overrides the selection. "hot" is still selected, yet the action turns off.
        control.SetAcknowledgeEnabled(false);
        QVERIFY(!acknowledge->isEnabled());
        control.SetAcknowledgeEnabled(true);
        QCOMPARE(acknowledge->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
        // Triggering acknowledges the selected alarm "hot" as "operator" through the broker. The
        // answer arrives asynchronously, hence the QTRY waits.
        acknowledge->trigger();
        QTRY_COMPARE(Text(shown, RowShowing(shown, "hot"), AlarmTableModel::AcknowledgedByColumn), QStringLiteral("operator"));
        QTRY_VERIFY(!acknowledge->isEnabled());
        QCOMPARE(AlarmOrder(shown), (QStringList{"hot", "low", "warm"})); // acknowledging changed it
        // The selection follows "hot" to its new row after the reorder.
        QVERIFY(table.selectionModel()->isRowSelected(RowShowing(shown, "hot"), {}));

        // A stopped process shows as a line on top and leaves an acknowledgement
        // unanswered: that shows once it times out.
        boiler.Stop();
        // Stopping the publisher adds a status line on top of the three alarms.
        QTRY_COMPARE(AlarmOrder(shown), (QStringList{"", "hot", "low", "warm"}));
        QCOMPARE(Text(shown, 0, AlarmTableModel::TextColumn), QStringLiteral("the process has stopped"));
        QVERIFY(table.selectionModel()->isRowSelected(RowShowing(shown, "hot"), {})); // kept across the new rows
        SelectAlarm(table, "warm");
        acknowledge->trigger();
        // While the process is stopped, the acknowledgement of "warm" gets no answer. Once it
        // times out, it is reported in the control's status text and as the row's tool tip.
        QTRY_VERIFY(control.StatusText().contains("not answered"));
        QVERIFY(Text(shown, RowShowing(shown, "warm"), AlarmTableModel::TextColumn, Qt::ToolTipRole).contains("not answered"));
        QCOMPARE(Text(shown, RowShowing(shown, "warm"), AlarmTableModel::AcknowledgedByColumn),
                 QStringLiteral("not acknowledged"));

        // Off empties the table; on reads the processes again.
        control.SetActive(false);
        // Turning the control off clears the filter model's rows at once, with no wait.
        QCOMPARE(shown.rowCount(), 0);
        control.SetActive(true);
        // Four rows come back: the status line and the three alarms.
        QTRY_COMPARE(shown.rowCount(), 4);
    }
};

QTEST_MAIN(AlarmControlTest)
#include "AlarmControlTest.moc"
