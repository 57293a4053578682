#pragma once
/// \file
/// The decimal-places prompt of the watch list's numeric values.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;

namespace qv::dialogs {

/// Modal prompt for the number of significant digits (1 to 12), titled
/// "Set Digits". The edit is named "1013". OK keeps the dialog open with a
/// message until the edit holds an acceptable count.
class DigitDlg : public QDialog {
    Q_OBJECT

public:
    /// Smallest and largest count the prompt accepts.
    static constexpr std::uint32_t kMinDigits = 1;
    static constexpr std::uint32_t kMaxDigits = 12;

    /// Shows a refusal message to the user; the default is a warning box.
    using RefusalSink = std::function<void(QWidget* parent, const QString& message)>;

    /// A prompt showing `digits`.
    DigitDlg(std::uint32_t digits, QWidget* parent);

    /// The count: the one given until OK accepts a new one.
    std::uint32_t Digits() const noexcept { return digits_; }

    /// The message refusing `text` as a count, or nothing when `text`
    /// (surrounding blanks aside) is a whole number from 1 to 12.
    static std::optional<QString> RefusalFor(const QString& text);

    /// Routes refusal messages to `sink` instead of a message box.
    void SetRefusalSink(RefusalSink sink);

public slots:
    /// Validates the edit; closes with OK only when it holds a valid count.
    void accept() override;

private:
    QLineEdit* edit_;
    std::uint32_t digits_;
    RefusalSink refusalSink_;
};

} // namespace qv::dialogs
