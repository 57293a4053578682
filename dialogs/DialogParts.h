#pragma once
/// \file
/// Pieces every option dialog shares: its title by dialog id and its
/// OK / Cancel row.

#include <QString>

#include <cstdint>

class QDialog;
class QDialogButtonBox;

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

} // namespace qv::dialogs
