// The main frame over a real document: menu states, the close sequence, the
// modified mark of moves and resizes, and the placement kept in files.

#include "app/MainFrame.h"
#include "app/MonitorApp.h"
#include "document/DocumentFile.h"
#include "document/MonitorDoc.h"
#include "document/OptionsFile.h"
#include "support/TemporaryHome.h"
#include "views/qt/DataView.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <fstream>
#include <memory>

using namespace qv;

namespace {

// Command ids handed to CMainFrame::Action; they have to match the ids the frame gives its
// actions.
constexpr std::uint32_t kAdd = 32771, kRemove = 32772, kWrite = 32773, kProperties = 32776;
constexpr std::uint32_t kAutoload = 32789, kXX = 32792, kTypeMismatch = 32794, kHex = 32795;

// A missing file leaves the stream failed, which gives an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    // init and cleanup run around every test slot, so each test starts in a new temporary home.
    void init() { home_ = std::make_unique<test::TemporaryHome>(); }
    void cleanup()
    {
        // The frame was built over *document_, so it goes before the document; the home goes last,
        // after both.
        frame_.reset();
        document_.reset();
        home_.reset();
    }

    void itemsMenuFollowsTheActivePane();
    void optionChecksFollowTheWatchList();
    void autoLoadedListClosesWithoutPrompt();
    void modifiedListPromptsAndNoKeepsAutoLoadFile();
    void moveAndResizeMarkOnlyAListWithRows();
    void placementRoundTripsThroughAFile();
    void captionAndUserPane();
    void startUpOpensTheCommandLineDocumentOrEnds();

private:
    /// A document and its frame, the first new document made (which
    /// auto-loads when the options say so).
    void Start()
    {
        document_ = std::make_unique<document::CMonitorDoc>(false);
        frame_ = std::make_unique<app::CMainFrame>(*document_, nullptr);
        frame_->NewDocument();
        // Every save question is recorded and answered with answer_, so a test sets answer_ before
        // it closes the frame.
        frame_->SetSavePrompt([this](const QString& question) {
            prompts_.push_back(question);
            return answer_;
        });
        // Errors are collected here instead of being shown.
        frame_->SetErrorReporter([this](const QString& message) { errors_.push_back(message); });
    }
    // Every row gets data type 3; access defaults to 3, and passing 1 makes the row read-only,
    // which switches off Write.
    void AddRows(std::initializer_list<const char*> urls, std::uint16_t access = 3)
    {
        document::ItemBatch batch;
        for (const char* url : urls)
            batch.emplace_back(url, 3, access);
        frame_->DataView().List().AddItems(batch);
    }
    bool Enabled(std::uint32_t id)
    {
        // Without processing events, the actions would still show the state from before the
        // selection changed.
        QCoreApplication::processEvents(); // the actions follow the selection after it changed
        return frame_->Action(id)->isEnabled();
    }

    std::unique_ptr<test::TemporaryHome> home_;
    std::unique_ptr<document::CMonitorDoc> document_;
    std::unique_ptr<app::CMainFrame> frame_;
    QStringList prompts_;
    QStringList errors_;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};

void MainFrameTest::itemsMenuFollowsTheActivePane()
{
    Start();
    // Later batches go on top: after p.readonly, then p.a and p.b, the read-only row sits at row
    // 2.
    AddRows({"p.readonly"}, 1);
    AddRows({"p.a", "p.b"});
    views::CDataView& view = frame_->DataView();

    frame_->SetActivePane(app::ActivePane::Data);
    // With nothing selected, every Items action is off, and Add and Properties stay off while the
    // Data pane is active.
    QVERIFY(!Enabled(kRemove) && !Enabled(kWrite) && !Enabled(kAdd) && !Enabled(kProperties));
    view.selectRow(0);
    QVERIFY(Enabled(kRemove) && Enabled(kWrite));
    view.selectRow(2); // read only
    QVERIFY(Enabled(kRemove) && !Enabled(kWrite));
    // The selection now includes the read-only row, which is enough to switch Write off.
    view.selectAll();
    QVERIFY(Enabled(kRemove) && !Enabled(kWrite));

    frame_->SetActivePane(app::ActivePane::Browser);
    QVERIFY(!Enabled(kRemove) && !Enabled(kWrite));
    frame_->SetActivePane(app::ActivePane::Alarm);
    QVERIFY(!Enabled(kRemove) && !Enabled(kWrite) && !Enabled(kAdd) && !Enabled(kProperties));

    // Removing through the menu acts on the watch list's selection.
    frame_->SetActivePane(app::ActivePane::Data);
    // selectAll is still in effect, so all three rows go.
    frame_->Action(kRemove)->trigger();
    QCOMPARE(view.List().RowCount(), 0);
    QVERIFY(!Enabled(kRemove));
}

