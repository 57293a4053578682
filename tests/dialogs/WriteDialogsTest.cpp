/*
 * Drives the dialogs that write a value to a network item: the true/false chooser, the 32-bit
 * array dialog with its hex box, and the write sheet with its non-numeric warning. Each dialog
 * gets a write callback in place of a network, and Writes keeps every value written so the tests
 * can check what OK and Apply sent and in what order. Dialogs are shown and made active first so
 * focus and keyboard input behave as for a user. Modal boxes are answered by ModalAnswer from
 * inside their own event loop. A recurring rule is that OK writes only a value that Apply has not
 * already written.
 */
#include "DialogControls.h"
#include "dialogs/BitArrayDialog.h"
#include "dialogs/TFSelectDlg.h"
#include "dialogs/WarnType.h"
#include "dialogs/WriteBox.h"
#include "views/watchlist/CellText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using qv::dialogs::BitArrayDialog;
using qv::dialogs::TFSelectDlg;
using qv::dialogs::WarnType;
using qv::dialogs::WriteSheet;
using qv::value::VarData;
using Texts = std::vector<std::string>;

// Registering VarData as a metatype lets it be a QTest data column.
Q_DECLARE_METATYPE(VarData)

using qv::test::Control;

namespace {

// Bit n, counted from 1 to 32, has the check box id 1026 + n, so bit 1 is 1027 and bit 32 is 1058.
QCheckBox* Bit(QWidget& dialog, int bit) { return Control<QCheckBox>(dialog, QString::number(1026 + bit)); }

/// Clicks a push button in its middle, a check box or radio on its
/// indicator (near the left edge, however wide the layout makes it).
void Click(QWidget& dialog, const QString& id)
{
    QAbstractButton* button = Control(dialog, id);
    const bool push = qobject_cast<QPushButton*>(button) != nullptr;
    QTest::mouseClick(button, Qt::LeftButton, {}, push ? QPoint() : QPoint(6, button->height() / 2));
}

void ShowActive(QWidget& dialog)
{
    dialog.show();
    // The window is made active and waited for, since key clicks and focus checks need an active
    // window; a dialog that never becomes active ends the run.
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitForWindowActive(&dialog))
        qFatal("dialog not active");
}

/// Replaces the hex box's text as a user would: click, select all, type.
QLineEdit* TypeHex(BitArrayDialog& dialog, const QString& text)
{
    auto* box = Control<QLineEdit>(dialog, "1061");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Select all then erase empties the box whatever it held, so the typed text replaces the value
    // instead of joining it.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    return box;
}

/// Answers the next modal box from inside its own event loop with the
/// button named `button` (or closes it) and keeps what it showed.
struct ModalAnswer {
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

    void Next(QObject* context, const char* button = nullptr)
    {
        // The lambda captures this, so the ModalAnswer must live until the box shows; if no modal
        // widget is active when the timer fires, nothing is counted.
        QTimer::singleShot(0, context, [this, button] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            ++count;
            title = box->windowTitle();
            if (auto* message = qobject_cast<QMessageBox*>(box)) {
                text = message->text();
                icon = message->icon();
            } else {
                // A box that is not a QMessageBox is read from its first label.
                text = box->findChild<QLabel*>()->text();
            }
            if (button)
                Control(*box, QLatin1String(button))->click();
            else
                box->close();
        });
    }
};

struct Writes {
    std::vector<VarData> values;
    std::function<void(const VarData&)> Sink()
    {
        // The sink captures this, so the Writes must outlive the dialog that calls it.
        return [this](const VarData& value) { values.push_back(value); };
    }
    bool Are(std::initializer_list<VarData> expected) const
    {
        // Lengths must match as well as values, and two values match only with the same type word,
        // so a numeric 1 is not taken for a logical true.
        return std::equal(values.begin(), values.end(), expected.begin(), expected.end(),
                          [](const VarData& a, const VarData& b) {
                              return a.TypeWord() == b.TypeWord() && VarData::Compare(a, b) == 0;
                          });
    }
};

} // namespace

class WriteDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void tfStateComesFromLastValue_data()
    {
        QTest::addColumn<VarData>("value");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("isTrue");
        // The quality text the watch list builds from these arguments; passed in as the quality,
        // it makes the stored value count as unknown, as the last row expects.
        const QString noValue = QString::fromStdString(qv::views::QualityCellText(0x40, 0));
        QTest::newRow("true") << VarData::MakeLogical(true) << "good" << true << true;
        QTest::newRow("false") << VarData::MakeLogical(false) << "good" << true << false;
        QTest::newRow("number one") << VarData::MakeNumeric(1) << "good" << true << true;
        // Only an exact 1 counts as true; a number a little off reads as false.
        QTest::newRow("almost one") << VarData::MakeNumeric(1.0000001) << "good" << true << false;
        QTest::newRow("text True") << VarData("True") << "good" << true << true;
        // The Value cell shows "XXXXX" then; the stored value still counts.
        QTest::newRow("masked") << VarData::MakeLogical(true) << "sensor failure" << true << true;
        // A null value has not arrived, so the state is unknown and no choice is checked.
        QTest::newRow("not arrived") << VarData::MakeTyped(qv::value::TypeCode::Null) << "good" << false << false;
        QTest::newRow("no known value") << VarData::MakeLogical(true) << noValue << false << false;
    }

    void tfStateComesFromLastValue()
    {
        QFETCH(VarData, value);
        QFETCH(QString, quality);
        QFETCH(bool, known);
        QFETCH(bool, isTrue);
        Writes writes;
        TFSelectDlg dialog(value, quality.toStdString(), writes.Sink());
        ShowActive(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Value to Write"));
        QVERIFY(Control<QPushButton>(dialog, "2")->isDefault());
        // Box 1022 shows true; Apply (1062) is enabled only while the state is unknown, since then
        // nothing written yet matches the choice.
        QCOMPARE(Control(dialog, "1022")->isChecked(), isTrue);
        QCOMPARE(Control(dialog, "1062")->isEnabled(), !known);

        // OK writes the choice only while the item's state is unknown.
        Click(dialog, "1");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // With an unknown state 1022 starts unchecked, so the one value written is logical false.
        QVERIFY(known ? writes.values.empty() : writes.Are({VarData::MakeLogical(false)}));
    }

    void tfApplyTracksWhatWasWritten()
    {
        Writes writes;
        TFSelectDlg dialog(VarData::MakeLogical(false), "good", writes.Sink());
        ShowActive(dialog);
        QAbstractButton* apply = Control(dialog, "1062");
        // Choosing true against a last value of false enables Apply; Apply writes it and then
        // stays disabled until the choice differs from what it last wrote.
        Click(dialog, "1022");
        QVERIFY(apply->isEnabled());
        Click(dialog, "1062");
        QVERIFY(!apply->isEnabled());
        Click(dialog, "1021");
        QVERIFY(apply->isEnabled());
        Click(dialog, "1022"); // what Apply wrote
        QVERIFY(!apply->isEnabled());
        Click(dialog, "1");
        // OK after Apply writes nothing more, so the only write is the true from Apply.
        QVERIFY(writes.Are({VarData::MakeLogical(true)}));
    }

    void bitBoxesAndApply()
    {
        Writes writes;
        BitArrayDialog dialog(0xA5, writes.Sink());
        ShowActive(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(Bit(dialog, 32)->text(), QStringLiteral("Bit 32"));
        QVERIFY(Bit(dialog, 1)->x() < Bit(dialog, 2)->x());
        auto* hex = Control<QLineEdit>(dialog, "1061");
        QCOMPARE(hex->text(), QStringLiteral("0x000000A5"));
        // 0xA5 has bits 0, 2, 5 and 7 set, which are boxes 1, 3, 6 and 8 when counted from 1.
        for (int bit = 1; bit <= 32; ++bit)
            QCOMPARE(Bit(dialog, bit)->isChecked(), bit == 1 || bit == 3 || bit == 6 || bit == 8);
        QVERIFY(!Control(dialog, "1062")->isEnabled());

        for (int bit : {3, 6, 8})
            Click(dialog, QString::number(1026 + bit));
        // Clearing boxes 3, 6 and 8 leaves only bit 1, so the hex box shows 0x00000001.
        QCOMPARE(hex->text(), QStringLiteral("0x00000001"));
        QVERIFY(Control(dialog, "1062")->isEnabled());
        Click(dialog, "1027");
        Click(dialog, "1058");
        // Clearing box 1027 (bit 1) and setting box 1058 (bit 32) gives 0x80000000; the boxes
        // change the hex text but write nothing until Apply or OK.
        QCOMPARE(hex->text(), QStringLiteral("0x80000000"));
        QVERIFY(writes.values.empty());

        Click(dialog, "1062");
        QVERIFY(!Control(dialog, "1062")->isEnabled());
        Click(dialog, "1"); // nothing new to write
        // Apply wrote 0x80000000 as a bit field, and OK then had nothing new to write.
        QVERIFY(writes.Are({VarData::MakeBitField(0x80000000u)}));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void hexTextOnLeaving_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: refused
        // Accepted text is shown as 0x with eight upper-case digits, so ff becomes 0x000000FF and
        // a bare prefix reads as zero.
        QTest::newRow("bare digits") << "ff" << "0x000000FF";
        QTest::newRow("capital prefix") << "0Xab" << "0x000000AB";
        QTest::newRow("prefix only") << "0x" << "0x00000000";
        // Nine digits exceed 32 bits; a non-hex digit, an empty box or an x without the leading
        // zero is refused too.
        QTest::newRow("nine digits") << "123456789" << "";
        QTest::newRow("not hex") << "0x12G" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("x without zero") << "x12" << "";
    }

    void hexTextOnLeaving()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Writes writes;
        BitArrayDialog dialog(0x2A, writes.Sink());
        ShowActive(dialog);
        QLineEdit* hex = TypeHex(dialog, typed);
        // Typing alone enables Apply, before the text is read.
        QVERIFY(Control(dialog, "1062")->isEnabled());
        ModalAnswer message;
        message.Next(&dialog);
        // Tab leaves the box, which is when its text is read; a refusal opens the warning box that
        // message answers.
        QTest::keyClick(hex, Qt::Key_Tab);

        if (shown.isEmpty()) {
            QCOMPARE(message.count, 1);
            QCOMPARE(message.text, BitArrayDialog::RangeMessage());
            QCOMPARE(message.icon, QMessageBox::Warning);
            // A refused text brings back the last good value, 0x0000002A, and keeps focus in the
            // box.
            QCOMPARE(hex->text(), QStringLiteral("0x0000002A"));
            QCOMPARE(dialog.focusWidget(), hex);
        } else {
            QCOMPARE(message.count, 0);
            QCOMPARE(hex->text(), shown);
            // Bit 1's box follows the lowest bit of the accepted value, so 0xFF and 0xAB check it
            // and 0x00000000 does not.
            QCOMPARE(Bit(dialog, 1)->isChecked(), (shown.mid(2).toUInt(nullptr, 16) & 1u) != 0);
        }
        QVERIFY(writes.values.empty());
        // The box stops at 10 characters; the reading refuses more anyway.
        QCOMPARE(BitArrayDialog::ParseHexText(QStringLiteral("0x123456789")), std::nullopt);
    }

    void okReadsPendingHexText()
    {
        Writes writes;
        BitArrayDialog dialog(0, writes.Sink());
        ShowActive(dialog);
        Click(dialog, "1027");
        TypeHex(dialog, QStringLiteral("zz"));

        // Refused: no write at all, not even of the clicked bit, and open.
        ModalAnswer message;
        message.Next(&dialog);
        Click(dialog, "1");
        QCOMPARE(message.count, 1);
        QVERIFY(writes.values.empty());
        QVERIFY(dialog.isVisible());
        // The box goes back to 0x00000001, the value set by clicking bit 1.
        QCOMPARE(Control<QLineEdit>(dialog, "1061")->text(), QStringLiteral("0x00000001"));

        TypeHex(dialog, QStringLiteral("c0"));
        Click(dialog, "1");
        // The pending text replaces the clicked bits, so OK writes 0xC0 alone.
        QVERIFY(writes.Are({VarData::MakeBitField(0xC0)}));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void sheetWritesOnlyWhatWasNotWritten()
    {
        Texts written;
        const auto record = [&](const std::string& text, QWidget* page) {
            written.push_back(text);
            // The callback records every text it is asked to write and reports success only when
            // given a page.
            return page != nullptr;
        };
        {
            // OK on an untouched page writes the empty text.
            WriteSheet sheet(record, {});
            ShowActive(sheet);
            QCOMPARE(sheet.windowTitle(), QString());
            QCOMPARE(sheet.findChild<QTabWidget*>()->tabText(0), QStringLiteral("Write Network Item"));
            // Apply (12321) starts disabled while nothing has been typed.
            QVERIFY(!Control(sheet, "12321")->isEnabled());
            Click(sheet, "1");
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        }
        {
            // Edited back to what Apply wrote: OK writes nothing more.
            WriteSheet sheet(record, {});
            ShowActive(sheet);
            auto* edit = Control<QLineEdit>(sheet, "1013");
            QTest::keyClicks(edit, QStringLiteral("12"));
            QVERIFY(Control(sheet, "12321")->isEnabled());
            Click(sheet, "12321");
            QVERIFY(!Control(sheet, "12321")->isEnabled());
            // After Apply wrote 12 it disables; typing 3 and erasing it brings the text back to
            // what was written, so OK adds nothing.
            QTest::keyClicks(edit, QStringLiteral("3"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            Click(sheet, "1");
        }
        WriteSheet sheet(record, {});
        ShowActive(sheet);
        auto* edit = Control<QLineEdit>(sheet, "1013");
        QTest::keyClicks(edit, QStringLiteral("a"));
        Click(sheet, "12321");
        // keyClicks types Latin-1 only; a key event carries any text.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUtf8("\xC3\xBC"), Qt::NoModifier);
        // The edit stops at 1000 characters, so only 998 of the sevens get in after a and ü.
        QTest::keyClicks(edit, QString(1000, u'7'));
        Click(sheet, "1");
        // The four writes are the untouched OK, the Apply of 12, the Apply of a and the final OK.
        QCOMPARE(written.size(), std::size_t(4));
        QCOMPARE((Texts{written[0], written[1], written[2]}), (Texts{"", "12", "a"}));
        // 1000 characters, one of two bytes.
        QCOMPARE(written[3], "a\xC3\xBC" + std::string(998, '7'));
    }

    void sheetCancelledWarningKeepsSheetOpen()
    {
        int writes = 0;
        int helps = 0;
        // The callback shows the non-numeric warning on the page and writes only if it is
        // accepted; returning false tells the sheet the write did not happen.
        WriteSheet sheet([&](const std::string&, QWidget* page) {
            WarnType warning(page);
            if (warning.exec() != QDialog::Accepted)
                return false;
            ++writes;
            return true;
        }, [&] { ++helps; });
        ShowActive(sheet);
        QTest::keyClicks(Control<QLineEdit>(sheet, "1013"), QStringLiteral("abc"));
        Click(sheet, "9");
        QCOMPARE(helps, 1);

        ModalAnswer warning;
        // Button 2 cancels the warning, so nothing is written, the sheet stays open and Apply
        // stays enabled for another try.
        warning.Next(&sheet, "2");
        Click(sheet, "1");
        QCOMPARE(warning.count, 1);
        QCOMPARE(warning.title, QStringLiteral("Warning"));
        QCOMPARE(warning.text, QStringLiteral("You are attempting to write a non-numeric value to a numeric variable. "
                                              "Proceeding will result in writing a '0' to the variable."));
        QCOMPARE(writes, 0);
        QVERIFY(sheet.isVisible());
        QVERIFY(Control(sheet, "12321")->isEnabled());

        // Accepting the warning this time lets the write go through, and OK closes the sheet.
        warning.Next(&sheet, "1");
        Click(sheet, "1");
        QCOMPARE(writes, 1);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(WriteDialogsTest)
#include "WriteDialogsTest.moc"
