/*
 * Runs the prompt that registers a computer through the machine registry. OK hands the typed name
 * to RegisterComputer as UTF-16. The prompt closes only when the outcome is Registered, and keeps
 * that name for RegisteredName. A refusal is shown in a warning box, and a store failure in an
 * error box built from two string-table entries; in both cases the prompt stays open with the text
 * selected. InvokeRegisterMachineDialog runs the prompt and maps its exec result to the two public
 * result codes.
 */
#include "dialogs/RegisterComputerDlg.h"

#include "dialogs/DialogParts.h"
#include "network/registration/MachineRegistry.h"
#include "resources/StringTable.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qv::dialogs {
namespace {

namespace registration = network::registration;

constexpr std::uint32_t kCannotCreateKeyText = 201;
constexpr std::uint32_t kRegisteringFailedText = 202;

QString StringText(std::uint32_t id)
{
    // A string id that the table lacks gives an empty text rather than a failure.
    const std::string_view text = resources::FindString(id).value_or(std::string_view());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

RegisterComputerDlg::RegisterComputerDlg(QWidget* parent) : QDialog(parent), edit_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Register Computer"));
    edit_->setObjectName(QStringLiteral("computerName"));
    auto* label = new QLabel(QStringLiteral("&Computer name or address:"), this);
    label->setBuddy(edit_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(AddButtonRow(*this, true));
}

void RegisterComputerDlg::accept()
{
    const QString name = edit_->text();
    const registration::RegisterOutcome outcome = registration::RegisterComputer(name.toStdU16String());
    switch (outcome.status) {
    case registration::RegisterOutcome::Status::Registered:
        registered_ = name;
        // Only this case returns. The other two cases fall through to refocus the edit, so the
        // user can correct the name or cancel.
        QDialog::accept();
        return;
    case registration::RegisterOutcome::Status::Refused:
        QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                             QString::fromStdU16String(outcome.message));
        break;
    case registration::RegisterOutcome::Status::Failed:
        ShowStoreFailure(QString::fromStdU16String(outcome.message));
        break;
    }
    edit_->setFocus(Qt::OtherFocusReason);
    edit_->selectAll();
}

void RegisterComputerDlg::ShowStoreFailure(const QString& reason)
{
    // One box says it all: what failed as its headline, the likely cause
    // below it, and the store's own reason last.
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    StringText(kRegisteringFailedText), QMessageBox::Ok, this);
    QString details = StringText(kCannotCreateKeyText);
    // An empty reason from the store adds nothing, so the details are just the cause text with no
    // trailing blank lines.
    if (!reason.isEmpty())
        details += QStringLiteral("\n\n") + reason;
    box.setInformativeText(details);
    box.exec();
}

int InvokeRegisterMachineDialog(QWidget* parent)
{
    RegisterComputerDlg dialog(parent);
    // Any result other than Accepted counts as cancelled, including a close through the window's
    // close button.
    return dialog.exec() == QDialog::Accepted ? kComputerRegistered : kRegistrationCancelled;
}

} // namespace qv::dialogs
