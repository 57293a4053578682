#include "ChangePrinter.h"

#include "CsvRow.h"
#include "DisplayWidth.h"
#include "IsoTime.h"
#include "JsonRow.h"
#include "QualityTap.h"
#include "RowNames.h"
#include "TableRow.h"

#include "views/watchlist/WatchList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qv::tools {
namespace {

using namespace std::chrono_literals;

/// The tap's copy of a change comes right behind the list's; this only
/// bounds the wait should it never come.
constexpr auto kTapWait = 2s;

void Write(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

ChangePrinter::ChangePrinter(const WatchCommandLine& line, const views::WatchList& list, QualityTap* tap)
    : list_(list), tap_(tap), machine_(line.format != OutputFormat::Table),
      isoTimes_(line.isoTimes || machine_), names_(RowNames(list, line.fullNames))
{
    switch (line.format) {
    case OutputFormat::Csv: format_ = std::make_unique<CsvRow>(); break;
    case OutputFormat::Json: format_ = std::make_unique<JsonRow>(); break;
    case OutputFormat::Table: {
        std::size_t width = 0;
        for (const auto& [handle, name] : names_)
            width = std::max(width, DisplayWidth(ShownText(name)));
        // A number of the list's digits with a sign and a point fits from
        // the first line on.
        format_ = std::make_unique<TableRow>(width, list.Options().decimalDigits + 2);
        break;
    }
    }
}

ChangePrinter::~ChangePrinter() = default;

void ChangePrinter::Start()
{
    Write(format_->Header());
}

void ChangePrinter::Print(std::int32_t handle)
{
    // Taken for every applied change, so that the tap stays in step.
    const std::optional<ChangeQuality> word = tap_ != nullptr ? tap_->Take(handle, kTapWait) : std::nullopt;
    const auto row = list_.RowOf(handle);
    const auto record = list_.Record(handle);
    if (!row || !record)
        return;
    ChangeRow change;
    change.url = list_.CellText(*row, views::Column::FullName);
    change.name = machine_ ? list_.CellText(*row, views::Column::ShortName) : names_[handle];
    change.value = list_.CellText(*row, views::Column::Value);
    change.time = isoTimes_ ? IsoTimeText(record->timestamp) : list_.CellText(*row, views::Column::Time);
    change.quality = list_.CellText(*row, views::Column::Quality);
    change.word = word;
    change.access = list_.CellText(*row, views::Column::Access);
    Write(format_->Line(change));
}

} // namespace qv::tools
