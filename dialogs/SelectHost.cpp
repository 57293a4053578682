/*
 * Runs the host prompt. It is preset with the current host, selected so that typing replaces it.
 * The entry is read back only after the dialog has closed with OK.
 */
#include "dialogs/SelectHost.h"

#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::dialogs {

CSelectHost::CSelectHost(const QString& host, QWidget* parent) : QDialog(parent), edit_(new QLineEdit(host, this))
{
    setWindowTitle(DialogTitle(136));
    edit_->setObjectName(QStringLiteral("1008"));
    edit_->selectAll();

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Hostname:"), edit_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(AddButtonRow(*this, true));
}

std::optional<QString> CSelectHost::Host() const
{
    // result() stays at its Rejected default while the prompt is open, so an open prompt also
    // gives nothing.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    // A pasted name often carries a blank that no host name has.
    return edit_->text().trimmed();
}

} // namespace qv::dialogs
