// What the real-time library costs and how long it takes to go: closing
// while a host never answers or its name never resolves, the threads of
// invalid URLs, and connections left without subscriptions.

#include "network/realtime/HostResolver.h"
#include "network/realtime/OrvekRealTime.h"

#include "RealTimeTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {
namespace {

namespace Q = rt::QualityBits;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

/// A loopback port whose backlog is full: the kernel drops further
/// connection attempts, as a host that is down or filtered does.
class SilentPort {
public:
    SilentPort()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 0) != 0
            || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~SilentPort()
    {
        for (int filler : fillers_)
            close(filler);
        close(listener_);
    }
    std::uint16_t Port() const { return port_; }

private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    std::uint16_t port_ = 0;
};

/// Blocks on every name until released, or for ten seconds at most: a
/// close that waited for it then fails the test instead of hanging it.
class StuckResolver : public rt::HostResolver {
public:
    std::optional<std::string> Resolve(const std::string&) const override
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait_for(lock, 10s, [&] { return released_; });
        return std::nullopt;
    }
    bool WaitEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return entered_ > 0; });
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int entered_ = 0;
    bool released_ = false;
};

/// Counts resolver calls and never resolves.
class NowhereResolver : public rt::HostResolver {
public:
    std::optional<std::string> Resolve(const std::string&) const override
    {
        ++calls;
        return std::nullopt;
    }
    mutable std::atomic<int> calls{0};
};

/// Blocks every delivery until opened.
class GatedReceiver final : public StackReceiver {
public:
    void OnDataChange(std::int32_t, std::uint32_t, const value::VarData*, std::uint64_t quality, std::int32_t,
                      const fen::AbsTime*) override
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
        invalid_ += quality == Q::InvalidURL;
        changed_.notify_all();
    }
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitInvalid(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return invalid_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int invalid_ = 0;
};

class RealTimeLifetimeTest : public ::testing::Test {
protected:
    void TearDown() override { rt::SetHostResolver(nullptr); }

    TemporaryHome home_;
    RecordingReceiver receiver_;
};

TEST_F(RealTimeLifetimeTest, ClosingDoesNotWaitForASilentHostOrANameThatNeverResolves)
{
    SilentPort silent;
    SetDataPort(silent.Port());
    auto resolver = std::make_shared<StuckResolver>();
    rt::SetHostResolver(resolver);

    network::session::IOrvekSession* session = nullptr;
    network::session::NewOrvekSession(&session);
    rt::IOrvekRealTime* realTime = nullptr;
    ASSERT_TRUE(rt::NewOrvekRealTime(session, &receiver_, &realTime));
    rt::ISubscription* silentHost = nullptr;
    rt::ISubscription* stuckName = nullptr;
    ASSERT_EQ(realTime->Subscribe(u"\\\\localhost\\boiler\\level", 1, nullptr, &silentHost), 0);
    ASSERT_EQ(realTime->Subscribe(u"\\\\stuck-host\\boiler\\level", 2, nullptr, &stuckName), 0);
    EXPECT_TRUE(receiver_.WaitForQuality(1, Q::Connecting));
    EXPECT_TRUE(resolver->WaitEntered());
    std::this_thread::sleep_for(300ms); // well into the connection attempt

    const auto start = Clock::now();
    silentHost->Release();
    stuckName->Release();
    realTime->Release();
    session->Release();
    const auto closing = Clock::now() - start;
    resolver->Release();
    // One second is the goal; the bound leaves room for a loaded machine and
    // the sanitizers while still catching a wait for the host or resolver.
    EXPECT_LT(closing, 3s);
    EXPECT_EQ(receiver_.References(), 1u);
}

TEST_F(RealTimeLifetimeTest, InvalidUrlsShareOneThread)
{
    SetDataPort(1);
    GatedReceiver receiver;
    rt::IOrvekRealTime* realTime = nullptr;
    ASSERT_TRUE(rt::NewOrvekRealTime(nullptr, &receiver, &realTime));
    const int before = ThreadCount();
    constexpr int kCount = 500;
    std::vector<rt::ISubscription*> subscriptions(kCount, nullptr);
    for (int i = 0; i < kCount; ++i) {
        // A host without process names no variable.
        ASSERT_EQ(realTime->Subscribe(u"\\\\localhost", i + 1, nullptr, &subscriptions[i]), 0);
        ASSERT_NE(subscriptions[i], nullptr);
    }
    // Every report is held in the receiver: threads of their own would all
    // be alive now. One reporter, and room for a sanitizer's own thread.
    EXPECT_LE(ThreadCount(), before + 3);
    receiver.Open();
    EXPECT_TRUE(receiver.WaitInvalid(kCount));
    for (auto* subscription : subscriptions)
        subscription->Release();
    realTime->Release();
}

TEST_F(RealTimeLifetimeTest, AConnectionLeftWithoutSubscriptionsStopsRetryingAndIsMadeAnewWhenNeeded)
{
    SetDataPort(1);
    auto resolver = std::make_shared<NowhereResolver>();
    rt::SetHostResolver(resolver);
    rt::IOrvekRealTime* realTime = nullptr;
    ASSERT_TRUE(rt::NewOrvekRealTime(nullptr, &receiver_, &realTime));
    rt::ISubscription* subscription = nullptr;
    ASSERT_EQ(realTime->Subscribe(u"\\\\nowhere\\boiler\\level", 1, nullptr, &subscription), 0);
    EXPECT_TRUE(receiver_.WaitForQuality(1, Q::DnsFailure));
    for (const auto until = Clock::now() + 5s; resolver->calls < 2 && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_GE(resolver->calls, 2); // it does retry while wanted
    subscription->Release();

    // A grace period and the longest pause between attempts later, the
    // attempts have stopped for good.
    std::this_thread::sleep_for(4500ms);
    const int settled = resolver->calls;
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(resolver->calls, settled);

    ASSERT_EQ(realTime->Subscribe(u"\\\\nowhere\\boiler\\level", 2, nullptr, &subscription), 0);
    EXPECT_TRUE(receiver_.WaitForQuality(2, Q::DnsFailure));
    EXPECT_GT(resolver->calls, settled);
    subscription->Release();
    realTime->Release();
}

} // namespace
} // namespace qv::test
