/*
 * Runs the write-text page and the sheet that holds it. Every text change marks the page modified,
 * and the page's modifiedChanged signal drives whether the sheet's Apply button is enabled. Apply
 * and OK send the text through writeValue_. A write that goes ahead records the text and clears
 * the modified mark, and OK skips the write when the text equals the last one written.
 */
#include "dialogs/WriteBox.h"

#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace qv::dialogs {

CWriteBox::CWriteBox(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this))
{
    edit_->setObjectName(QStringLiteral("1013"));
    edit_->setMaxLength(kMaxTextLength);
    // This fires for text set from code as well as for typing.
    connect(edit_, &QLineEdit::textChanged, this, [this] { SetModified(true); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addStretch();
}

QString CWriteBox::Text() const { return edit_->text(); }

void CWriteBox::SetModified(bool modified)
{
    // Repeated calls with the same value emit nothing, so listeners see only real changes.
    if (modified == modified_)
        return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

WriteSheet::WriteSheet(std::function<bool(const std::string&, QWidget*)> writeValue, std::function<void()> help,
                       QWidget* parent)
    : QDialog(parent), writeValue_(std::move(writeValue)), page_(new CWriteBox), apply_(nullptr)
{
    setWindowTitle(QString());
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page_, DialogTitle(130));

    const SheetButtons buttons = AddSheetButtonRow(*this, std::move(help));
    apply_ = buttons.apply;
    // The write's result is dropped here. A turned-down write leaves Apply enabled, because the
    // page stays modified.
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(page_, &CWriteBox::modifiedChanged, apply_, &QPushButton::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons.row);
}

bool WriteSheet::Apply()
{
    const QString text = page_->Text();
    // toStdString converts the text to UTF-8. When the callback returns false, nothing is recorded
    // and the page stays modified.
    if (!writeValue_(text.toStdString(), page_))
        return false;
    lastWritten_ = text;
    page_->SetModified(false);
    return true;
}

void WriteSheet::accept()
{
    // A text already written as it stands needs no second write.
    const bool written = lastWritten_ && *lastWritten_ == page_->Text();
    // For example, OK right after a successful Apply of the same text closes without writing
    // again. A turned-down write keeps the sheet open.
    if (written || Apply())
        QDialog::accept();
}

} // namespace qv::dialogs
