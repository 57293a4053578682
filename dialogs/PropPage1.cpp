/*
 * Builds the read-only properties page of one variable and the modal sheet that shows it as its
 * only tab. The page fills three read-only edits and two disabled check boxes from a
 * VariableProperties value, so nothing on it reacts to the user. The sheet adds the shared
 * property-sheet button row, and it never enables that row's Apply button.
 */
#include "dialogs/PropPage1.h"

#include "dialogs/DialogParts.h"
#include "resources/StringTable.h"
#include "value/TypeCodes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace qv::dialogs {
namespace {

constexpr std::uint32_t kCaptionString = 61296;
constexpr std::uint32_t kPageDialog = 135;

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit* ReadOnlyEdit(const char* id, const QString& text, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(id));
    edit->setReadOnly(true);
    // Long URLs open at their start rather than scrolled to the end.
    edit->setCursorPosition(0);
    return edit;
}

QCheckBox* FixedCheckBox(const char* id, const QString& label, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(QLatin1String(id));
    box->setChecked(checked);
    // The box is disabled rather than read-only, so it shows the access bit but cannot be toggled.
    box->setEnabled(false);
    return box;
}

} // namespace

QString DataTypeName(std::uint32_t code)
{
    const std::string_view name = value::TypeName(code);
    // An empty name from value::TypeName becomes "Typing Error". Any other name is shown as its
    // UTF-8 text.
    return name.empty() ? QStringLiteral("Typing Error") : FromUtf8(name);
}

QString PropertiesCaption()
{
    const auto caption = resources::FindString(kCaptionString);
    // When the string table has no entry 61296, the caption falls back to a fixed text.
    return caption ? FromUtf8(*caption) : QStringLiteral("Orvek Properties");
}

CPropPage1::CPropPage1(const VariableProperties& properties, QWidget* parent) : QWidget(parent)
{
    // PropertiesSheet reads this title back as the tab's label, so it has to be set here in the
    // constructor.
    setWindowTitle(DialogTitle(kPageDialog));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Full URL:"), ReadOnlyEdit("1002", properties.url, this));
    fields->addRow(QStringLiteral("Datatype:"), ReadOnlyEdit("702", DataTypeName(properties.dataType), this));
    fields->addRow(QStringLiteral("Node Type:"), ReadOnlyEdit("1007", properties.nodeType, this));

    auto* access = new QGroupBox(QStringLiteral("Access Rights"), this);
    auto* accessLayout = new QHBoxLayout(access);
    // Bit 0 of access checks Read and bit 1 checks Write. For example, access 2 shows only Write
    // checked, and higher bits are ignored.
    accessLayout->addWidget(FixedCheckBox("1005", QStringLiteral("Read"), (properties.access & 1u) != 0, access));
    accessLayout->addWidget(FixedCheckBox("1006", QStringLiteral("Write"), (properties.access & 2u) != 0, access));
    accessLayout->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(access);
    layout->addStretch();
}

PropertiesSheet::PropertiesSheet(const VariableProperties& properties, std::function<void()> help,
                                 QWidget* parent)
    : QDialog(parent), page_(new CPropPage1(properties))
{
    setWindowTitle(PropertiesCaption());
    auto* tabs = new QTabWidget(this);
    // The page was created without a parent, so addTab makes the tab widget its owner. The page's
    // window title becomes the tab label.
    tabs->addTab(page_, page_->windowTitle());

    // Apply stays disabled: the page has nothing to apply.
    const SheetButtons buttons = AddSheetButtonRow(*this, std::move(help));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons.row);
}

} // namespace qv::dialogs
