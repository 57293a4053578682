#pragma once
/// \file
/// The editor that writes a 32-bit bit field, one check box per bit.

#include "value/VarData.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qv::dialogs {

/// Modal editor titled "Dialog": check boxes "Bit 1" (1027, least
/// significant) to "Bit 32" (1058) from left to right, a hex box (1061, at
/// most 10 characters), OK (the default button), Cancel and Apply (1062).
/// Every path that uses the word first reads a pending edit of the hex box;
/// a text that is no 32-bit hex number is refused with a message and the
/// box goes back to the last valid word.
class BitArrayDialog final : public QDialog {
    Q_OBJECT

public:
    /// Writes go to `write` as bit-field numerics; the boxes start from `word`.
    BitArrayDialog(std::uint32_t word, std::function<void(const value::VarData&)> write, QWidget* parent = nullptr);

    /// The word `text` stands for: an optional "0x" (either case) and at
    /// most 8 hex digits (either case); nothing for any other text.
    static std::optional<std::uint32_t> ParseHexText(const QString& text);

    /// The message that refuses a hex text.
    static QString RangeMessage();

public slots:
    /// Reads the hex box and, when it is valid, writes any unwritten change
    /// and closes; an invalid text keeps the dialog open without writing.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ToggleBit(int bit);
    void Apply();
    /// Makes the word from the hex box. False (after the message, with the
    /// box reverted to the word) when the text is refused.
    bool ReadHexBox();
    /// Shows the word in the hex box and the check boxes.
    void Refresh();

    std::function<void(const value::VarData&)> write_;
    std::uint32_t word_;
    std::array<QCheckBox*, 32> bits_{};
    QLineEdit* hexBox_;
    QPushButton* apply_;
    bool reading_ = false;
};

} // namespace qv::dialogs
