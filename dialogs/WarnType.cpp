/*
 * Builds the confirmation shown before a non-numeric text is written to a numeric item. The row's
 * OK accepts and Cancel rejects, so exec() tells the caller whether to go ahead.
 */
#include "dialogs/WarnType.h"

#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::dialogs {

WarnType::WarnType(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(DialogTitle(153));
    auto* text = new QLabel(QStringLiteral("You are attempting to write a non-numeric value to a numeric variable. "
                                           "Proceeding will result in writing a '0' to the variable."),
                            this);
    // Word wrap keeps the long message from stretching the box into a single wide line.
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(AddButtonRow(*this, true));
}

} // namespace qv::dialogs
