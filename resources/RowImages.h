#pragma once
/// \file
/// Which row image stands for an item of a type code, for every list that
/// shows variables.

#include "value/TypeCodes.h"

#include <cstdint>

namespace qv::resources {

/// The row image of an item of `dataType`: 1 numeric, 2 logical, 3 text,
/// 0 anything else.
inline int RowImageOfType(std::uint16_t dataType) noexcept
{
    switch (dataType) {
    case value::TypeCode::Numeric: return 1;
    case value::TypeCode::Logical: return 2;
    case value::TypeCode::AnsiString:
    case value::TypeCode::UnicodeString: return 3;
    default: return 0;
    }
}

} // namespace qv::resources
