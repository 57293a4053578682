// The watch list's widget over a real document: changes reach the cells by
// posted events, sorting and column hiding act on the view, drops add rows.
// Items have no host: the client refuses them without any network, they
// are listed all the same, and the test feeds their changes itself.

#include "document/DropDecoding.h"
#include "document/MonitorDoc.h"
#include "support/TemporaryHome.h"
#include "value/VarData.h"
#include "views/qt/ChangePoster.h"
#include "views/qt/DataView.h"
#include "views/qt/WatchListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace qv;

namespace {

// The access passed with every item Add makes unless a test gives another. keysRemoveAndWrite
// expects Enter to write nothing for an item added with 1 instead.
constexpr std::uint16_t kReadWrite = 3;

// Reads the display text through the view's model, so a cell with no data comes back as an empty
// QString.
QString Cell(views::CDataView& view, int row, int column)
{
    return view.model()->index(row, column).data().toString();
}

/// Counts the change events an object receives.
class ChangeEvents : public QObject {
public:
    // Counts every event sent to target from construction on; nothing before that is seen.
    explicit ChangeEvents(QObject* target) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The comparison adds one for each posted change event and zero for any other event.
        // Returning false passes every event on to the target, so counting changes nothing the
        // view does.
        count += event->type() == views::ChangePoster::EventType();
        return false;
    }
};

/// The class of the next modal dialog, which is then closed with `answer`
/// (QDialog::Accepted or Rejected); filled once events have run.
void AnswerNextDialog(QString& className, int answer = QDialog::Rejected)
{
    // A zero-delay timer fires only once an event loop runs, which is the modal dialog's own exec
    // loop, so the dialog is by then the active modal widget. className is captured by reference
    // and must outlive the call that opens the dialog. With no modal dialog showing, className is
    // left as it was.
    QTimer::singleShot(0, [&className, answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            className = QString::fromLatin1(dialog->metaObject()->className());
            dialog->done(answer);
        }
    });
}

} // namespace

class DataViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        home_ = std::make_unique<test::TemporaryHome>();
    }
    void cleanupTestCase() { home_.reset(); }
    void init()
    {
        // Each test function gets a fresh document and view, so rows, masks and options set by one
        // test never reach the next.
        document_ = std::make_unique<document::CMonitorDoc>(false);
        view_ = std::make_unique<views::CDataView>(*document_);
        view_->RegisterAsDropWindow();
        view_->resize(800, 400);
        // The tester checks the model's indexes and signals against Qt's model rules after every
        // change and fails the running test through QtTest.
        tester_ = std::make_unique<QAbstractItemModelTester>(view_->model(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester is dropped first because it watches the view's model. The view is dropped
        // next, before the document it was built on.
        tester_.reset();
        view_.reset();
        document_.reset();
    }

    void changesReachCellsInOneBatch();
    void displayOptionsShowInCells();
    void headerClicksSortAndSelectionFollows();
    void hiddenColumnComesBackAtDefaultWidth();
    void dropAddsRowsAndIgnoresDuplicates();
    void keysRemoveAndWrite();
    void writeOpensTheDialogThatSuitsTheItem();
    void viewDestroyedWithChangesPending();
    void changesFromLibraryThreadsWhileTheViewGoes();

private:
    /// Adds `urls` as the browser would; the last one ends up on top.
    void Add(std::initializer_list<const char*> urls, std::uint16_t type = value::TypeCode::Numeric,
             std::uint16_t access = kReadWrite)
    {
        // Each url becomes one item of the given type and access, all sent in one AddItems call.
        // Add({"p.a", "p.b"}) then Add({"p.c"}) gives the rows p.c, p.b, p.a.
        document::ItemBatch batch;
        for (const char* url : urls)
            batch.emplace_back(url, type, access);
        view_->List().AddItems(batch);
    }
    /// Queues one change for the row `row` shows; applied when events run.
    void Deliver(int row, std::uint32_t mask, const value::VarData& value, std::uint64_t quality = 0,
                 fen::AbsTime time = fen::AbsTime{0, 3'800'000'000})
    {
        // The row is turned into the item's handle at once, and the change is dispatched through
        // the document as a client change would be.
        fbfen::orvekclient::DataChangePacket packet;
        packet.handle = view_->List().HandleAt(row);
        packet.changeMask = mask;
        packet.value = value;
        packet.quality = quality;
        packet.timestamp = time;
        document_->DispatchDataChange(packet);
    }
    /// Runs the event loop until every queued change is applied: the view
    /// takes changes at most once a frame.
    void ApplyQueued()
    {
        // QTRY_COMPARE runs the event loop and retries until the count is zero, failing after its
        // default timeout.
        QTRY_COMPARE(view_->List().PendingChanges(), std::size_t{0});
    }

    std::unique_ptr<test::TemporaryHome> home_;
    std::unique_ptr<document::CMonitorDoc> document_;
    std::unique_ptr<views::CDataView> view_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// These are bits of changeMask. kValue | kTime is 5: a change that carries a value and a timestamp
// but no quality.
constexpr std::uint32_t kValue = 1, kQuality = 2, kTime = 4;

void DataViewTest::changesReachCellsInOneBatch()
{
    Add({"p.a", "p.b", "p.c"});
    QSignalSpy changed(view_->model(), &QAbstractItemModel::dataChanged);
    ChangeEvents events(view_.get());
    // Row i % 3 gets the value i. Row 0 takes 3, 6 … 30, row 1 takes 1, 4 … 28, and row 2 takes 2,
    // 5 … 29, so each cell must end on its row's last value.
    for (int i = 1; i <= 30; ++i)
        Deliver(i % 3, kValue | kTime, value::VarData::MakeNumeric(i));
    QCOMPARE(Cell(*view_, 0, 2), QString()); // nothing before the event loop runs
    // Two passes of the loop apply the burst. The checks below require that all thirty changes
    // arrived as one dataChanged signal and one change event.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(Cell(*view_, 0, 2), QStringLiteral("30"));
    QCOMPARE(Cell(*view_, 1, 2), QStringLiteral("28"));
    QCOMPARE(Cell(*view_, 2, 2), QStringLiteral("29"));
    // Column 3 is filled because every change carried kTime.
    QVERIFY(!Cell(*view_, 0, 3).isEmpty());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(events.count, 1); // one wake-up of this thread for the burst
    QCOMPARE(view_->List().PendingChanges(), std::size_t{0});
}

void DataViewTest::displayOptionsShowInCells()
{
    // Each add puts its item on top, so after both adds p.raw is row 0 and p.number is row 1.
    Add({"p.number"});
    Add({"p.raw"}, value::TypeCode::RawBytes);
    views::WatchList& list = view_->List();
    list.SetDecimalPlaces(3);
    Deliver(1, kValue, value::VarData::MakeNumeric(3.14159));
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    Deliver(0, kValue, value::VarData(bytes, 2));
    // An empty value with only kTime set changes just p.number's timestamp. The test expects this
    // time to show as Invalid Timestamp.
    Deliver(1, kTime, {}, 0, fen::AbsTime{0, 400'000'000'000});
    ApplyQueued();
    QCOMPARE(Cell(*view_, 1, 2), QStringLiteral("3.14"));
    QCOMPARE(Cell(*view_, 1, 3), QStringLiteral("Invalid Timestamp"));
    // Hex display applies to the stored bytes without a new change: 0x0A, 0xFF show as 0AFF.
    view_->ToggleHexForRawData();
    QCOMPARE(Cell(*view_, 0, 2), QStringLiteral("0AFF"));
    QCOMPARE(Cell(*view_, 0, 5), QStringLiteral("Read Only")); // raw bytes are never written

    // With this option on, a bad quality replaces the value text. Turning it off shows the stored
    // value again with nothing redelivered.
    view_->ToggleXXForBadQuality();
    Deliver(1, kQuality, {}, 0x2); // sensor failure
    ApplyQueued();
    QCOMPARE(Cell(*view_, 1, 2), QStringLiteral("XXXXX"));
    view_->ToggleXXForBadQuality();
    QCOMPARE(Cell(*view_, 1, 2), QStringLiteral("3.14"));
}

void DataViewTest::headerClicksSortAndSelectionFollows()
{
    // Before sorting the rows are p.mid, p.new, p.old. Times go by name, not row: p.old gets base,
    // p.mid base + 10, p.new base + 20.
    Add({"p.old", "p.new", "p.mid"});
    const std::int64_t base = 3'800'000'000;
    for (int row = 0; row < 3; ++row) {
        const std::string name = view_->List().CellText(row, 1);
        const std::int64_t offset = name == "p.old" ? 0 : name == "p.mid" ? 10 : 20;
        Deliver(row, kTime, {}, 0, fen::AbsTime{0, base + offset});
    }
    ApplyQueued();
    // Selects row 2, p.old. Its name is kept so the selection can be found again after the rows
    // move.
    view_->selectRow(view_->List().RowOf(view_->List().HandleAt(2)).value());
    const std::string selected = view_->List().CellText(2, 1);

    QHeaderView* header = view_->horizontalHeader();
    // The click point is 5 pixels inside the left edge of column 3's header section, halfway down
    // the header.
    const QPoint timeHeader(header->sectionViewportPosition(3) + 5, header->height() / 2);
    // The first click on the time column sorts newest first: p.new, p.mid, p.old. The second click
    // reverses that order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, timeHeader);
    QCOMPARE(Cell(*view_, 0, 1), QStringLiteral("p.new"));
    QCOMPARE(Cell(*view_, 2, 1), QStringLiteral("p.old"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, timeHeader);
    QCOMPARE(Cell(*view_, 0, 1), QStringLiteral("p.old"));

    // The highlighted row is still the same item, in the view and the list.
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(Cell(*view_, rows.front().row(), 1).toStdString(), selected);
    // The list's own selection must agree with the view's after sorting.
    QCOMPARE(view_->List().SelectedRows(), std::vector<int>{rows.front().row()});
}

void DataViewTest::hiddenColumnComesBackAtDefaultWidth()
{
    view_->setColumnWidth(2, 300);
    // The width set on the view is read back from the list, so both hold one value.
    QCOMPARE(view_->List().ColumnWidth(2), 300);
    // Mask bit n governs column n. 0x3F sets the six low bits; clearing 0x4 leaves 0x3B, which
    // hides column 2 alone.
    view_->List().ApplyColumnMask(0x3F & ~0x4);
    QVERIFY(view_->isColumnHidden(2));
    view_->List().ApplyColumnMask(0x3F);
    QVERIFY(!view_->isColumnHidden(2));
    // The width of 300 set earlier is not kept: the column comes back at 100.
    QCOMPARE(view_->columnWidth(2), 100);
}

void DataViewTest::dropAddsRowsAndIgnoresDuplicates()
{
    // Sends the drag enter before the drop, as a real drag does. The events do not own the mime
    // data, so it is deleted here once both have run.
    const auto drop = [&](const std::vector<document::DropRecord>& records, const QString& format) {
        auto* data = new QMimeData;
        const std::string block = document::EncodeDropBlock(records);
        data->setData(format, QByteArray(block.data(), static_cast<qsizetype>(block.size())));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view_->viewport(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view_->viewport(), &event);
        delete data;
        return event.isAccepted();
    };
    const QString format = QString::fromLatin1(document::kDropMimeType);
    std::vector<document::DropRecord> records(3);
    records[0].url = u"p.a";
    records[1].url = u"p.b";
    records[1].kind = 4; // not a variable: skipped
    records[2].url = u"p.c";
    for (auto& record : records)
        record.access = kReadWrite;

    // Data under another format is refused and adds no row.
    QVERIFY(!drop(records, QStringLiteral("text/plain")));
    QCOMPARE(view_->List().RowCount(), 0);
    QVERIFY(drop(records, format));
    // Two rows result: p.b is skipped for its kind, and p.c, the last record, lands on top.
    QCOMPARE(view_->List().RowCount(), 2);
    QCOMPARE(Cell(*view_, 0, 0), QStringLiteral("p.c"));

    // The flag is cleared so the check below sees only what the second drop does.
    document_->SetModifiedFlag(false);
    QVERIFY(drop(records, format)); // all listed already: no row, but the add rule still marks
    QCOMPARE(view_->List().RowCount(), 2);
    QVERIFY(document_->IsModified());
}

void DataViewTest::keysRemoveAndWrite()
{
    Add({"p.a", "p.b"});
    // The rows are now p.readonly, p.b, p.a. The handler records each handle the view asks to
    // write, instead of writing it.
    Add({"p.readonly"}, value::TypeCode::Numeric, 1);
    std::vector<std::int32_t> written;
    view_->SetWriteHandler([&](std::int32_t handle) { written.push_back(handle); });

    view_->selectRow(1);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(written, std::vector<std::int32_t>{view_->List().HandleAt(1)});
    view_->selectRow(0); // read only: Enter writes nothing
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QCOMPARE(written.size(), std::size_t{1});

    // Row 2 is p.a. The click selects it, and the double click writes it as Enter does.
    const QRect second = view_->visualRect(view_->model()->index(2, 0));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(written.size(), std::size_t{2});
    QCOMPARE(written.back(), view_->List().HandleAt(2));

    view_->selectAll();
    QTest::keyClick(view_.get(), Qt::Key_Delete, Qt::ShiftModifier); // Cut's key, not Remove's
    QCOMPARE(view_->List().RowCount(), 3);
    QTest::keyClick(view_.get(), Qt::Key_Delete);
    QCOMPARE(view_->List().RowCount(), 0);
    QCOMPARE(view_->model()->rowCount(), 0);
}

void DataViewTest::writeOpensTheDialogThatSuitsTheItem()
{
    Add({"p.logical"}, value::TypeCode::Logical);
    Add({"p.bits", "p.number"});
    Add({"p.text"}, value::TypeCode::AnsiString);
    Deliver(2, kValue, value::VarData::MakeBitField(5)); // rows: text, number, bits, logical
    Deliver(1, kValue, value::VarData::MakeNumeric(5));
    ApplyQueued();
    const std::pair<int, const char*> expected[] = {{0, "qv::dialogs::WriteSheet"},
                                                    {1, "qv::dialogs::WriteSheet"},
                                                    {2, "qv::dialogs::BitArrayDialog"},
                                                    {3, "qv::dialogs::TFSelectDlg"}};
    // Each dialog is answered with Rejected, and the class name recorded for it is compared. An
    // empty name means no modal dialog opened.
    for (const auto& [row, dialog] : expected) {
        QString shown;
        AnswerNextDialog(shown);
        view_->RunWriteDialog(view_->List().HandleAt(row));
        QCOMPARE(shown, QString::fromLatin1(dialog));
    }

    // A text that is not a number asks first; Cancel writes nothing. These
    // items have no host, so a write that goes out fails at once, and says so.
    QSignalSpy reports(view_.get(), &views::CDataView::writeReported);
    const std::int32_t number = view_->List().HandleAt(1);
    QString shown;
    AnswerNextDialog(shown, QDialog::Rejected);
    // Rejecting the type warning refuses the write, so WriteValue returns false and nothing goes
    // out.
    QVERIFY(!view_->WriteValue(number, value::TypeCode::Numeric, "abc", view_.get()));
    QCOMPARE(shown, QStringLiteral("qv::dialogs::WarnType"));
    shown.clear();
    AnswerNextDialog(shown, QDialog::Accepted);
    QVERIFY(view_->WriteValue(number, value::TypeCode::Numeric, "abc", view_.get()));
    QCOMPARE(shown, QStringLiteral("qv::dialogs::WarnType"));
    // With the warning off, even an empty text is written without asking.
    view_->List().SetTypeMismatchWarning(false);
    QVERIFY(view_->WriteValue(number, value::TypeCode::Numeric, "", view_.get()));
    // Two reports are expected: one for the accepted "abc" and one for the empty text. The
    // rejected write sent nothing to report.
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports[0][0].toString(), QStringLiteral("Write to p.number failed: could not be sent"));
}

void DataViewTest::viewDestroyedWithChangesPending()
{
    Add({"p.a"});
    // A hundred changes are still queued, not applied, when the view is destroyed.
    for (int i = 0; i < 100; ++i)
        Deliver(0, kValue, value::VarData::MakeNumeric(i));
    tester_.reset();
    view_.reset();
    // The events posted for the gone view are dropped; later changes reach
    // no queue at all.
    QCoreApplication::processEvents();
    // A bare packet for handle 1 with no mask bits. With no view left, it must go nowhere and
    // leave the document without a data view.
    fbfen::orvekclient::DataChangePacket packet;
    packet.handle = 1;
    document_->DispatchDataChange(packet);
    QCoreApplication::processEvents();
    QVERIFY(document_->GetDataView() == nullptr);
}

void DataViewTest::changesFromLibraryThreadsWhileTheViewGoes()
{
    Add({"p.a", "p.b", "p.c", "p.d"});
    std::vector<std::int32_t> handles;
    for (int row = 0; row < view_->List().RowCount(); ++row)
        handles.push_back(view_->List().HandleAt(row));

    std::atomic<bool> stop{false};
    std::vector<std::thread> library;
    // Four threads each push rising values for one row's handle until stop is set. Each yields
    // every 256 changes so the GUI thread gets time.
    for (int t = 0; t < 4; ++t)
        library.emplace_back([&, t] {
            fbfen::orvekclient::DataChangePacket packet;
            packet.handle = handles[static_cast<std::size_t>(t)];
            packet.changeMask = kValue;
            for (int i = 0; !stop.load(); ++i) {
                packet.value = value::VarData::MakeNumeric(i);
                document_->DispatchDataChange(packet);
                if (i % 256 == 0)
                    std::this_thread::yield();
            }
        });
    QElapsedTimer clock;
    clock.start();
    // The GUI thread takes changes for at least 300 ms and until row 3 shows a value. The test
    // fails if this takes 10 seconds.
    while (clock.elapsed() < 300 || Cell(*view_, 3, 2).isEmpty()) {
        QCoreApplication::processEvents();
        QVERIFY(clock.elapsed() < 10'000);
    }
    tester_.reset();
    view_.reset(); // while the threads still deliver
    // Twenty passes let the events already posted for the gone view run while the threads keep
    // dispatching.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The threads stop only after the view has gone, and are joined before the document is
    // checked.
    stop = true;
    for (std::thread& thread : library)
        thread.join();
    QCoreApplication::processEvents();
    QVERIFY(document_->GetDataView() == nullptr);
}

// QTEST_MAIN builds a main that creates the QApplication the widgets need and runs each private
// slot as a test.
QTEST_MAIN(DataViewTest)
#include "DataViewTest.moc"
