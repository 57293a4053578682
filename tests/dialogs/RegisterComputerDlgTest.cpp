/*
 * Exercises the dialog that registers a computer name in the machine registry, both through
 * InvokeRegisterMachineDialog and by driving a RegisterComputerDlg directly. Each test runs with a
 * fresh TemporaryHome and a FixedHostName of plant-self, made in init and dropped in cleanup, so
 * registrations do not carry over between tests. Message boxes and prompts are handled by
 * zero-delay timers queued before the click that opens them. The click blocks in the box's modal
 * loop, and the timer runs there, reads or answers the box and closes it.
 */
#include "DialogControls.h"
#include "dialogs/RegisterComputerDlg.h"
#include "network/registration/MachineRegistry.h"

#include "support/FixedHostName.h"
#include "support/TemporaryHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

using qv::dialogs::InvokeRegisterMachineDialog;
using qv::dialogs::RegisterComputerDlg;
using qv::network::registration::RegisteredComputers;

using qv::test::Control;

namespace {

/// What a message box showed before it was dismissed.
struct ShownBox {
    // The defaults stand when no box showed, so a missing box fails the comparisons.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString informative;
};

/// Dismisses the next message box as soon as it shows and notes what it said.
void DismissNextBox(QObject* context, ShownBox& shown)
{
    // shown is captured by reference, so it must outlive the timer; here the timer fires during
    // the click that follows, while the caller's ShownBox still exists.
    QTimer::singleShot(0, context, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = {box->icon(), box->text(), box->informativeText()};
        box->close();
    });
}

/// Types `name` into the modal prompt once it shows and presses `button`.
void AnswerPrompt(QObject* context, const QString& name, const char* button)
{
    // Captured by value, since the timer fires only after the caller has returned.
    QTimer::singleShot(0, context, [name, button] {
        QWidget* prompt = QApplication::activeModalWidget();
        if (!prompt)
            return;
        QTest::keyClicks(Control<QLineEdit>(*prompt, "computerName"), name);
        Control<QPushButton>(*prompt, button)->click();
    });
}

std::vector<std::u16string> Names(std::initializer_list<const char16_t*> names)
{
    // RegisteredComputers answers UTF-16 strings, so the expected names are built the same way.
    return {names.begin(), names.end()};
}

} // namespace

class RegisterComputerDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The home is made before the host name and dropped after it, the reverse of the order of
        // release in cleanup.
        home_ = std::make_unique<qv::test::TemporaryHome>();
        self_ = std::make_unique<qv::test::FixedHostName>("plant-self");
    }
    void cleanup()
    {
        self_.reset();
        home_.reset();
    }

    void invokeAnswersOneOnRegisteringAndTwoOnCancel()
    {
        AnswerPrompt(this, QStringLiteral("plant-a"), "1");
        // Registering answers 1 and cancelling answers 2; only the first name reaches the
        // registry.
        QCOMPARE(InvokeRegisterMachineDialog(nullptr), 1);
        AnswerPrompt(this, QStringLiteral("plant-b"), "2");
        QCOMPARE(InvokeRegisterMachineDialog(nullptr), 2);
        QCOMPARE(RegisteredComputers(), Names({u"plant-a"}));
    }

    void refusedNamesAreExplainedAndThePromptStaysOpen()
    {
        QVERIFY(qv::network::registration::RegisterComputer(u"plant-a").status
                == qv::network::registration::RegisterOutcome::Status::Registered);
        RegisterComputerDlg dialog(nullptr);
        dialog.show();
        auto* edit = Control<QLineEdit>(dialog, "computerName");
        // The duplicate check ignores case, since Plant-A is refused against plant-a, and so does
        // the check against this computer's own name plant-self.
        const struct {
            const char* typed;
            const char* message;
        } refusals[] = {
            {"", "Please enter the name or the address of a computer."},
            {"plant a", "A computer name cannot contain spaces."},
            {"Plant-A", "\"Plant-A\" is already registered."},
            {"PLANT-SELF", "\"PLANT-SELF\" is this computer, which is always shown as localhost."},
        };
        for (const auto& refusal : refusals) {
            edit->setText(QString::fromUtf8(refusal.typed));
            ShownBox shown;
            DismissNextBox(this, shown);
            Control<QPushButton>(dialog, "1")->click();
            QCOMPARE(shown.icon, QMessageBox::Warning);
            QCOMPARE(shown.text, QString::fromUtf8(refusal.message));
            QVERIFY(dialog.isVisible());
            // A refused name stays in the edit for correcting.
            QCOMPARE(edit->text(), QString::fromUtf8(refusal.typed));
        }
        QVERIFY(dialog.RegisteredName().isEmpty());

        edit->setText(QStringLiteral("plant-b"));
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.RegisteredName(), QStringLiteral("plant-b"));
        QCOMPARE(RegisteredComputers(), Names({u"plant-a", u"plant-b"}));
    }

    void storeThatCannotBeChangedIsReportedInOneBox()
    {
        // The lock file sits in the temporary home; any leftover is removed first so mkfifo does
        // not fail on an existing path.
        const std::string lock = (home_->Home() / "HKEY_LOCAL_MACHINE.reg.lock").string();
        std::filesystem::remove(lock);
        // A named pipe in place of the lock file makes registering fail, which must come back as
        // one critical box mentioning the lock while the dialog stays open.
        QCOMPARE(::mkfifo(lock.c_str(), 0600), 0);

        RegisterComputerDlg dialog(nullptr);
        dialog.show();
        Control<QLineEdit>(dialog, "computerName")->setText(QStringLiteral("plant-a"));
        ShownBox shown;
        DismissNextBox(this, shown);
        Control<QPushButton>(dialog, "1")->click();
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.text, QStringLiteral("Error Registering Host!"));
        QVERIFY(shown.informative.startsWith(QStringLiteral(
            "Can't create key to represent host.\nDo you have access to add subkeys to this computer's system "
            "registry?\n\n")));
        QVERIFY(shown.informative.contains(QStringLiteral("lock")));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.RegisteredName().isEmpty());

        Control<QPushButton>(dialog, "2")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Removing the pipe again lets the registry be read, and it holds no names.
        std::filesystem::remove(lock);
        QVERIFY(RegisteredComputers().empty());
    }

private:
    std::unique_ptr<qv::test::TemporaryHome> home_;
    std::unique_ptr<qv::test::FixedHostName> self_;
};

QTEST_MAIN(RegisterComputerDlgTest)
#include "RegisterComputerDlgTest.moc"
