/*
 * Builds the about box: the application icon at 32 pixels beside a one-line product label, above
 * the shared button row.
 */
#include "dialogs/AboutDlg.h"

#include "dialogs/DialogParts.h"
#include "resources/icons/Icons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::dialogs {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(DialogTitle(100));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(resources::ApplicationIcon().pixmap(32, 32));
    auto* product = new QLabel(QStringLiteral("Quorvane Flowbench Varnet Monitor"), this);
    product->setObjectName(QStringLiteral("product"));

    auto* line = new QHBoxLayout;
    line->addWidget(icon);
    // The stretch factor gives the label the spare width, so the icon keeps its size.
    line->addWidget(product, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(line);
    layout->addWidget(AddButtonRow(*this, false));
}

} // namespace qv::dialogs
