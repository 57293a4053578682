#pragma once
/// \file
/// The about box of the Help menu.

#include <QDialog>

namespace qv::dialogs {

/// Modal box titled "About Varnet Monitor" with the program icon, the line
/// "Quorvane Flowbench Varnet Monitor" and an OK button.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);
};

} // namespace qv::dialogs
