#pragma once
/// \file
/// The watcher's table for a person: name, value, time and quality in
/// columns two blanks apart, aligned by display width. Names and values are
/// shown as ShownText shows them.

#include "ChangeRow.h"

#include <cstddef>

namespace qv::tools {

class TableRow final : public RowFormat {
public:
    /// `nameWidth`: the display width of the longest name of the list as
    /// shown, known before the first change since the rows are fixed.
    /// `valueWidth`: the width values start with.
    TableRow(std::size_t nameWidth, std::size_t valueWidth) : nameWidth_(nameWidth), valueWidth_(valueWidth) {}

    /// Values and times are padded to the widest one printed so far: a
    /// stream cannot know the widest to come, and a column that only grows
    /// keeps the later lines aligned.
    std::string Line(const ChangeRow& row) override;

private:
    std::size_t nameWidth_;
    std::size_t valueWidth_;
    std::size_t timeWidth_ = 0;
};

} // namespace qv::tools
