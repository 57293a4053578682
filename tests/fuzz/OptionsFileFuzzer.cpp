// Fuzz target for the options file reader. Any bytes give options (the
// reader throws nothing of its own); the options must encode to a file that
// reads back as the same options and encodes to the same bytes.

#include "FuzzFailure.h"
#include "document/OptionsFile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

using qv::document::DisplayOptions;

[[noreturn]] void Fail(const char* what)
{
    qv::fuzz::Fail("Options file", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::Guard<>("Options file", [&] {
        const DisplayOptions options = qv::document::DecodeOptions({reinterpret_cast<const char*>(data), size});
        const std::string encoded = qv::document::EncodeOptions(options);
        if (encoded.size() != qv::document::kOptionsFileSize)
            Fail("encoded options are not a whole file");
        const DisplayOptions again = qv::document::DecodeOptions(encoded);
        if (!(again == options))
            Fail("encoded options read back as other options");
        if (qv::document::EncodeOptions(again) != encoded)
            Fail("encoding is not stable");
    });
    return 0;
}
