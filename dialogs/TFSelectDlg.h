#pragma once
/// \file
/// The True/False prompt that writes a logical item.

#include "value/VarData.h"

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;
class QRadioButton;

namespace qv::dialogs {

/// Modal choice titled "Select Value to Write" between the radios "False"
/// (1021) and "True" (1022), with OK, Cancel (the default button) and Apply
/// (1062). Apply writes the choice; OK writes it only when the item is not
/// already known to hold it.
class TFSelectDlg final : public QDialog {
    Q_OBJECT

public:
    /// Writes go to `write` as Logical values. The item's present state is
    /// read from `lastValue` unless that is Null or `qualityText` says the
    /// item has no known value; until the state is known (or a value is
    /// written) OK always writes.
    TFSelectDlg(const value::VarData& lastValue, const std::string& qualityText,
                std::function<void(const value::VarData&)> write, QWidget* parent = nullptr);

public slots:
    /// Writes the choice unless the item holds it already, then closes.
    void accept() override;

private:
    void Choose(bool choice);
    void Apply();
    /// Apply is needed while the choice may differ from the item's state.
    void UpdateApply();

    std::function<void(const value::VarData&)> write_;
    QRadioButton* falseRadio_;
    QRadioButton* trueRadio_;
    QPushButton* apply_;
    bool choice_ = false;
    bool lastWritten_ = false;
    bool forceWrite_ = true;
};

} // namespace qv::dialogs
