/*
 * Checks the read-only variable properties sheet, the data-type names it shows and the host
 * chooser. The sheet is built from a list of field values plus a help callback and must show every
 * field while refusing every edit. The host chooser answers through Host(), which stays empty
 * until OK is pressed and stays empty after Cancel.
 */
#include "DialogControls.h"
#include "dialogs/PropPage1.h"
#include "dialogs/SelectHost.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <optional>
#include <utility>

using qv::dialogs::CSelectHost;
using qv::dialogs::DataTypeName;
using qv::dialogs::PropertiesSheet;
using qv::dialogs::VariableProperties;

using qv::test::Control;

namespace {

} // namespace

class PropertiesDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void dataTypeNames_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << 0u << "Undefined";
        QTest::newRow("raw bytes") << 0x1009u << "Raw Byte Data";
        QTest::newRow("numeric") << 3u << "Numeric";
        // Extra high bits beside a known code are expected not to change its name, so 0x50003
        // names like 3.
        QTest::newRow("numeric with its kind") << 0x50003u << "Numeric";
        // A code without a name of its own falls back to Undefined, just as an unknown code does.
        QTest::newRow("no name of its own") << 13u << "Undefined";
        QTest::newRow("unknown") << 0xBEEFu << "Undefined";
    }

    void dataTypeNames()
    {
        QFETCH(uint, code);
        QFETCH(QString, name);
        QCOMPARE(DataTypeName(code), name);
    }

    void propertiesShowTheFieldsAndChangeNothing()
    {
        const QString url = QStringLiteral("orvek://localhost/boiler/temperature");
        int helps = 0;
        // The fields are the URL, the type code, the description and the access rights; the
        // callback counts presses of Help.
        PropertiesSheet sheet({url, 0x1009, QStringLiteral("QV Network Real Time Point"), 0x2},
                              [&] { ++helps; });
        sheet.show();
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Orvek Properties"));
        auto* tabs = sheet.findChild<QTabWidget*>();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Variable Properties"));
        QCOMPARE(sheet.findChild<QGroupBox*>()->title(), QStringLiteral("Access Rights"));

        const std::pair<const char*, QString> edits[] = {
            {"1002", url}, {"702", QStringLiteral("Raw Byte Data")}, {"1007", QStringLiteral("QV Network Real Time Point")}};
        for (const auto& [id, text] : edits) {
            auto* edit = Control<QLineEdit>(sheet, id);
            // Typing a letter and erasing it would leave the text unchanged even in an editable
            // box, so isReadOnly is what proves edits are refused.
            QTest::keyClicks(edit, QStringLiteral("x"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QCOMPARE(edit->text(), text);
            QVERIFY(edit->isReadOnly());
        }
        auto* read = Control<QCheckBox>(sheet, "1005");
        auto* write = Control<QCheckBox>(sheet, "1006");
        QTest::mouseClick(read, Qt::LeftButton);
        QTest::mouseClick(write, Qt::LeftButton);
        // The access rights 0x2 are expected to show as write checked and read unchecked, with
        // both boxes disabled so the clicks change neither.
        QVERIFY(!read->isChecked() && !read->isEnabled());
        QVERIFY(write->isChecked() && !write->isEnabled());

        // Control without a type argument finds a button; 12321 stays disabled since nothing on
        // the sheet can change, and 9 calls the help callback.
        QVERIFY(!Control(sheet, "12321")->isEnabled());
        Control(sheet, "9")->click();
        QCOMPARE(helps, 1);
        Control(sheet, "1")->click();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }

    void selectHostAnswersOnlyOnOk()
    {
        {
            CSelectHost dialog(QString(), nullptr);
            dialog.show();
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Host"));
            QCOMPARE(dialog.Host(), std::nullopt);
            QTest::keyClicks(Control<QLineEdit>(dialog, "1008"), QStringLiteral(" plant-7 "));
            Control(dialog, "1")->click();
            // The typed name comes back without its surrounding blanks.
            QCOMPARE(dialog.Host(), std::optional<QString>(QStringLiteral("plant-7")));
        }
        {
            // OK on an emptied edit answers the empty name: browse the default.
            CSelectHost dialog(QStringLiteral("plant-7"), nullptr);
            dialog.show();
            auto* edit = Control<QLineEdit>(dialog, "1008");
            QCOMPARE(edit->text(), QStringLiteral("plant-7"));
            edit->clear();
            Control(dialog, "1")->click();
            QCOMPARE(dialog.Host(), std::optional<QString>(QString()));
        }
        CSelectHost dialog(QString(), nullptr);
        dialog.show();
        QTest::keyClicks(Control<QLineEdit>(dialog, "1008"), QStringLiteral("elsewhere"));
        // Cancel answers no host even after text was typed.
        Control(dialog, "2")->click();
        QCOMPARE(dialog.Host(), std::nullopt);
    }
};

QTEST_MAIN(PropertiesDialogsTest)
#include "PropertiesDialogsTest.moc"
