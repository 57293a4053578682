#pragma once
/// \file
/// The document file's window placement, read from and applied to a Qt
/// top-level window. The normal rectangle is the window's geometry (its
/// client area, in screen pixels) when it is neither minimised nor
/// maximised; minimised and maximised positions are not kept (-1).

#include "document/DocumentFile.h"

class QWidget;

namespace qv::views {

/// The placement of `window` as it stands.
document::WindowPlacement PlacementOf(const QWidget& window);

/// Gives `window` the normal rectangle and show state of `placement`. A
/// rectangle without area is ignored; one that lies outside every screen
/// keeps its size but is moved onto the primary screen, so that a document
/// from another desktop never opens an unreachable window.
void ApplyPlacement(QWidget& window, const document::WindowPlacement& placement);

} // namespace qv::views
