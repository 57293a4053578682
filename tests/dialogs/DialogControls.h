#pragma once
// Finding a dialog's controls by their resource ids, as the tests drive them.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace qv::test {

/// The control of `dialog` named `id` (a button unless said otherwise);
/// ends the test run when it is missing.
template <typename T = QAbstractButton>
T* Control(QWidget& dialog, const QString& id)
{
    auto* control = dialog.findChild<T*>(id);
    if (!control)
        qFatal("no control %s", qPrintable(id));
    return control;
}

} // namespace qv::test
