#pragma once
/// \file
/// Which dialog collects a new value for an item.

#include "value/VarData.h"

#include <cstdint>

namespace qv::views {

enum class WriteDialog { None, TrueFalse, BitArray, Text };

/// The dialog for an item of `dataType` whose last received value is
/// `last`: True/False for a logical item; for a number or text item, the bit
/// array when `last` is a bit field, else the text page; None for any other
/// type.
inline WriteDialog ChooseWriteDialog(std::uint16_t dataType, const value::VarData& last)
{
    switch (dataType) {
    case value::TypeCode::Logical: return WriteDialog::TrueFalse;
    case value::TypeCode::Numeric:
    case value::TypeCode::AnsiString:
    case value::TypeCode::UnicodeString:
        if (last.Code() == value::TypeCode::Numeric && last.Kind() == value::NumericKind::BitField)
            return WriteDialog::BitArray;
        return WriteDialog::Text;
    default: return WriteDialog::None;
    }
}

} // namespace qv::views
