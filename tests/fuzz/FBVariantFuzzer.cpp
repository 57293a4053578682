// Fuzz target for the reader of foreign variants. The input is split in
// two: the first two bytes (little-endian) give the number of descriptor
// words, which follow as little-endian pairs (as many as the input holds);
// the remaining bytes are the data. The reader may only refuse with
// SyntaxError or UnableToConvert. A value it reads must, when the writer
// can flatten it at all, read back from its flattened form to a value that
// flattens to the same words and bytes.

#include "FuzzFailure.h"
#include "fen/Exception.h"
#include "fen/SyntaxError.h"
#include "value/wfstatic/FBVariantReader.h"
#include "value/wfstatic/FBVariantWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>

namespace {

using qv::fen::exception::SyntaxError;
using qv::fen::exception::UnableToConvert;
using qv::value::VarData;
namespace wfstatic = qv::value::wfstatic;

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Foreign variant", what);
}

struct Flat {
    std::vector<std::uint16_t> descriptor;
    std::vector<std::uint8_t> data;

    friend bool operator==(const Flat&, const Flat&) = default;
};

// Both take exactly sized buffers, so that reading past either end is caught.
VarData Read(const Flat& flat)
{
    return wfstatic::FBVariantToVarData(flat.descriptor.data(), flat.descriptor.data() + flat.descriptor.size(),
                                        flat.data.data(), flat.data.data() + flat.data.size());
}

Flat Write(const VarData& value)
{
    const wfstatic::FBVariantSizes sizes = wfstatic::MeasureFBVariant(value);
    Flat flat{std::vector<std::uint16_t>(sizes.descriptorWords, 0), std::vector<std::uint8_t>(sizes.dataBytes, 0)};
    wfstatic::WriteFBVariant(value, flat.descriptor.data(), sizes.descriptorWords, flat.data.data(),
                             sizes.dataBytes);
    return flat;
}

Flat Split(const std::uint8_t* data, std::size_t size)
{
    Flat flat;
    if (size < 2)
        return flat;
    const std::size_t words = std::min<std::size_t>(data[0] | (data[1] << 8), (size - 2) / 2);
    for (std::size_t i = 0; i < words; ++i)
        flat.descriptor.push_back(static_cast<std::uint16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
    flat.data.assign(data + 2 + 2 * words, data + size);
    return flat;
}

void CheckRoundTrip(const VarData& value)
{
    Flat flat;
    try {
        flat = Write(value);
    } catch (const UnableToConvert&) {
        // Not every value read can be written, e.g. an array whose elements
        // differ in shape; such a value has no flat form to check.
        return;
    }
    try {
        if (Write(Read(flat)) != flat)
            Fail("a flattened value reads back as another value");
    } catch (const qv::fen::exception::Exception& e) {
        Fail(e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Guard<SyntaxError, UnableToConvert>("Foreign variant", [&] { CheckRoundTrip(Read(Split(data, size))); });
    return 0;
}
