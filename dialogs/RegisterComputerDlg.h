#pragma once
/// \file
/// The prompt that registers a computer for the network neighbourhood, and
/// the call that runs it for the browser view.

#include <QDialog>
#include <QString>

class QLineEdit;

namespace qv::dialogs {

/// InvokeRegisterMachineDialog's result when a computer was registered.
inline constexpr int kComputerRegistered = 1;
/// InvokeRegisterMachineDialog's result when the user cancelled.
inline constexpr int kRegistrationCancelled = 2;

/// Modal prompt titled "Register Computer" for the name or address of a
/// computer; the edit is named "computerName". OK registers the computer and
/// closes. A refused name is explained in a warning box, and a store that
/// cannot be changed in an error box; either way the prompt stays open with
/// the text as typed, for another try or Cancel.
class RegisterComputerDlg : public QDialog {
    Q_OBJECT

public:
    explicit RegisterComputerDlg(QWidget* parent);

    /// The computer that OK registered; empty until then.
    const QString& RegisteredName() const noexcept { return registered_; }

public slots:
    /// Registers the typed name; closes with OK only when that succeeded.
    void accept() override;

private:
    void ShowStoreFailure(const QString& reason);

    QLineEdit* edit_;
    QString registered_;
};

/// Runs the prompt modally over `parent`: kComputerRegistered when a
/// computer was registered, kRegistrationCancelled when the user cancelled.
int InvokeRegisterMachineDialog(QWidget* parent);

} // namespace qv::dialogs
