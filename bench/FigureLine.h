#pragma once
/// \file
/// The machine-readable result lines of the load benchmarks, which
/// scripts/bench.sh gathers into one table. A line reads
///
///     figure|KEY|VALUE|BASELINE|UNIT
///
/// BASELINE, the same quantity for a bare libmosquitto subscriber in the
/// same run, is empty where there is none. A VALUE that starts with ">" is
/// a lower bound (the measurement ran out of time before it was reached).

#include <cstdio>
#include <optional>

namespace qv::bench {

inline void PrintFigure(const char* key, double value, std::optional<double> baseline, const char* unit,
                        bool lowerBound = false)
{
    char base[32] = "";
    if (baseline)
        std::snprintf(base, sizeof base, "%.6g", *baseline);
    std::printf("figure|%s|%s%.6g|%s|%s\n", key, lowerBound ? ">" : "", value, base, unit);
    std::fflush(stdout);
}

} // namespace qv::bench
