#pragma once
/// \file
/// The program's icons, drawn for it and compiled into it.

#include <QIcon>

#include <cstdint>

namespace qv::resources {

/// The program's icon (icon resource 128): window, About box.
QIcon ApplicationIcon();
/// Row icon `image` of the watch list (0 other types, 1 numeric, 2 logical,
/// 3 text); image 0 for any other number.
QIcon RowImage(int image);
/// Tool bar icon of command `commandId` (New 57600, Open 57601, Save 57603);
/// a null icon for any other command.
QIcon ToolBarIcon(std::uint32_t commandId);

} // namespace qv::resources
