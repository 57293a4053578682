#pragma once
/// \file
/// The warning before a non-numeric text is written to a numeric item.

#include <QDialog>

namespace qv::dialogs {

/// Modal box titled "Warning" saying that the write will store 0, with OK
/// (the default button) and Cancel; exec() gives Accepted to proceed.
class WarnType final : public QDialog {
    Q_OBJECT

public:
    explicit WarnType(QWidget* parent = nullptr);
};

} // namespace qv::dialogs
