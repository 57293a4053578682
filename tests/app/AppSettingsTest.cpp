/*
 * Tests the recent file list against the settings store, and the help launcher. Each recent-file
 * test creates a TemporaryHome before any list or key, then checks ordering, the four-entry limit,
 * persistence between objects, a damaged store and stored values that cannot be used. init
 * replaces the help opener with one that records each URL in opened_ and reports success, and
 * cleanup removes it. The help tests therefore check what would have been opened without opening
 * anything.
 */
#include "app/HelpLauncher.h"
#include "app/RecentFileList.h"
#include "fen/osdep/RegKey.h"
#include "fen/osdep/RegistryStore.h"
#include "tests/support/TemporaryHome.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using qv::app::RecentFileList;
using qv::test::ScopedEnvironment;
using qv::test::TemporaryHome;
namespace osdep = qv::fen::osdep;

namespace {

QStringList EntriesOf(const RecentFileList& list)
{
    QStringList entries;
    for (const std::string& entry : list.Entries())
        entries << QString::fromStdString(entry);
    return entries;
}

// unusableEntriesAreSkipped writes through this key before any list has saved, and
// recentFilesPersistAcrossObjects reads through it.
osdep::RegKey RecentFileKey() { return {osdep::kCurrentUser, qv::app::kRecentFileListKey, false, true}; }

} // namespace

class AppSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        opened_.clear();
        qv::app::SetHelpOpenerForTesting([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
    }
    void cleanup() { qv::app::SetHelpOpenerForTesting({}); }

    void recentFilesKeepNewestFourWithoutRepeats()
    {
        const TemporaryHome home;
        RecentFileList list;
        for (const char* path : {"/d/a.vsd", "/d/b.vsd", "/d/c.vsd", "/d/a.vsd"})
            QVERIFY(list.Add(path));
        // For a, b, c, a the repeated a moves to the front instead of appearing twice, and the
        // list runs newest first.
        QCOMPARE(EntriesOf(list), (QStringList{"/d/a.vsd", "/d/c.vsd", "/d/b.vsd"}));
        QVERIFY(list.Add("/d/e.vsd") && list.Add("/d/f.vsd"));
        // Adding e and f to a, c, b drops b, the oldest, so four entries are kept.
        QCOMPARE(EntriesOf(list), (QStringList{"/d/f.vsd", "/d/e.vsd", "/d/a.vsd", "/d/c.vsd"}));
        // A relative path is kept as the absolute path of the same file.
        QVERIFY(list.Add("./sub/../g.vsd"));
        QCOMPARE(EntriesOf(list).first(), QDir::current().absoluteFilePath("g.vsd"));
    }

    void recentFilesPersistAcrossObjects()
    {
        const TemporaryHome home;
        RecentFileList writer, reader;
        for (const char* path : {"/d/a.vsd", "/d/b.vsd", "/d/c.vsd"})
            QVERIFY(writer.Add(path));
        reader.Load();
        QCOMPARE(EntriesOf(reader), EntriesOf(writer));
        // Removing leaves no stale value at the old end of the list.
        QVERIFY(writer.Remove(0));
        reader.Load();
        // Remove(0) took c, the newest, out of c, b, a.
        QCOMPARE(EntriesOf(reader), (QStringList{"/d/b.vsd", "/d/a.vsd"}));
        // The two remaining entries are File1 and File2, so the former File3 must be deleted
        // rather than left behind.
        QVERIFY(!RecentFileKey().GetValue(u"File3"));
    }

    void damagedStoreGivesEmptyListAndStaysUntouched()
    {
        const TemporaryHome home;
        QFile store(QString::fromStdString(osdep::registry::StoreFileOfRoot(osdep::kCurrentUser)));
        // A section header followed by a value cut off inside its quotes.
        const QByteArray damaged = "[Software\\Quorvane\\Varoscope\\Varnet Monitor\\Recent File List]\n\"File1\"=sz:\"/d";
        QVERIFY(store.open(QIODevice::WriteOnly) && store.write(damaged) == damaged.size());
        store.close();

        RecentFileList list;
        list.Load();
        QVERIFY(list.Entries().empty());
        // The failed save is reported, the entry stays in memory, and the
        // store (which holds other settings too) is not overwritten.
        QVERIFY(!list.Add("/d/b.vsd"));
        QCOMPARE(EntriesOf(list), QStringList{"/d/b.vsd"});
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), damaged);
    }

    void unusableEntriesAreSkipped()
    {
        const TemporaryHome home;
        {
            osdep::RegKey key = RecentFileKey();
            // A number, an empty string and a repeat of File3: of these four values only one path
            // survives Load.
            key.SetValue(u"File1", osdep::RegValue{osdep::kRegDword, {}, {}, 7, {}});
            key.SetStringValue(u"File2", u"");
            key.SetStringValue(u"File3", u"/d/a.vsd");
            key.SetStringValue(u"File4", u"/d/a.vsd");
        }
        RecentFileList list, reader;
        list.Load();
        QCOMPARE(EntriesOf(list), QStringList{"/d/a.vsd"});

        // Bytes that the UTF-8 locale cannot convert would be stored as
        // another path: that entry stays in memory only, and says so.
        QVERIFY(!list.Add("/d/caf\xe9.vsd"));
        QCOMPARE(list.Entries().size(), 2u);
        reader.Load();
        QCOMPARE(EntriesOf(reader), QStringList{"/d/a.vsd"});
    }

    void helpOpensExistingPagesOnly()
    {
        QTemporaryDir help;
        QVERIFY(QFile(help.filePath("overview.html")).open(QIODevice::WriteOnly));
        // Only overview.html exists in this directory.
        const ScopedEnvironment directory("VAROSCOPE_HELP_DIR", help.path().toStdString());

        QVERIFY(qv::app::OpenDefaultHelp());
        QVERIFY(qv::app::OpenHelpTopic("overview.html#files"));
        QCOMPARE(opened_.value(0), QUrl::fromLocalFile(help.filePath("overview.html")));
        QCOMPARE(opened_.value(1).fragment(), QString("files"));
        // The options page is not in the temporary directory, so it is refused.
        QVERIFY(!qv::app::OpenHelpTopic(qv::app::help::kOptionsPage));
        QVERIFY(!qv::app::OpenHelpTopic("../overview.html"));
        // A nested override that points at a directory that does not exist.
        const ScopedEnvironment missing("VAROSCOPE_HELP_DIR", help.filePath("absent").toStdString());
        QVERIFY(!qv::app::OpenDefaultHelp());
        // Failed opens never reach the opener, so only the first two calls are recorded.
        QCOMPARE(opened_.size(), 2);
    }

    void shippedHelpPagesAndLinksExist()
    {
        const QDir pages = QFileInfo(QFINDTESTDATA("../../resources/help/overview.html")).dir();
        const ScopedEnvironment directory("VAROSCOPE_HELP_DIR", pages.path().toStdString());
        namespace help = qv::app::help;
        for (const std::string_view page : {help::kOverviewPage, help::kWatchListPage, help::kBrowserPage,
                                            help::kAlarmsPage, help::kWritingValuePage, help::kOptionsPage,
                                            help::kFilesPage, help::kCommandLinePage, help::kPropertiesPage})
            QVERIFY2(qv::app::HelpPageUrl(page), page.data());

        // Captures an href or src value up to its first '#' or ':'. For example,
        // href="files.html#open" yields files.html, and a bare fragment such as "#top" does not
        // match.
        const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)[^\"]*\""));
        for (QDirIterator it(pages.path(), {QStringLiteral("*.html")}, QDir::Files); it.hasNext();) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (auto match = link.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext();) {
                // Percent escapes are decoded before the check, so %20 is looked up as a space.
                const QString target = QUrl::fromPercentEncoding(match.next().captured(1).toUtf8());
                QVERIFY2(pages.exists(target), qPrintable(file.fileName() + " links to " + target));
            }
        }
    }

private:
    QList<QUrl> opened_;
};

// QTEST_MAIN runs every private slot, with init and cleanup around each one. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(AppSettingsTest)
#include "AppSettingsTest.moc"
