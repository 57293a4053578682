/*
 * Runs the True/False write prompt for a logical item. The constructor derives the item's present
 * state from its last value and quality text. When that state is known, it becomes both the last
 * written value and the choice. Otherwise forceWrite_ stays true, so the first OK or Apply writes
 * whatever is chosen. Radio clicks update choice_, and UpdateApply keeps Apply enabled only while
 * a write would change something.
 */
#include "dialogs/TFSelectDlg.h"

#include "dialogs/DialogParts.h"
#include "fen/Exception.h"
#include "resources/StringTable.h"
#include "views/watchlist/CellText.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace qv::dialogs {
namespace {

constexpr std::uint32_t kTrueText = 61312;
// Quality word of an item whose value is not known.
constexpr std::uint64_t kNoKnownValue = 0x40;

/// The item's state as its Value cell shows it unmasked: True for "1" or
/// "True"; nothing while no value is known or when it has no text.
std::optional<bool> KnownState(const value::VarData& lastValue, const std::string& qualityText)
{
    // A Null value, or a quality text equal to the one the watch list shows for an unknown value,
    // means the state cannot be read.
    if (lastValue.Code() == value::TypeCode::Null || qualityText == views::QualityCellText(kNoKnownValue, 0))
        return std::nullopt;
    std::string text;
    try {
        // Every digit, so that only a value of exactly 1 reads as True.
        text = views::FormatValueText(lastValue, 17, false);
    } catch (const fen::exception::Exception&) {
        // A value that cannot be formatted is treated as unknown, so the exception does not leave
        // the constructor.
        return std::nullopt;
    }
    // Any other text, such as "0" or "2", reads as False.
    return text == "1" || text == resources::FindString(kTrueText).value_or("True");
}

} // namespace

TFSelectDlg::TFSelectDlg(const value::VarData& lastValue, const std::string& qualityText,
                         std::function<void(const value::VarData&)> write, QWidget* parent)
    : QDialog(parent),
      write_(std::move(write)),
      falseRadio_(new QRadioButton(QStringLiteral("False"), this)),
      trueRadio_(new QRadioButton(QStringLiteral("True"), this)),
      apply_(nullptr)
{
    setWindowTitle(DialogTitle(143));
    if (const auto state = KnownState(lastValue, qualityText)) {
        lastWritten_ = *state;
        choice_ = *state;
        forceWrite_ = false;
    }

    falseRadio_->setObjectName(QStringLiteral("1021"));
    trueRadio_->setObjectName(QStringLiteral("1022"));
    auto* group = new QButtonGroup(this);
    group->addButton(falseRadio_);
    group->addButton(trueRadio_);
    (lastWritten_ ? trueRadio_ : falseRadio_)->setChecked(true);
    // clicked fires on a user's click but not on the setChecked above, so the initial check leaves
    // choice_ and Apply as the constructor set them.
    connect(falseRadio_, &QRadioButton::clicked, this, [this] { Choose(false); });
    connect(trueRadio_, &QRadioButton::clicked, this, [this] { Choose(true); });

    QDialogButtonBox* buttons = AddButtonRow(*this, true);
    // Cancel becomes the default button in place of OK, so pressing Enter closes the dialog
    // without writing.
    buttons->findChild<QPushButton*>(QLatin1String(kOkButtonName))->setDefault(false);
    buttons->findChild<QPushButton*>(QLatin1String(kCancelButtonName))->setDefault(true);
    apply_ = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole);
    apply_->setObjectName(QStringLiteral("1062"));
    connect(apply_, &QPushButton::clicked, this, &TFSelectDlg::Apply);
    UpdateApply();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(falseRadio_);
    layout->addWidget(trueRadio_);
    layout->addWidget(buttons);
}

void TFSelectDlg::Choose(bool choice)
{
    choice_ = choice;
    UpdateApply();
}

// For example, with a known state of True and True chosen, Apply is disabled. Clicking False
// enables it, and clicking True again disables it.
void TFSelectDlg::UpdateApply() { apply_->setEnabled(forceWrite_ || lastWritten_ != choice_); }

void TFSelectDlg::Apply()
{
    write_(value::VarData::MakeLogical(choice_));
    lastWritten_ = choice_;
    forceWrite_ = false;
    // After a write, lastWritten_ equals choice_ and forceWrite_ is cleared, so Apply stays
    // disabled until the choice changes.
    UpdateApply();
}

void TFSelectDlg::accept()
{
    // This is the same condition that enables Apply, so OK writes only when Apply would have been
    // enabled.
    if (forceWrite_ || lastWritten_ != choice_)
        Apply();
    QDialog::accept();
}

} // namespace qv::dialogs
