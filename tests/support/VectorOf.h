#pragma once
// A vector value with the given elements, for tests that build values.

#include "value/VarData.h"

#include <cstdint>
#include <initializer_list>

namespace qv::test {

inline value::VarData VectorOf(std::initializer_list<value::VarData> elements)
{
    value::VarData vector;
    std::uint32_t index = 0;
    for (const value::VarData& element : elements)
        vector.SetElement(index++, element);
    return vector;
}

} // namespace qv::test
