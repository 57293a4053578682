#pragma once
/// \file
/// Pieces every option dialog shares: its title by dialog id, its
/// OK / Cancel row, and the button row of a property sheet.

#include <QString>

#include <cstdint>
#include <functional>

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace qv::dialogs {

/// Object name of a dialog's OK button (the platform's id of OK).
inline constexpr const char* kOkButtonName = "1";
/// Object name of a dialog's Cancel button (the platform's id of Cancel).
inline constexpr const char* kCancelButtonName = "2";

/// Title of dialog resource `id`; empty for an unknown dialog.
QString DialogTitle(std::uint32_t id);

/// A button row owned by `dialog` with "OK" (accepts) and, when
/// `withCancel`, "Cancel" (rejects); the buttons are named by their ids.
QDialogButtonBox* AddButtonRow(QDialog& dialog, bool withCancel);

/// Object name of a property sheet's Apply button.
inline constexpr const char* kApplyButtonName = "12321";
/// Object name of a property sheet's Help button.
inline constexpr const char* kHelpButtonName = "9";

/// The row of a property sheet and its Apply button.
struct SheetButtons {
    QDialogButtonBox* row;
    QPushButton* apply;
};

/// A property sheet's row owned by `dialog`: "OK", "Cancel", "Apply"
/// (disabled; the sheet enables it while a page holds unapplied changes) and
/// "Help", which calls `help` when it is set.
SheetButtons AddSheetButtonRow(QDialog& dialog, std::function<void()> help);

} // namespace qv::dialogs
