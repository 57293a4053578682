/*
 * Runs the prompt for a count of digits. The edit starts with the current count selected. OK
 * passes the text through RefusalFor before the count is stored. A refused text goes to the
 * refusal sink, and the dialog stays open. The sink can be replaced, and passing a null sink
 * brings back the default warning box.
 */
#include "dialogs/DigitDlg.h"

#include "dialogs/DialogParts.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qv::dialogs {
namespace {

void ShowRefusalBox(QWidget* parent, const QString& message)
{
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), message);
}

} // namespace

DigitDlg::DigitDlg(std::uint32_t digits, QWidget* parent)
    : QDialog(parent), edit_(new QLineEdit(this)), digits_(digits), refusalSink_(ShowRefusalBox)
{
    setWindowTitle(DialogTitle(151));
    edit_->setObjectName(QStringLiteral("1013"));
    edit_->setText(QString::number(digits));
    edit_->selectAll();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(AddButtonRow(*this, true));
}

std::optional<QString> DigitDlg::RefusalFor(const QString& text)
{
    const QString digits = text.trimmed();
    const bool wholeNumber = !digits.isEmpty()
        && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // Only ASCII digits count, so a sign, a decimal point, or an empty or blank text is refused
    // here. For example, " 07 " trims to "07" and passes this check.
    if (!wholeNumber)
        return QStringLiteral("Please enter an unsigned integer.");
    // A count too long for 64 bits is still a number, just far out of range.
    bool fits = false;
    const qulonglong value = digits.toULongLong(&fits);
    // For example, "13" or "00" gets the range message, and so does a 25-digit text whose overflow
    // makes toULongLong report failure.
    if (!fits || value < kMinDigits || value > kMaxDigits)
        return QStringLiteral("Please enter an integer between %1 and %2.").arg(kMinDigits).arg(kMaxDigits);
    return std::nullopt;
}

void DigitDlg::SetRefusalSink(RefusalSink sink)
{
    refusalSink_ = sink ? std::move(sink) : RefusalSink(ShowRefusalBox);
}

void DigitDlg::accept()
{
    const QString text = edit_->text();
    if (const auto refusal = RefusalFor(text)) {
        refusalSink_(this, *refusal);
        // Focus returns to the edit with its text selected, so the next keystrokes replace the
        // refused count.
        edit_->setFocus(Qt::OtherFocusReason);
        edit_->selectAll();
        return;
    }
    // The text has already passed RefusalFor, so toUInt reads a value from 1 to 12 here.
    digits_ = text.trimmed().toUInt();
    QDialog::accept();
}

} // namespace qv::dialogs
