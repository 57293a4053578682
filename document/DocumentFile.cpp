#include "document/DocumentFile.h"

#include "document/ArchiveText.h"
#include "fen/OrvekURL.h"
#include "fen/SyntaxError.h"
#include "fen/osdep/AtomicFile.h"
#include "fen/osdep/RegularFile.h"
#include "fen/osdep/TextConversion.h"

#include <array>
#include <filesystem>

namespace qv::document {
namespace {

/// The placement's fields in file order.
constexpr std::array<std::int32_t WindowPlacement::*, 11> kPlacementFields = {
    &WindowPlacement::length,       &WindowPlacement::flags,       &WindowPlacement::showCommand,
    &WindowPlacement::minimizedX,   &WindowPlacement::minimizedY,  &WindowPlacement::maximizedX,
    &WindowPlacement::maximizedY,   &WindowPlacement::normalBottom, &WindowPlacement::normalRight,
    &WindowPlacement::normalLeft,   &WindowPlacement::normalTop};

/// Far beyond any watch list (100,000 items of 300-character URLs take
/// about 31 MiB).
constexpr off_t kLargestDocumentFile = 64 << 20;

/// Closes a descriptor on every way out.
bool IsValidItemUrl(const std::string& url)
{
    try {
        const fen::OrvekURL parsed(fen::osdep::ToWide(fen::String(url.data(), url.size())));
        return true;
    } catch (const fen::exception::SyntaxError&) {
        return false;
    }
}

} // namespace

WindowPlacement DefaultWindowPlacement()
{
    WindowPlacement placement;
    placement.normalLeft = 0;
    placement.normalTop = 0;
    placement.normalRight = 960;
    placement.normalBottom = 720;
    return placement;
}

std::string EncodeDocument(std::span<const ItemDataPacket> rows, const std::optional<WindowPlacement>& placement)
{
    std::string out;
    AppendNumberField(out, static_cast<std::int64_t>(rows.size()));
    for (const ItemDataPacket& row : rows) {
        AppendTextField(out, row.url);
        AppendNumberField(out, row.access);
        AppendNumberField(out, row.dataType);
    }
    if (placement) {
        for (const auto field : kPlacementFields)
            AppendNumberField(out, (*placement).*field);
    }
    return out;
}

DocumentContents DecodeDocument(std::string_view bytes)
{
    ArchiveReader reader(bytes);
    DocumentContents contents;
    // Records are appended one at a time: each needs at least three bytes
    // of the file, so a corrupt count cannot make the batch outgrow the data.
    const std::int32_t count = reader.ReadNumber();
    for (std::int32_t i = 0; i < count; ++i) {
        std::string url = reader.ReadText();
        const auto access = static_cast<std::uint16_t>(reader.ReadNumber());
        const auto dataType = static_cast<std::uint16_t>(reader.ReadNumber());
        if (IsValidItemUrl(url))
            contents.items.emplace_back(std::move(url), dataType, access);
        else
            contents.skipped.push_back("Skipped the item \"" + url + "\": it is not a valid item URL");
    }
    // A writer that could not read the placement ends the file here; a file
    // that ends anywhere inside the placement is damaged.
    if (!reader.AtEnd()) {
        WindowPlacement placement;
        for (const auto field : kPlacementFields)
            placement.*field = reader.ReadNumber();
        contents.placement = placement;
    }
    return contents;
}

void SaveDocument(const std::string& path, std::span<const ItemDataPacket> rows,
                  const std::optional<WindowPlacement>& placement)
{
    fen::osdep::WriteFileAtomically(path, EncodeDocument(rows, placement));
}

DocumentContents LoadDocument(const std::string& path)
{
    return DecodeDocument(ReadWholeFile(path));
}

std::string ReadWholeFile(const std::string& path)
{
    // Only a regular file of sane size: a device or a pipe given as a
    // document would never end or exhaust memory.
    fen::osdep::RegularFile file(path);
    if (!file.IsOpen())
        file.ThrowOpenError();
    return file.ReadAll(static_cast<std::size_t>(kLargestDocumentFile));
}

std::string DocumentTitle(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

} // namespace qv::document
