#pragma once
// The demo plant for the window's end-to-end tests: a private home, a fixed
// machine name, a test broker on the data port and orvek-sim publishing on it.

#include "network/RealTimeTestSupport.h"
#include "network/SimulatorProcess.h"
#include "support/FixedHostName.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class DemoPlant {
public:
    /// "\\localhost" items become items of `hostName`, which the real-time
    /// library reaches on loopback like any local name.
    explicit DemoPlant(const char* hostName) : host_(hostName)
    {
        SetDataPort(broker_.Port());
        // The plant stops by itself should the test be killed.
        simulator_ = std::make_unique<Simulator>(
            std::vector<std::string>{"--port", std::to_string(broker_.Port()), "--seconds", "120"});
    }

    std::filesystem::path Home() const { return home_.Home(); }
    /// Stops the plant's processes (their states then read "stopped").
    void StopPlant() { simulator_.reset(); }

private:
    // Declared in the order they are needed; they go in reverse.
    TemporaryHome home_;
    FixedHostName host_;
    TestBroker broker_;
    std::unique_ptr<Simulator> simulator_;
};

} // namespace qv::test
