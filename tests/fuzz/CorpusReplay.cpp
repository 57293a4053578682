// Runs one fuzz target over every file of its seed corpus, so that the
// corpus (and every crasher added to it) is checked by every build. The
// build names the test suite (QV_FUZZ_SUITE) and the corpus (QV_FUZZ_CORPUS).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(QV_FUZZ_SUITE, EveryCorpusFileHolds)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QV_FUZZ_CORPUS)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GE(files, 12u);
}
