#pragma once
/// \file
/// Whether a subscription's value changed, decided on the values themselves.

#include "value/VarData.h"

namespace qv::network::realtime {

/// True when `a` and `b` are the same in everything their JSON form
/// carries: the type word (code and sub-type, such as the numeric kind) at
/// every level of nesting, the exact bits of numbers (so one NaN equals
/// itself and -0 differs from 0), text, bytes, times, elements and
/// dictionary entries in order. Codes without storage that have no
/// payload of their own are equal by their type word. A value whose
/// contents cannot be read counts as different.
bool SameValue(const value::VarData& a, const value::VarData& b) noexcept;

} // namespace qv::network::realtime
