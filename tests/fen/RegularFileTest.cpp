// Readers of files that must be regular files refuse anything else at once,
// naming the path, instead of blocking (a FIFO without a writer) or reading
// for ever (a device).

#include "fen/osdep/OSException.h"
#include "fen/osdep/RegistryStore.h"
#include "fen/osdep/RegularFile.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qv::fen::osdep;
using namespace std::chrono_literals;

/// The text of what `read` throws, run with a watchdog: a read that blocks
/// is released by opening `fifo` for writing, and reported.
std::string ErrorWithin(const std::string& fifo, const std::function<void()>& read)
{
    auto done = std::async(std::launch::async, [&]() -> std::string {
        try {
            read();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    });
    if (done.wait_for(5s) == std::future_status::timeout) {
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        const std::string result = done.get();
        ::close(writer);
        return "blocked, then: " + result;
    }
    return done.get();
}

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingBlocks)
{
    qv::test::TemporaryHome home;
    const std::string fifo = (home.Home() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = home.Home().string();
    for (const std::string& path : {fifo, directory, std::string("/dev/zero")}) {
        EXPECT_EQ(ErrorWithin(fifo, [&] { ReadRegularFile(path, 1 << 20); }),
                  "Cannot open " + path + ": not a regular file");
    }
    EXPECT_FALSE(ReadRegularFile((home.Home() / "missing").string(), 10));

    const std::string file = (home.Home() / "ten").string();
    std::ofstream(file) << "0123456789";
    EXPECT_EQ(*ReadRegularFile(file, 10), "0123456789");
    EXPECT_EQ(RegularFile(file).ReadUpTo(4), "0123");
    EXPECT_NE(ErrorWithin(fifo, [&] { ReadRegularFile(file, 9); }).find("Cannot read " + file), std::string::npos);
}

TEST(RegularFile, AStoreOrItsLockReplacedByAFifoIsRefusedAtOnce)
{
    qv::test::TemporaryHome home;
    const std::string store = (home.Home() / "store.reg").string();
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    EXPECT_EQ(ErrorWithin(store, [&] { registry::ReadStore(store); }),
              "Cannot open " + store + ": not a regular file");

    ::unlink(store.c_str());
    const std::string lock = store + ".lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(ErrorWithin(lock, [&] { registry::ReadStore(store); }), "Cannot open " + lock + ": not a regular file");
    EXPECT_EQ(ErrorWithin(lock, [&] { registry::ChangeStore(store, [](registry::StoredKey&) { return true; }); }),
              "Cannot open " + lock + ": not a regular file");
}

} // namespace
