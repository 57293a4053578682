/*
 * Runs the column chooser. Each of its six check boxes is tied by a toggled connection to one bit
 * of the mask, so mask_ follows the boxes while the chooser is open. The given mask, cut to bits 0
 * to 5, is kept as initialMask_. Cancel rechecks the boxes from it, and OK refuses an empty mask
 * by calling the warning sink.
 */
#include "dialogs/SelectColumns.h"

#include "dialogs/DialogParts.h"
#include "dialogs/WarnColumn.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace qv::dialogs {
namespace {

struct ColumnBox {
    const char* id;
    const char* label;
    // The mask bit the box stands for. Each entry uses a different one of bits 0 to 5.
    std::uint8_t bit;
};

// In the order of the watch list's columns.
constexpr std::array<ColumnBox, 6> kBoxes = {
    ColumnBox{"1025", "Full Name", 0x01},
    ColumnBox{"1029", "Varnet (Short Name)", 0x02},
    ColumnBox{"1030", "Value", 0x04},
    ColumnBox{"1028", "Time", 0x08},
    ColumnBox{"1026", "Quality", 0x10},
    ColumnBox{"1027", "Atributes", 0x20},
};

void ShowWarnColumn(QWidget* parent)
{
    WarnColumn warning(parent);
    warning.exec();
}

} // namespace

CSelectColumns::CSelectColumns(std::uint8_t mask, QWidget* parent)
    : QDialog(parent),
      initialMask_(static_cast<std::uint8_t>(mask & kColumnBits)),
      mask_(initialMask_),
      warningSink_(ShowWarnColumn)
{
    setWindowTitle(DialogTitle(152));
    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < kBoxes.size(); ++i) {
        const ColumnBox& entry = kBoxes[i];
        auto* box = new QCheckBox(QString::fromLatin1(entry.label), this);
        boxes_[i] = box;
        box->setObjectName(QLatin1String(entry.id));
        // For example, a given mask of 0xC5 is cut to 0x05, so only Full Name and Value start
        // checked.
        box->setChecked((mask_ & entry.bit) != 0);
        const std::uint8_t bit = entry.bit;
        connect(box, &QCheckBox::toggled, this, [this, bit](bool checked) {
            // Sets or clears only this box's bit and leaves the other bits as they are.
            mask_ = static_cast<std::uint8_t>(checked ? (mask_ | bit) : (mask_ & ~bit));
        });
        layout->addWidget(box);
    }
    layout->addWidget(AddButtonRow(*this, true));
}

void CSelectColumns::SetWarningSink(WarningSink sink)
{
    warningSink_ = sink ? std::move(sink) : WarningSink(ShowWarnColumn);
}

void CSelectColumns::accept()
{
    if (mask_ == 0) {
        // The chooser stays open, so the user must check a box or cancel.
        warningSink_(this);
        return;
    }
    QDialog::accept();
}

void CSelectColumns::reject()
{
    // The boxes' toggles bring the mask back with them.
    for (std::size_t i = 0; i < kBoxes.size(); ++i)
        boxes_[i]->setChecked((initialMask_ & kBoxes[i].bit) != 0);
    // The boxes are reset before the dialog closes, so Mask() already gives the initial mask when
    // exec returns.
    QDialog::reject();
}

} // namespace qv::dialogs
