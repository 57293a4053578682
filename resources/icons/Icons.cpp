#include "resources/icons/Icons.h"

#include <QString>

#include <array>

namespace qv::resources {
namespace {

// Icons are SVG files in the program's resources; QIcon draws them through
// the SVG icon engine at whatever size is asked for.
QIcon FromResource(const char* name)
{
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(name));
}

} // namespace

QIcon ApplicationIcon()
{
    return FromResource("varoscope.svg");
}

QIcon RowImage(int image)
{
    static constexpr std::array<const char*, 4> kRowImages = {
        "row-other.svg", "row-numeric.svg", "row-logical.svg", "row-text.svg"};
    if (image < 0 || image >= static_cast<int>(kRowImages.size()))
        image = 0;
    return FromResource(kRowImages[static_cast<std::size_t>(image)]);
}

QIcon ToolBarIcon(std::uint32_t commandId)
{
    switch (commandId) {
    case 57600:
        return FromResource("file-new.svg");
    case 57601:
        return FromResource("file-open.svg");
    case 57603:
        return FromResource("file-save.svg");
    default:
        return {};
    }
}

} // namespace qv::resources
