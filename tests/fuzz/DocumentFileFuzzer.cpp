// Fuzz target for the document (".vsd") reader. The reader may only refuse
// with DocumentFormatError; what it accepts must encode to a document that
// reads back as the same records and placement, with nothing skipped, and
// encodes to the same bytes again.

#include "FuzzFailure.h"
#include "document/ArchiveText.h"
#include "document/DocumentFile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

using qv::document::DocumentContents;
using qv::document::DocumentFormatError;
using qv::document::ItemBatch;

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Document file", what);
}

/// Only url, access and dataType are stored in a document.
bool SameRecords(const ItemBatch& a, const ItemBatch& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].url != b[i].url || a[i].access != b[i].access || a[i].dataType != b[i].dataType)
            return false;
    }
    return true;
}

void CheckRoundTrip(const DocumentContents& contents)
{
    const std::string encoded = qv::document::EncodeDocument(contents.items, contents.placement);
    try {
        const DocumentContents again = qv::document::DecodeDocument(encoded);
        if (!SameRecords(contents.items, again.items))
            Fail("encoded document reads back as other records");
        if (again.placement != contents.placement)
            Fail("encoded document reads back with another placement");
        if (!again.skipped.empty())
            Fail("a record of an accepted document is skipped after encoding");
        if (qv::document::EncodeDocument(again.items, again.placement) != encoded)
            Fail("encoding is not stable");
    } catch (const DocumentFormatError& e) {
        Fail(e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Guard<DocumentFormatError>("Document file", [&] {
        CheckRoundTrip(qv::document::DecodeDocument({reinterpret_cast<const char*>(data), size}));
    });
    return 0;
}
