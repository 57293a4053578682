/*
 * Decides whether two values are identical, more strictly than VarData::Compare. Type words must
 * match, and doubles compare by bit pattern. Vectors and dictionaries compare element by element,
 * recursively, and flex data compares the values it wraps. SameValue turns any exception into
 * false.
 */
#include "network/realtime/SameValue.h"

#include "value/GutsAccess.h"
#include "value/dynamic/Interfaces.h"

#include <bit>

namespace qv::network::realtime {
namespace {

using value::VarData;
namespace TypeCode = value::TypeCode;

bool Unwrap(const VarData& flex, VarData& wrapped)
{
    // False when the value offers no IFlexData interface or when unwrapping reports failure.
    value::Interface<value::dynamic::IFlexData> data(flex.Guts(), value::dynamic::kIID_FlexData);
    bool success = false;
    if (data)
        data->Unwrap(&wrapped, &success);
    return success;
}

bool Same(const VarData& a, const VarData& b)
{
    if (a.TypeWord() != b.TypeWord())
        return false;
    switch (a.Code()) {
    case TypeCode::Logical: {
        bool x = false;
        bool y = false;
        return a.GetBool(x) && b.GetBool(y) && x == y;
    }
    case TypeCode::Numeric: {
        double x = 0;
        double y = 0;
        // Example: +0.0 and -0.0 differ here although they are equal as doubles, and two NaNs with
        // the same bits are equal.
        return a.GetDouble(x) && b.GetDouble(y) && std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }
    case TypeCode::Time:
    case TypeCode::UInt64: return a.GetUInt64() == b.GetUInt64();
    case TypeCode::Word32: return a.GetWord32() == b.GetWord32();
    default: break;
    }
    // A value without storage has nothing more to compare once the type words match.
    if (!a.HasStorage())
        return true;
    if (a.Guts() == b.Guts())
        return true; // shared storage, or none on either side
    // Only one side lacks storage here, so the values differ.
    if (a.Guts() == nullptr || b.Guts() == nullptr)
        return false;
    switch (a.Code()) {
    case TypeCode::Vector: {
        // VarData::Compare would see neither sub-types nor NaN inside.
        const std::uint32_t count = a.Size();
        if (b.Size() != count)
            return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!Same(a.GetElement(i), b.GetElement(i)))
                return false;
        return true;
    }
    case TypeCode::Dictionary: {
        if (a.Size() != b.Size())
            return false;
        // Entries are compared pairwise in iteration order; equal sizes keep j inside b.
        for (auto i = a.Begin(), j = b.Begin(), end = a.End(); i != end; ++i, ++j)
            if (!Same(i.Key(), j.Key()) || !Same(i.Value(), j.Value()))
                return false;
        return true;
    }
    case TypeCode::FlexData: {
        VarData x;
        VarData y;
        return Unwrap(a, x) && Unwrap(b, y) && Same(x, y);
    }
    default:
        // Text, bytes, times and foreign variants: an exact comparison of the contents.
        return VarData::Compare(a, b) == 0;
    }
}

} // namespace

bool SameValue(const VarData& a, const VarData& b) noexcept
{
    try {
        return Same(a, b);
    } catch (...) {
        return false;
    }
}

} // namespace qv::network::realtime
