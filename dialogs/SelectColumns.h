#pragma once
/// \file
/// The chooser of the watch list's visible columns.

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;

namespace qv::dialogs {

/// Modal chooser titled "Select Columns": one check box per watch-list
/// column, each standing for one bit of the column mask (bit n: column n).
/// The boxes are named by their ids: "1025" Full Name (bit 0), "1029"
/// Varnet (Short Name) (bit 1), "1030" Value (bit 2), "1028" Time (bit 3),
/// "1026" Quality (bit 4), "1027" Atributes (bit 5). OK with no column
/// chosen warns and keeps the chooser open.
class CSelectColumns : public QDialog {
    Q_OBJECT

public:
    /// The bits of the mask that stand for columns.
    static constexpr std::uint8_t kColumnBits = 0x3F;

    /// Tells the user that no column is chosen; the default shows a
    /// `WarnColumn` modally over `parent`.
    using WarningSink = std::function<void(QWidget* parent)>;

    /// A chooser with the boxes of `mask`'s set bits checked. Bits 6 and 7
    /// stand for no column and are dropped.
    CSelectColumns(std::uint8_t mask, QWidget* parent);

    /// The chosen mask (bits 0 to 5 only): the boxes' state while the chooser
    /// is open or after OK, the given mask again after Cancel.
    std::uint8_t Mask() const noexcept { return mask_; }

    /// Routes the no-column warning to `sink` instead of the warning box.
    void SetWarningSink(WarningSink sink);

public slots:
    /// Closes with OK unless no column is chosen, which warns instead.
    void accept() override;
    /// Closes without changes: the mask goes back to the given one.
    void reject() override;

private:
    std::array<QCheckBox*, 6> boxes_{};
    std::uint8_t initialMask_;
    std::uint8_t mask_;
    WarningSink warningSink_;
};

} // namespace qv::dialogs
