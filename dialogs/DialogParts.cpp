/*
 * Builds the pieces shared by the option dialogs: a title looked up by dialog id, and the button
 * rows each dialog adds below its content. Each row is a QDialogButtonBox parented to the dialog.
 * Its accepted and rejected signals drive the dialog's virtual accept and reject, so a subclass's
 * override of either runs when OK or Cancel is pressed. The sheet row adds Apply and Help, and
 * neither of them closes the dialog.
 */
#include "dialogs/DialogParts.h"

#include "resources/DialogTable.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <utility>

namespace qv::dialogs {

QString DialogTitle(std::uint32_t id)
{
    const auto title = resources::FindDialogTitle(id);
    // An id that the dialog table does not know yields an empty title rather than a failure.
    if (!title)
        return {};
    return QString::fromUtf8(title->data(), static_cast<qsizetype>(title->size()));
}

QDialogButtonBox* AddButtonRow(QDialog& dialog, bool withCancel)
{
    auto* buttons = new QDialogButtonBox(&dialog);
    // Texts are set here rather than taken from the standard buttons, whose
    // wording follows the installed translation.
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QLatin1String(kOkButtonName));
    // OK is the default button, so Enter accepts. A caller that wants another default changes it
    // afterwards by the buttons' object names.
    ok->setDefault(true);
    if (withCancel) {
        QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QLatin1String(kCancelButtonName));
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

SheetButtons AddSheetButtonRow(QDialog& dialog, std::function<void()> help)
{
    QDialogButtonBox* buttons = AddButtonRow(dialog, true);
    QPushButton* apply = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    apply->setObjectName(QLatin1String(kApplyButtonName));
    apply->setEnabled(false);
    QPushButton* helpButton = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    helpButton->setObjectName(QLatin1String(kHelpButtonName));
    QObject::connect(helpButton, &QPushButton::clicked, &dialog, [help = std::move(help)] {
        if (help)
            help();
    });
    return {buttons, apply};
}

} // namespace qv::dialogs
