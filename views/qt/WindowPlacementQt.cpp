/*
 * Converts a window's state and normal frame to and from a stored WindowPlacement. PlacementOf
 * records the restored geometry even while the window is minimized, maximized or full screen, as
 * left, top, right and bottom edges. ApplyPlacement checks the stored numbers before using them
 * and moves a rectangle that no screen shows to the corner of the primary screen. It then sets the
 * minimized or maximized state on top of that geometry.
 */
#include "views/qt/WindowPlacementQt.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace qv::views {
namespace {

bool IsOnSomeScreen(const QRect& rect)
{
    // Any overlap with an available area counts, so a window with one pixel on screen stays where
    // it is.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(rect))
            return true;
    return false;
}

} // namespace

document::WindowPlacement PlacementOf(const QWidget& window)
{
    document::WindowPlacement placement;
    if (window.isMinimized())
        placement.showCommand = document::ShowCommand::Minimized;
    else if (window.isMaximized())
        placement.showCommand = document::ShowCommand::Maximized;
    const QRect normal =
        window.isMinimized() || window.isMaximized() || window.isFullScreen() ? window.normalGeometry() : window.geometry();
    placement.normalLeft = normal.left();
    placement.normalTop = normal.top();
    // Right and bottom lie just past the frame: left 100 with width 800 gives right 900, from
    // which ApplyPlacement gets width 800 back.
    placement.normalRight = normal.left() + normal.width();
    placement.normalBottom = normal.top() + normal.height();
    return placement;
}

void ApplyPlacement(QWidget& window, const document::WindowPlacement& placement)
{
    // Each number comes from a file: widen before subtracting.
    const long long width = static_cast<long long>(placement.normalRight) - placement.normalLeft;
    const long long height = static_cast<long long>(placement.normalBottom) - placement.normalTop;
    // A size above 65536 or a position beyond 16777216 either way counts as unusable and leaves
    // the geometry untouched, while the state below is still applied.
    constexpr long long kLargestSize = 1 << 16;
    constexpr int kLargestPosition = 1 << 24;
    const bool positionUsable = placement.normalLeft > -kLargestPosition && placement.normalLeft < kLargestPosition &&
                                placement.normalTop > -kLargestPosition && placement.normalTop < kLargestPosition;
    if (positionUsable && width > 0 && height > 0 && width <= kLargestSize && height <= kLargestSize) {
        QRect rect(placement.normalLeft, placement.normalTop, static_cast<int>(width), static_cast<int>(height));
        if (!IsOnSomeScreen(rect))
            if (const QScreen* primary = QGuiApplication::primaryScreen())
                rect.moveTopLeft(primary->availableGeometry().topLeft());
        // A maximized or minimized window is restored first, so that setGeometry sets its normal
        // frame.
        if (window.isMaximized() || window.isMinimized())
            window.showNormal();
        window.setGeometry(rect);
    }
    // Other state bits, such as full screen, are kept; only minimized and maximized come from the
    // placement.
    Qt::WindowStates state = window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (placement.showCommand == document::ShowCommand::Minimized)
        state |= Qt::WindowMinimized;
    else if (placement.showCommand == document::ShowCommand::Maximized)
        state |= Qt::WindowMaximized;
    window.setWindowState(state);
}

} // namespace qv::views