void MainFrameTest::optionChecksFollowTheWatchList()
{
    Start();
    const auto checked = [&](std::uint32_t id) { return frame_->Action(id)->isChecked(); };
    // By default only the type mismatch warning is checked; triggering each action flips both the
    // action and its option.
    QVERIFY(!checked(kAutoload) && !checked(kXX) && checked(kTypeMismatch) && !checked(kHex));
    for (std::uint32_t id : {kAutoload, kXX, kTypeMismatch, kHex})
        frame_->Action(id)->trigger();
    const document::DisplayOptions& options = frame_->DataView().List().Options();
    QVERIFY(options.autoloadLastView && options.xxForBadQuality && !options.typeMismatchWarning && options.hexForRawData);
    QVERIFY(checked(kAutoload) && checked(kXX) && !checked(kTypeMismatch) && checked(kHex));
}

void MainFrameTest::autoLoadedListClosesWithoutPrompt()
{
    // With auto-load on and a one-row auto-load file written before Start, NewDocument loads that
    // file and titles it "AutoLoad".
    document::DisplayOptions options;
    options.autoloadLastView = true;
    document::WriteOptionsFile(document::OptionsFilePath(), options);
    document::ItemBatch rows;
    rows.emplace_back("p.a", 3, 3);
    document::SaveDocument(document::AutoLoadFilePath(), rows, document::DefaultWindowPlacement());

    Start();
    QCOMPARE(document_->GetTitle(), std::string("AutoLoad"));
    QCOMPARE(frame_->DataView().List().RowCount(), 1);
    AddRows({"p.b"});
    QVERIFY(document_->IsModified());
    // An auto-loaded document closes without any question even when modified, and is saved back
    // with both rows.
    QVERIFY(frame_->close());
    QVERIFY(prompts_.isEmpty());
    // The list is written back for the next start.
    QCOMPARE(document::LoadDocument(document::AutoLoadFilePath()).items.size(), std::size_t{2});
}

void MainFrameTest::modifiedListPromptsAndNoKeepsAutoLoadFile()
{
    const std::string oldAutoLoad = "an older list that must stay";
    // The file holds bytes that are not a document, so the check below shows whether close rewrote
    // it.
    std::ofstream(document::AutoLoadFilePath(), std::ios::binary) << oldAutoLoad;
    Start();
    AddRows({"p.a"});

    // Cancel refuses the close, and nothing has been written to the options file yet.
    answer_ = QMessageBox::Cancel;
    QVERIFY(!frame_->close());
    QCOMPARE(prompts_, QStringList{QStringLiteral("Save changes to Untitled?")});
    QVERIFY(!QFile::exists(QString::fromStdString(document::OptionsFilePath())));

    answer_ = QMessageBox::No;
    // No lets the close go on and writes the options file, while the auto-load file keeps its old
    // bytes.
    QVERIFY(frame_->close());
    QCOMPARE(prompts_.size(), 2);
    QCOMPARE(ReadBytes(document::OptionsFilePath()).size(), std::size_t{6});
    QCOMPARE(ReadBytes(document::AutoLoadFilePath()), oldAutoLoad);
}

void MainFrameTest::moveAndResizeMarkOnlyAListWithRows()
{
    Start();
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    // QTRY is needed because the resize event arrives later; on an empty list it clears the flag
    // instead of setting it.
    document_->SetModifiedFlag(true); // an empty list has nothing to save
    frame_->resize(frame_->width() + 40, frame_->height() + 30);
    QTRY_VERIFY(!document_->IsModified());

    AddRows({"p.a"});
    // With a row on the list, a move marks the document modified.
    document_->SetModifiedFlag(false);
    frame_->move(frame_->pos() + QPoint(25, 15));
    QTRY_VERIFY(document_->IsModified());
}

