#include "controls/DragBlock.h"

#include "document/DropDecoding.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace qv::controls {

using network::browse::NodeInfo;
using network::browse::NodeKind;

std::string_view AddedUrl(const NodeInfo& node)
{
    std::string_view url = node.url;
    if (node.kind != NodeKind::Range)
        return url;
    // Only the count that ends the URL is cut: a " - " inside a process or
    // variable name (names are not quoted for it) belongs to the URL.
    static constexpr std::string_view kSeparator = " - ";
    const std::size_t at = url.rfind(kSeparator);
    if (at == std::string_view::npos)
        return url;
    const std::string_view count = url.substr(at + kSeparator.size());
    const bool digits = !count.empty() && std::all_of(count.begin(), count.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    return digits ? url.substr(0, at) : url;
}

std::string DragBlockOf(std::span<const NodeInfo> nodes)
{
    std::vector<document::DropRecord> records;
    for (const NodeInfo& node : nodes) {
        if (node.kind != NodeKind::Point && node.kind != NodeKind::Range)
            continue;
        const std::string_view url = AddedUrl(node);
        document::DropRecord record;
        record.access = static_cast<std::uint16_t>(node.access);
        record.dataType = node.dataType;
        record.kind = document::kDropVariableKind;
        // Node URLs are UTF-8; the block carries UTF-16.
        record.url = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())).toStdU16String();
        records.push_back(std::move(record));
    }
    if (records.empty())
        return {};
    return document::EncodeDropBlock(records);
}

} // namespace qv::controls
