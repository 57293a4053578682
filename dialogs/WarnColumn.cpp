/*
 * Builds the warning shown when the column chooser is confirmed with no column chosen. It has a
 * fixed message, a title from dialog resource 169 and a row with OK alone, so the box can only be
 * acknowledged.
 */
#include "dialogs/WarnColumn.h"

#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::dialogs {

WarnColumn::WarnColumn(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(DialogTitle(169));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select at least one column."), this));
    layout->addWidget(AddButtonRow(*this, false));
}

} // namespace qv::dialogs
