#pragma once
/// \file
/// The read-only properties page of one network variable, and the sheet
/// that shows it.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

namespace qv::dialogs {

/// What the page shows of one variable.
struct VariableProperties {
    QString url;
    /// Data type code (a type word; its low 16 bits name the type).
    std::uint32_t dataType = 0;
    QString nodeType;
    /// Bit 0: readable; bit 1: writable.
    std::uint32_t access = 0;
};

/// Name of data type `code` for the Datatype field: the value's type name,
/// "Undefined" for a code without one, and "Typing Error" when the string
/// table has no text for it.
QString DataTypeName(std::uint32_t code);

/// Caption of the properties sheet: string 61296, or "Orvek Properties"
/// when the string table lacks it.
QString PropertiesCaption();

/// The page, titled "Variable Properties": read-only edits Full URL (1002),
/// Datatype (702) and Node Type (1007), and the disabled check boxes Read
/// (1005) and Write (1006) in the group "Access Rights". Nothing on it can
/// be changed.
class CPropPage1 final : public QWidget {
    Q_OBJECT

public:
    explicit CPropPage1(const VariableProperties& properties, QWidget* parent = nullptr);
};

/// Modal sheet captioned by PropertiesCaption() holding the page alone, with
/// OK, Cancel, Apply (always disabled, as the page changes nothing) and Help,
/// which calls `help`.
class PropertiesSheet final : public QDialog {
    Q_OBJECT

public:
    PropertiesSheet(const VariableProperties& properties, std::function<void()> help, QWidget* parent = nullptr);

    CPropPage1& Page() const noexcept { return *page_; }

private:
    CPropPage1* page_;
};

} // namespace qv::dialogs
