/*
 * Implements the arithmetic and unit conversions of AbsTime, a signed 128-bit count of seconds
 * stored as a signed high half and an unsigned low half. Addition and subtraction carry or borrow
 * between the halves. AbsTimeToCount moves the whole seconds to the target epoch in 128-bit
 * arithmetic and gets the unit's rational scale from ScaleOf. It then splits the time into an
 * integral count and a non-negative remainder, optionally rounds to nearest even, and range-checks
 * the count into 64 bits. The remaining functions supply fixed epochs and units, or build an
 * AbsTime from Unix seconds, a ratio or the system clock.
 */
#include "fen/AbsTime.h"

#include "fen/Exception.h"

#include <ctime>

namespace qv::fen {
namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

// One second is 2^64 fraction units, so this is the divisor for a fractional remainder, and
// kOneSecond - 1 masks the low 64 bits.
constexpr UInt128 kOneSecond = UInt128{1} << 64;

/// A unit as a rational number of units per second: `perSecond` for units
/// shorter than a second, 1 / `secondsPer` for longer ones.
struct UnitScale {
    // Exactly one of the two fields is above 1 for every unit except Seconds, where both are 1;
    // AbsTimeToCount picks its branch by testing secondsPer.
    std::uint64_t perSecond;
    std::uint64_t secondsPer;
};

bool ScaleOf(TimeUnit unit, UnitScale& scale) noexcept
{
    switch (unit) {
    case TimeUnit::Attoseconds: scale = {1'000'000'000'000'000'000, 1}; return true;
    case TimeUnit::Femtoseconds: scale = {1'000'000'000'000'000, 1}; return true;
    case TimeUnit::Picoseconds: scale = {1'000'000'000'000, 1}; return true;
    case TimeUnit::Nanoseconds: scale = {1'000'000'000, 1}; return true;
    case TimeUnit::HundredNanoseconds: scale = {10'000'000, 1}; return true;
    case TimeUnit::Microseconds: scale = {1'000'000, 1}; return true;
    case TimeUnit::Milliseconds: scale = {1'000, 1}; return true;
    case TimeUnit::Seconds: scale = {1, 1}; return true;
    case TimeUnit::Minutes: scale = {1, 60}; return true;
    case TimeUnit::Hours: scale = {1, 3'600}; return true;
    case TimeUnit::Days: scale = {1, 86'400}; return true;
    }
    // Reached only for a value outside the enumerators, which AbsTimeToCount reports as
    // kTimeUnknownUnit.
    return false;
}

// Built-in division truncates toward zero, so a negative inexact quotient is stepped down once; -7
// / 60 gives 0, remainder -7, so q becomes -1 and the remainder becomes 53.
Int128 FloorDivide(Int128 a, Int128 b) noexcept
{
    Int128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

AbsTime& AbsTime::operator+=(const AbsTime& other) noexcept
{
    const std::uint64_t low = fraction + other.fraction;
    // The unsigned sum wraps on overflow, so a result below either addend means a carry; 0.75 plus
    // 0.5 of a second leaves low at 0.25 of a second, carry 1.
    const std::uint64_t carry = low < fraction ? 1 : 0;
    // Adding through uint64_t wraps as two's complement without signed-overflow behaviour.
    seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) +
                                        static_cast<std::uint64_t>(other.seconds) + carry);
    fraction = low;
    return *this;
}

AbsTime& AbsTime::operator-=(const AbsTime& other) noexcept
{
    // The low halves subtract modulo 2^64, so a smaller minuend fraction needs one borrowed
    // second.
    const std::uint64_t borrow = fraction < other.fraction ? 1 : 0;
    seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) -
                                        static_cast<std::uint64_t>(other.seconds) - borrow);
    fraction -= other.fraction;
    return *this;
}

std::int32_t AbsTimeToCount(const AbsTime& time, std::int64_t epochOffset, TimeUnit unit, Rounding rounding,
                            std::int64_t& count) noexcept
{
    UnitScale scale;
    if (!ScaleOf(unit, scale))
        return kTimeUnknownUnit;

    // Whole seconds since the target epoch; it needs 65 bits at most.
    const Int128 whole = Int128{time.seconds} + epochOffset;

    // The count is `integral` plus `remainder` / `divisor`, with the
    // remainder in [0, divisor): a floor division, whatever the sign.
    Int128 integral;
    UInt128 remainder;
    UInt128 divisor;
    if (scale.secondsPer == 1) {
        // perSecond is at most 10^18, so the product stays below 2^124; its high 64 bits are whole
        // units and its low 64 bits the leftover in 2^-64 of a unit. With Milliseconds and half a
        // second, the product is 500 * 2^64, giving 500 more units and remainder 0.
        const UInt128 scaledFraction = UInt128{time.fraction} * scale.perSecond;
        integral = whole * static_cast<Int128>(scale.perSecond) + static_cast<Int128>(scaledFraction >> 64);
        remainder = scaledFraction & (kOneSecond - 1);
        divisor = kOneSecond;
    } else {
        const Int128 per = scale.secondsPer;
        // Floor division keeps the leftover seconds in [0, per); for Minutes, -7 s gives integral
        // -1 and leftSeconds 53, so the remainder is 53 * 2^64 over 60 * 2^64.
        integral = FloorDivide(whole, per);
        const auto leftSeconds = static_cast<UInt128>(whole - integral * per);
        remainder = (leftSeconds << 64) | time.fraction;
        divisor = static_cast<UInt128>(per) << 64;
    }

    // Truncate keeps integral as it is, which is already the floor because the remainder is never
    // negative.
    if (rounding == Rounding::NearestEven) {
        const UInt128 half = divisor / 2;
        // The divisor is a multiple of 2^64, so half is exact; with Seconds and fraction 2^63,
        // integral 3 becomes 4 and integral 2 stays 2.
        if (remainder > half || (remainder == half && (integral & 1) != 0))
            ++integral;
    }

    // The range check comes after rounding because rounding up can move a count past the int64
    // maximum.
    if (integral < std::numeric_limits<std::int64_t>::min() || integral > std::numeric_limits<std::int64_t>::max())
        return kTimeOverflow;
    count = static_cast<std::int64_t>(integral);
    return kTimeOk;
}

std::int32_t AbsTimeToFileTime(const AbsTime& time, Rounding rounding, std::int64_t& ticks) noexcept
{
    return AbsTimeToCount(time, kFileTimeEpochOffset, TimeUnit::HundredNanoseconds, rounding, ticks);
}

std::int32_t AbsTimeToUnixSeconds(const AbsTime& time, Rounding rounding, std::int64_t& seconds) noexcept
{
    // The Unix epoch lies after 1904, so its offset to 1904 is negative.
    return AbsTimeToCount(time, -kUnixEpochOffset, TimeUnit::Seconds, rounding, seconds);
}

AbsTime AbsTimeFromUnixSeconds(std::int64_t seconds, std::uint64_t fraction)
{
    std::int64_t since1904;
    // A compiler builtin reports int64 overflow of the sum without undefined behaviour.
    if (__builtin_add_overflow(seconds, kUnixEpochOffset, &since1904))
        QV_THROW(exception::OutOfRange());
    return {fraction, since1904};
}

std::uint64_t FractionOfSecond(std::uint64_t part, std::uint64_t whole)
{
    if (part >= whole)
        QV_THROW(exception::InvalidArgument());
    // Adding whole / 2 before dividing rounds to nearest; for part 1 and whole 3 the result is the
    // nearest integer to 2^64 / 3.
    const UInt128 scaled = (UInt128{part} << 64) + whole / 2;
    const UInt128 result = scaled / whole;
    // Rounding up just below a whole second keeps the largest fraction.
    return result >= kOneSecond ? ~std::uint64_t{0} : static_cast<std::uint64_t>(result);
}

AbsTime CurrentAbsTime() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A nanosecond count below 10^9 always converts, and the clock stays far
    // inside the range of AbsTime.
    const std::uint64_t fraction = static_cast<std::uint64_t>(
        (static_cast<unsigned __int128>(static_cast<std::uint64_t>(now.tv_nsec)) << 64) / 1000000000u);
    // tv_sec counts from 1970, so adding kUnixEpochOffset moves it to the 1904 epoch.
    return {fraction, static_cast<std::int64_t>(now.tv_sec) + kUnixEpochOffset};
}

} // namespace qv::fen
