/*
 * Drives the digit-count dialog, the column chooser, its warning box, the about box and the
 * resource icons the way a user would, finding each control by its resource id through Control,
 * which ends the run when an id is missing. Data-driven slots pair a _data table with a test that
 * fetches each row in turn. Dialogs that would show their own message boxes get a sink instead, so
 * refusals and warnings are counted rather than blocking. Where the real box must appear, a
 * zero-delay timer queued before the click runs inside the box's modal loop, reads it and closes
 * it.
 */
#include "DialogControls.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/DigitDlg.h"
#include "dialogs/SelectColumns.h"
#include "dialogs/WarnColumn.h"
#include "resources/icons/Icons.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using qv::dialogs::CAboutDlg;
using qv::dialogs::CSelectColumns;
using qv::dialogs::DigitDlg;
using qv::dialogs::WarnColumn;

using qv::test::Control;

namespace {

// The exact refusal texts, shared by the data rows and by the sink check below; the second one
// also states the accepted range of 1 to 12.
const QString kNotANumber = QStringLiteral("Please enter an unsigned integer.");
const QString kOutOfRange = QStringLiteral("Please enter an integer between 1 and 12.");

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void digitRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("zero") << "0" << kOutOfRange;
        QTest::newRow("thirteen") << "13" << kOutOfRange;
        // A number too big for 64 bits still counts as a number and is refused as out of range,
        // while a minus sign makes the text not a number at all.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << kOutOfRange;
        QTest::newRow("letters") << "abc" << kNotANumber;
        QTest::newRow("empty") << "" << kNotANumber;
        QTest::newRow("negative") << "-1" << kNotANumber;
        QTest::newRow("one") << "1" << QString();
        QTest::newRow("twelve") << "12" << QString();
        // Accepted, so blanks around the digits do not count against the text.
        QTest::newRow("blanks around") << " 7 " << QString();
    }

    void digitRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        // value_or turns "no refusal" into an empty string, which matches the empty refusal column
        // of the accepted rows.
        QCOMPARE(DigitDlg::RefusalFor(text).value_or(QString()), refusal);
    }

    void digitOkStaysOpenUntilValid()
    {
        DigitDlg dialog(12, nullptr);
        QStringList shown;
        // The sink takes each refusal text in place of a message box, so the click below returns
        // at once and every message can be checked.
        dialog.SetRefusalSink([&](QWidget*, const QString& message) { shown << message; });
        dialog.show();
        auto* edit = Control<QLineEdit>(dialog, "1013");
        QCOMPARE(edit->text(), QStringLiteral("12"));

        edit->setText(QStringLiteral("13"));
        // Button 1 is the one that accepts; a refused value leaves the dialog shown, puts focus
        // back on the edit and keeps the previous count of 12.
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(shown, QStringList{kOutOfRange});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.focusWidget(), edit);
        QCOMPARE(dialog.Digits(), 12u);

        edit->setText(QStringLiteral("1"));
        Control<QPushButton>(dialog, "1")->click();
        // The valid value adds no second message; the dialog accepts and Digits now answers 1.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Digits(), 1u);
    }

    void digitCancelKeepsCount()
    {
        DigitDlg dialog(4, nullptr);
        Control<QLineEdit>(dialog, "1013")->setText(QStringLiteral("9"));
        // Button 2 rejects; even with 9 typed, Digits keeps the count given to the constructor, 4,
        // and the dialog need not be shown for the click to be handled.
        Control<QPushButton>(dialog, "2")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Digits(), 4u);
    }

    void columnBoxesFollowMask()
    {
        // Bits 6 and 7 stand for no column and do not come back.
        CSelectColumns dialog(0xC0 | 0x15, nullptr);
        QCOMPARE(dialog.Mask(), std::uint8_t{0x15});
        // The table runs in bit order, so 0x15 (bits 0, 2 and 4) checks Full Name, Value and
        // Quality and leaves the other three unchecked.
        const struct {
            const char* id;
            const char* label;
            bool checked;
        } boxes[] = {{"1025", "Full Name", true}, {"1029", "Varnet (Short Name)", false},
                     {"1030", "Value", true},     {"1028", "Time", false},
                     {"1026", "Quality", true},   {"1027", "Atributes", false}};
        for (const auto& box : boxes) {
            auto* control = Control<QCheckBox>(dialog, box.id);
            QCOMPARE(control->text(), QLatin1String(box.label));
            QCOMPARE(control->isChecked(), box.checked);
        }
        Control<QCheckBox>(dialog, "1027")->click();
        Control<QCheckBox>(dialog, "1025")->click();
        // Checking Atributes sets bit 5 (0x20) and unchecking Full Name clears bit 0, so 0x15
        // becomes 0x34.
        QCOMPARE(dialog.Mask(), std::uint8_t{0x34});

        // Cancel puts the boxes and the mask back.
        Control<QPushButton>(dialog, "2")->click();
        QCOMPARE(dialog.Mask(), std::uint8_t{0x15});
        QVERIFY(Control<QCheckBox>(dialog, "1025")->isChecked());
    }

    void noColumnWarnsAndStaysOpen()
    {
        // 0x09 checks Full Name (bit 0) and Time (bit 3); unchecking both leaves no column, so OK
        // warns once through the sink, parented to the chooser, and the chooser stays open.
        CSelectColumns dialog(0x09, nullptr);
        int warnings = 0;
        dialog.SetWarningSink([&](QWidget* parent) {
            QCOMPARE(parent, &dialog);
            ++warnings;
        });
        dialog.show();
        Control<QCheckBox>(dialog, "1025")->click();
        Control<QCheckBox>(dialog, "1028")->click();
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(warnings, 1);
        QVERIFY(dialog.isVisible());

        Control<QCheckBox>(dialog, "1026")->click();
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(warnings, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Quality alone is bit 4, hence 0x10.
        QCOMPARE(dialog.Mask(), std::uint8_t{0x10});
    }

    void warningBoxClosedAnyWayKeepsChooserOpen()
    {
        CSelectColumns dialog(0x40, nullptr); // no column bit set
        dialog.show();
        QString title;
        QString text;
        // Queued before the click, the timer fires inside the warning box's modal loop, which the
        // click blocks on, so the box can be read and closed from there.
        QTimer::singleShot(0, this, [&] {
            QWidget* warning = QApplication::activeModalWidget();
            if (!warning)
                return;
            title = warning->windowTitle();
            if (auto* label = warning->findChild<QLabel*>())
                text = label->text();
            warning->close(); // the title bar's close, not OK
        });
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(title, QStringLiteral("Varnet Monitor"));
        QCOMPARE(text, QStringLiteral("Please select at least one column."));
        QVERIFY(dialog.isVisible());
        // The chooser was never accepted, so its result keeps the rejected value while it stays
        // visible.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void titlesAndAbout()
    {
        // Temporaries are enough here since only the titles set by the constructors are read.
        QCOMPARE(DigitDlg(12, nullptr).windowTitle(), QStringLiteral("Set Digits"));
        QCOMPARE(CSelectColumns(0x3F, nullptr).windowTitle(), QStringLiteral("Select Columns"));
        QCOMPARE(WarnColumn(nullptr).windowTitle(), QStringLiteral("Varnet Monitor"));

        CAboutDlg about(nullptr);
        QCOMPARE(about.windowTitle(), QStringLiteral("About Varnet Monitor"));
        QCOMPARE(Control<QLabel>(about, "product")->text(), QStringLiteral("Quorvane Flowbench Varnet Monitor"));
        // The label's pixmap must come out at 32 by 32 device-independent pixels, whatever the
        // screen's scale.
        QCOMPARE(Control<QLabel>(about, "icon")->pixmap().deviceIndependentSize(), QSizeF(32, 32));
        QCOMPARE(Control<QPushButton>(about, "1")->text(), QStringLiteral("OK"));
    }

    void iconsDraw()
    {
        const QList<QIcon> icons = {
            qv::resources::ApplicationIcon(), qv::resources::RowImage(0),       qv::resources::RowImage(1),
            qv::resources::RowImage(2),       qv::resources::RowImage(3),       qv::resources::ToolBarIcon(57600),
            qv::resources::ToolBarIcon(57601), qv::resources::ToolBarIcon(57603)};
        QList<QImage> drawn;
        for (const QIcon& icon : icons) {
            QVERIFY(!icon.isNull());
            const QImage image = icon.pixmap(16, 16).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            // Comparing the 16 by 16 images pixel by pixel catches two indices or ids that end up
            // drawing the same picture.
            QVERIFY(!drawn.contains(image)); // each icon looks different
            drawn << image;
        }
        // Row image 7 draws the same as row image 0, and toolbar id 57602 gives no icon, unlike
        // the ids listed above.
        QVERIFY(qv::resources::RowImage(7).pixmap(16, 16).toImage() == qv::resources::RowImage(0).pixmap(16, 16).toImage());
        QVERIFY(qv::resources::ToolBarIcon(57602).isNull());
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs each private slot as a test; the
// moc include is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
