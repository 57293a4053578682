// orvek-sub: subscribes to item URLs through the real-time library and
// prints one line per change: the URL, the value text, the time and the
// quality. An operator's quick look at the network without the monitor.
//
//   orvek-sub [--seconds N] [--] URL...
//
// Every argument that is no option is a URL; nothing else is: an option
// never stands for one, and an unknown option is refused rather than taken
// for a URL.

#include "common/ToolCommandLine.h"
#include "fen/osdep/TextConversion.h"
#include "fen/osdep/TimeText.h"
#include "network/realtime/OrvekRealTime.h"
#include "network/session/OrvekSession.h"
#include "value/QualityText.h"
#include "value/VarData.h"

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace realtime = qv::network::realtime;
namespace session = qv::network::session;
using qv::value::VarData;

namespace {

// Set by the signal handler and polled by main's wait loop; being atomic, the handler's write is
// seen by the loop.
std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

// Works on a copy so the conversion leaves the caller's value unchanged, and converts only when
// the value is not already an AnsiString.
std::string ValueText(const VarData& value)
{
    VarData text(value);
    if (text.Code() != qv::value::TypeCode::AnsiString)
        text.ConvertTo(qv::value::TypeCode::AnsiString);
    return std::string(text.GetString().View());
}

// If the library throws while formatting, this returns a placeholder instead, so the change is
// still printed with its URL, value and quality.
std::string TimeText(const qv::fen::AbsTime& time)
{
    try {
        const qv::fen::WString text = qv::fen::osdep::AbsTimeToString(
            time, nullptr, nullptr, 3, qv::fen::osdep::kShowLocalTime, false, nullptr, qv::fen::osdep::kLocaleSeparator);
        return std::string(qv::fen::osdep::ToAnsi(text).View());
    } catch (const qv::fen::exception::Exception&) {
        return "Invalid Timestamp";
    }
}

/// Prints every change; called on the library's threads, so lines are
/// written under one lock.
class PrintingReceiver final : public realtime::IOrvekRealTimeReceiver3 {
public:
    // The handle the library reports is an index into this list: main subscribes URL number i with
    // handle i, so a change maps back to its argument text.
    explicit PrintingReceiver(std::vector<std::string> urls) : urls_(std::move(urls)) {}

    // Answers every interface query with a null pointer and the same fixed failure code.
    std::int32_t QueryInterface(const realtime::Guid&, void** out) override
    {
        *out = nullptr;
        return static_cast<std::int32_t>(0x80004002u);
    }
    // The counts are fixed because the receiver lives on main's stack and is never freed through
    // Release.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    void Notification3() override {}
    void Notification4() override {}
    void Notification5() override {}
    void Notification6() override {}

    // The whole line is built before the lock is taken, so only the printing is serialized. A
    // handle outside the list makes at() throw; that is caught below and reported on stderr.
    void OnDataChange(std::int32_t handle, std::uint32_t, const VarData* value, std::uint64_t quality,
                      std::int32_t errorCode, const qv::fen::AbsTime* timestamp) override
    {
        try {
            // The 64-bit quality goes to QualityText as two halves, low word first:
            // 0x0000000500000003 is passed as 3 and 5.
            std::string line = urls_.at(static_cast<std::size_t>(handle)) + "  " + ValueText(*value) + "  " +
                               TimeText(*timestamp) + "  " +
                               std::string(qv::value::QualityText(static_cast<std::uint32_t>(quality),
                                                                  static_cast<std::uint32_t>(quality >> 32), ";")
                                               .View());
            // Only a negative error code is appended; zero and positive codes leave the line as it
            // is.
            if (errorCode < 0)
                line += "; error code: " + std::to_string(errorCode);
            // Printing and flushing under one lock keeps lines from different library threads from
            // interleaving.
            std::lock_guard lock(outputLock_);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvek-sub: %s\n", e.what());
        }
    }

private:
    std::vector<std::string> urls_;
    std::mutex outputLock_;
};

constexpr char kUsage[] =
    "usage: orvek-sub [--seconds N] [--] URL...\n"
    "Subscribes to the item URLs and prints one line per change: the URL, the\n"
    "value, the time and the quality.\n"
    "  --seconds N  stop after N seconds (default: at Ctrl-C)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "After --, every argument is a URL, even one that starts with -.\n"
    "  for example: orvek-sub '\\\\localhost\\boiler\\drum.level'\n";

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    // Zero means run until a signal; NumberValue limits a given value to the range 0 to 1e9.
    double seconds = 0;
    qv::tools::ToolCommandLine line("orvek-sub", kUsage);
    line.Option("--seconds",
                [&](const std::string& value) { seconds = qv::tools::NumberValue("--seconds", value, 0, 1e9); });
    // Parse returns a code when it has already handled the command line, such as help, version or
    // a refusal, and main exits with it.
    if (const auto code = line.Parse(argc, argv))
        return *code;
    const std::vector<std::string>& urls = line.Operands();
    if (urls.empty())
        return line.Refuse("which item URLs?");

    session::OrvekLibraryStart();
    session::IOrvekSession* orvekSession = nullptr;
    if (!session::NewOrvekSession(&orvekSession)) {
        std::fprintf(stderr, "orvek-sub: no session\n");
        return 1;
    }
    // Declared before realTime, so it is still alive when realTime is released near the end of
    // main.
    PrintingReceiver receiver(urls);
    realtime::IOrvekRealTime* realTime = nullptr;
    if (!realtime::NewOrvekRealTime(orvekSession, &receiver, &realTime)) {
        std::fprintf(stderr, "orvek-sub: no real-time connection\n");
        orvekSession->Release();
        return 1;
    }
    std::vector<realtime::ISubscription*> subscriptions;
    // A URL that fails to subscribe is reported and skipped, and the others keep running. The loop
    // index becomes the handle that OnDataChange uses.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const qv::fen::WString url = qv::fen::osdep::ToWide(qv::fen::String(urls[i].c_str()));
        realtime::ISubscription* subscription = nullptr;
        if (realTime->Subscribe(url.c_str(), static_cast<std::int32_t>(i), nullptr, &subscription) < 0)
            std::fprintf(stderr, "orvek-sub: cannot subscribe %s\n", urls[i].c_str());
        else
            subscriptions.push_back(subscription);
    }

    // Installed only after subscribing; a signal before this point gets the default behaviour.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // With seconds at zero the deadline is computed but never tested. With --seconds 2.5 the loop
    // wakes every 50 ms, so it ends within about 50 ms after 2.5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stopRequested && (seconds == 0 || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Teardown runs in reverse order of creation: subscriptions, then the real-time connection,
    // then the session, then the library.
    for (realtime::ISubscription* subscription : subscriptions)
        subscription->Release();
    realTime->Release();
    orvekSession->Close();
    orvekSession->Release();
    session::OrvekLibraryStop();
    return 0;
}