void MainFrameTest::placementRoundTripsThroughAFile()
{
    Start();
    AddRows({"p.a", "p.b"});
    // A 700 by 500 window at 40,60 is saved as right 740 (40 + 700) and bottom 560 (60 + 500), and
    // a normal window is saved with show command 1.
    frame_->setGeometry(40, 60, 700, 500);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    const std::string path = (home_->Home() / "list.vsd").string();
    QVERIFY(frame_->SaveDocumentTo(path));
    QCOMPARE(document_->GetTitle(), std::string("list"));
    QVERIFY(!document_->IsModified());

    const document::DocumentContents saved = document::LoadDocument(path);
    QVERIFY(saved.placement.has_value());
    QCOMPARE(saved.placement->normalLeft, 40);
    QCOMPARE(saved.placement->normalTop, 60);
    QCOMPARE(saved.placement->normalRight, 740);
    QCOMPARE(saved.placement->normalBottom, 560);
    QCOMPARE(saved.placement->showCommand, 1);

    // The window is moved first, so getting 40,60,700,500 back proves that the placement came from
    // the file.
    frame_->setGeometry(100, 100, 400, 300);
    QVERIFY(frame_->OpenDocumentFile(path));
    QCoreApplication::processEvents();
    QCOMPARE(frame_->geometry(), QRect(40, 60, 700, 500));
    QCOMPARE(frame_->DataView().List().RowCount(), 2);
    QVERIFY(!document_->IsModified());

    // A maximised window from a file is no change of the user's.
    document::WindowPlacement maximised = *saved.placement;
    // Show command 3 opens the window maximised, and this must not mark the document modified.
    maximised.showCommand = 3;
    const std::string maximisedPath = (home_->Home() / "maximised.vsd").string();
    document::SaveDocument(maximisedPath, saved.items, maximised);
    QVERIFY(frame_->OpenDocumentFile(maximisedPath));
    QTRY_VERIFY(frame_->isMaximized());
    QCoreApplication::processEvents();
    QVERIFY(!document_->IsModified());

    // A missing file returns false, reports one error, and leaves the current rows in place.
    QVERIFY(!frame_->OpenDocumentFile((home_->Home() / "missing.vsd").string()));
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_.front().startsWith(QStringLiteral("Failed to open document.")));
    QCOMPARE(frame_->DataView().List().RowCount(), 2);
}

void MainFrameTest::captionAndUserPane()
{
    Start();
    QCOMPARE(frame_->windowTitle(), QStringLiteral("Untitled - Quorvane Varnet Monitor"));
    auto* user = frame_->findChild<QLabel*>(QStringLiteral("59142"));
    QVERIFY(user != nullptr);
    QCOMPARE(user->text(), QStringLiteral("(nobody)"));
    QCOMPARE(user->width(), 120);
}

void MainFrameTest::startUpOpensTheCommandLineDocumentOrEnds()
{
    const std::string path = (home_->Home() / "plant.vsd").string();
    document::ItemBatch rows;
    rows.emplace_back("p.a", 3, 3);
    document::SaveDocument(path, rows, document::DefaultWindowPlacement());

    document::DisplayOptions options;
    options.autoloadLastView = true;
    options.decimalDigits = 3;
    document::WriteOptionsFile(document::OptionsFilePath(), options);
    // The auto-load file is saved empty, but the command line names plant.vsd, so plant.vsd is
    // what opens; the options are still read.
    document::SaveDocument(document::AutoLoadFilePath(), {}, document::DefaultWindowPlacement());
    {
        app::CMonitorApp monitor(false);
        // The arguments are parsed as on a real command line, so "/usr Bob" sets the application's
        // user.
        QVERIFY(monitor.InitInstance({"/usr", "Bob", path}));
        QCOMPARE(monitor.Document()->GetTitle(), std::string("plant"));
        QCOMPARE(monitor.MainFrame()->DataView().List().RowCount(), 1);
        // The options come back although the auto-load file does not.
        QCOMPARE(monitor.MainFrame()->DataView().List().Options().decimalDigits, 3u);
        QVERIFY(monitor.MainFrame()->DataView().List().Options().autoloadLastView);
        QVERIFY(monitor.User() == fen::WString(u"Bob"));
        QVERIFY(monitor.MainFrame()->isVisible());
    }
    {
        app::CMonitorApp monitor(false);
        std::vector<std::string> reported;
        monitor.SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
        // A document that cannot be opened ends the start with exit code 1, one report and no main
        // frame.
        QVERIFY(!monitor.InitInstance({(home_->Home() / "missing.vsd").string()}));
        QCOMPARE(monitor.ExitCode(), 1);
        QCOMPARE(reported.size(), std::size_t{1});
        QVERIFY(monitor.MainFrame() == nullptr);
    }
    {
        // A damaged machine store ends the start with its file and line.
        const auto store = home_->Home() / "HKEY_LOCAL_MACHINE.reg";
        // An unterminated section line appended to the machine store file makes the start fail
        // before any document exists.
        std::ofstream(store, std::ios::app) << "[broken\n";
        app::CMonitorApp monitor(false);
        std::vector<std::string> reported;
        monitor.SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
        QVERIFY(!monitor.InitInstance({}));
        QCOMPARE(monitor.ExitCode(), 1);
        QCOMPARE(reported.size(), std::size_t{1});
        QVERIFY2(reported[0].find(store.string()) != std::string::npos, reported[0].c_str());
        QVERIFY2(reported[0].find("line") != std::string::npos, reported[0].c_str());
        QVERIFY(monitor.Document() == nullptr);
    }
}

QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
