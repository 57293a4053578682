// The data view's write command: the dialog that suits the item, the
// reading of typed text, and the report of what became of each write.

#include "views/qt/DataView.h"

#include "dialogs/BitArrayDialog.h"
#include "dialogs/TFSelectDlg.h"
#include "dialogs/WarnType.h"
#include "dialogs/WriteBox.h"
#include "document/MonitorDoc.h"
#include "network/realtime/WriteOutcomeText.h"
#include "views/qt/QtText.h"
#include "views/qt/WriteDialogChoice.h"
#include "views/watchlist/WriteText.h"

#include <QCoreApplication>
#include <QPointer>

namespace qv::views {
namespace {

/// The status-bar text of a write to `url` that ended with `outcome`.
QString WriteReportText(const std::string& url, const network::realtime::WriteOutcome& outcome)
{
    // Only Written counts as success; any other status adds the outcome's own text after the
    // item's url.
    if (outcome.status == network::realtime::WriteStatus::Written)
        return ToQString("Wrote " + url);
    return ToQString("Write to " + url + " failed: " + network::realtime::WriteOutcomeText(outcome));
}

} // namespace

void CDataView::RunWriteDialog(std::int32_t handle)
{
    // The record is read when the dialog opens; a handle the list no longer knows ends here with
    // no dialog.
    const std::optional<document::ItemDataPacket> record = List().Record(handle);
    if (!record)
        return;
    // Every dialog sends through SendWrite with the handle captured here, so the record is looked
    // up again when the value is sent.
    const auto send = [this, handle](const value::VarData& value) { SendWrite(handle, value); };
    switch (ChooseWriteDialog(record->dataType, record->value)) {
    case WriteDialog::TrueFalse: {
        dialogs::TFSelectDlg dialog(record->value, record->qualityText, send, this);
        dialog.exec();
        break;
    }
    case WriteDialog::BitArray: {
        // The current value is clamped into 32 bits to seed the bit array.
        dialogs::BitArrayDialog dialog(value::ClampToUInt32(record->value.ToDouble()), send, this);
        dialog.exec();
        break;
    }
    case WriteDialog::Text: {
        // The type is copied so that the page's callback does not refer to the record.
        const std::uint16_t type = record->dataType;
        dialogs::WriteSheet sheet(
            [this, handle, type](const std::string& text, QWidget* page) { return WriteValue(handle, type, text, page); },
            writeHelp_, this);
        sheet.exec();
        break;
    }
    case WriteDialog::None: break;
    }
}

bool CDataView::WriteValue(std::int32_t handle, std::uint16_t type, const std::string& text, QWidget* parent)
{
    // Types other than the two text codes and Numeric send nothing and still return true.
    switch (type) {
    case value::TypeCode::AnsiString:
    case value::TypeCode::UnicodeString:
        // A UnicodeString item is also sent as an ANSI value made from the local 8-bit text.
        SendWrite(handle, value::VarData::MakeAnsi(text.c_str(), static_cast<std::uint32_t>(text.size())));
        return true;
    case value::TypeCode::Numeric: {
        std::string number = text;
        // Text that fails IsNumericText is replaced by "0" once the warning is accepted or turned
        // off; cancelling the warning returns false and sends nothing.
        if (!IsNumericText(text)) {
            if (List().Options().typeMismatchWarning && dialogs::WarnType(parent).exec() != QDialog::Accepted)
                return false;
            number = "0";
        }
        SendWrite(handle, value::VarData::MakeNumeric(DecimalValueOf(number)));
        return true;
    }
    default: return true;
    }
}

void CDataView::SendWrite(std::int32_t handle, const value::VarData& value)
{
    const std::optional<document::ItemDataPacket> record = List().Record(handle);
    // A handle that has no record is reported with an empty name.
    const std::string url = record ? record->url : std::string();
    // The outcome may arrive on a library thread, after this view is gone:
    // it travels to the user-interface thread, which checks the view.
    QPointer<CDataView> view(this);
    document_.WriteItem(handle, value, [view, url](const network::realtime::WriteOutcome& outcome) {
        const QString message = WriteReportText(url, outcome);
        // Invoking through the application object queues the lambda on the user-interface thread,
        // whichever thread delivers the outcome.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view, message] {
                // The QPointer is null once the view is destroyed, so a report that arrives late
                // is dropped.
                if (view)
                    emit view->writeReported(message);
            },
            Qt::QueuedConnection);
    });
}

} // namespace qv::views
