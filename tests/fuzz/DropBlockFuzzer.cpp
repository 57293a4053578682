// Fuzz target for the decoding of dropped variables. Any bytes give a batch
// (a malformed block an empty one; the decoder throws nothing of its own).
// The batch, encoded again as a block of variable records, must decode to
// the same records and encode to the same block.

#include "FuzzFailure.h"
#include "document/DropDecoding.h"
#include "fen/String.h"
#include "fen/osdep/TextConversion.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qv::document::DropRecord;
using qv::document::ItemBatch;

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Drop block", what);
}

/// The block of variable records that `batch` came from, as far as the
/// batch keeps it: URLs go back through the system code page.
std::string BlockOf(const ItemBatch& batch)
{
    std::vector<DropRecord> records;
    for (const auto& item : batch) {
        const qv::fen::WString wide = qv::fen::osdep::ToWide(qv::fen::String(item.url.data(), item.url.size()));
        records.push_back({item.access, item.dataType, qv::document::kDropVariableKind,
                           std::u16string(wide.View())});
    }
    return qv::document::EncodeDropBlock(records);
}

void CheckRoundTrip(const ItemBatch& batch)
{
    const std::string block = BlockOf(batch);
    const ItemBatch again = qv::document::DecodeDropBlock(block);
    if (again.size() != batch.size())
        Fail("encoded block reads back with another number of records");
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (again[i].url != batch[i].url || again[i].access != batch[i].access ||
            again[i].dataType != batch[i].dataType)
            Fail("encoded block reads back as other records");
    }
    if (BlockOf(again) != block)
        Fail("encoding is not stable");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Guard<>("Drop block", [&] {
        CheckRoundTrip(qv::document::DecodeDropBlock({reinterpret_cast<const char*>(data), size}));
    });
    return 0;
}
