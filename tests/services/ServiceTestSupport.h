#pragma once
// A fixture for tests that run real services: a private configuration and
// runtime directory, helpers to define scripted services, and a tear-down
// that stops (or kills) everything that was started.

#include "fen/osdep/Daemon.h"
#include "fen/osdep/ServiceDefinition.h"
#include "fen/osdep/ServiceRuntime.h"
#include "fen/osdep/ServiceStatus.h"
#include "support/TemporaryHome.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qv::test {

/// How a program run through the shell ended.
struct Ran {
    int exitCode;
    std::string output; ///< standard output and error
};

/// Runs a shell command line with standard input from /dev/null; its exit
/// code and everything it printed.
Ran Shell(const std::string& command);
/// Runs the build's wfsc with `arguments`, a shell word list.
Ran Wfsc(const std::string& arguments);

/// A TCP connection to `port` on the loopback address whose reads wait up
/// to 3 s; -1 when nothing listens there.
int ConnectLoopback(std::uint16_t port);
/// The first four bytes of a broker's answer on `port` to an MQTT 3.1.1
/// CONNECT without a login; fewer (or none) when it does not answer.
std::vector<unsigned char> MqttConnectAnswer(std::uint16_t port);

/// True when `pid` has ended (a zombie waiting for its parent counts).
bool ProcessGone(int pid);

/// Polls `condition` every 20 ms for up to `limit`; its last answer.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

/// Holds the exclusive mark of some services from a child process, as a
/// process that is not a service host might.
class ForeignMark {
public:
    explicit ForeignMark(const std::vector<std::string>& names);
    ~ForeignMark();
    ForeignMark(const ForeignMark&) = delete;
    ForeignMark& operator=(const ForeignMark&) = delete;

private:
    int pid_ = -1;
};

class ServiceTest : public ::testing::Test {
protected:
    void TearDown() override;

    /// Defines `name` to run the scripted test service with `options`.
    void Define(const std::string& name, const std::string& options, std::vector<std::string> dependOn = {},
                std::uint32_t waitHint = 3000);

    /// The status of a defined service.
    fen::osdep::ServiceStatus StatusOf(const std::string& name);

    /// The file scripted services record their starts and stops in.
    std::string RecordFile() const { return (home_.Runtime() / "record.txt").string(); }
    /// Its lines.
    std::vector<std::string> Recorded() const;

    static fen::WString W(const std::string& name) { return fen::osdep::WideName(name); }

    TemporaryHome home_;
};

} // namespace qv::test
