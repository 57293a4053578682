#pragma once
/// \file
/// The warning that the column chooser needs at least one column.

#include <QDialog>

namespace qv::dialogs {

/// Modal box titled "Varnet Monitor" saying "Please select at least one
/// column." with an OK button.
class WarnColumn : public QDialog {
    Q_OBJECT

public:
    explicit WarnColumn(QWidget* parent);
};

} // namespace qv::dialogs
