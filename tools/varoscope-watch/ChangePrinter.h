#pragma once
/// \file
/// Prints the row of each change the watch list applies, in the format the
/// command line asks for.

#include "ChangeRow.h"
#include "WatchCommandLine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace qv::views {
class WatchList;
}

namespace qv::tools {

class QualityTap;

class ChangePrinter {
public:
    /// For `list`, whose rows are all listed by now. `tap`, needed by the
    /// machine formats for the quality word and error code, must see every
    /// change the list applies; null leaves them unknown.
    ChangePrinter(const WatchCommandLine& line, const views::WatchList& list, QualityTap* tap);
    ~ChangePrinter();

    /// Writes the format's header, if any.
    void Start();
    /// Writes the line of the row of `handle`, whose change the list has just
    /// applied, and flushes it so a pipe sees it at once.
    void Print(std::int32_t handle);

private:
    const views::WatchList& list_;
    QualityTap* tap_;
    bool machine_;
    bool isoTimes_;
    std::unordered_map<std::int32_t, std::string> names_;
    std::unique_ptr<RowFormat> format_;
};

} // namespace qv::tools
