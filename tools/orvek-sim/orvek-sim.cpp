// orvek-sim: a demo plant on the local data server, and a load generator.
//
// The plant has three processes: "boiler" (drum level, pressure and
// temperature, burner, status bits, writable set points, level and pressure
// alarms), "tanks" (levels, valves, product name, operator note, a vector of
// levels, a dictionary of tank data, the last sample time, an overflow
// alarm) and "packaging" (counters, line speed, label bytes, jam alarms).
// Values follow smooth random walks at their own rates; now and then a
// sensor fails for a few seconds, which shows in the quality word.
//
// So that an alarm list always has something to show, each process also
// raises an alarm of its own on a schedule (the first within seconds of the
// start), and the boiler's drum level set point and the line speed set point
// raise an alarm at once while they are written outside their safe range.
// Anyone may acknowledge; an alarm cleared and acknowledged goes after a while.
//
// With --load N --rate R it instead runs one process "load" with N numeric
// variables and publishes R changes per second in total, evenly paced.
//
// With --ready-file PATH it writes PATH (its process id) once every process
// runs and has handed its first values over, so that a script can start a
// monitor on a plant that is there instead of sleeping; the file goes again
// when the plant stops.
//
// When one of its processes gives way to another instance of it that started
// earlier on the same data server, the plant stops with an error.

#include "DemoAlarms.h"
#include "common/PasswordInput.h"
#include "common/ToolCommandLine.h"
#include "fen/osdep/AtomicFile.h"
#include "fen/osdep/Daemon.h"
#include "network/protocol/Catalogue.h"
#include "network/protocol/WriteResult.h"
#include "network/publisher/Publisher.h"
#include "value/TypeCodes.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qv;
using network::publisher::Publisher;
using network::publisher::PublisherOptions;
using network::publisher::WriteDecision;
using network::publisher::WriteRequestInfo;
using tools::DemoAlarms;
using tools::Recurring;
using value::NumericKind;
using value::VarData;
namespace TypeCode = value::TypeCode;
namespace Access = network::protocol::Access;
namespace WriteStatus = network::protocol::WriteStatus;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRead = Access::Read;
constexpr std::uint32_t kReadWrite = Access::Read | Access::Write;
constexpr std::uint64_t kSensorFailure = 0x2;

struct Options {
    PublisherOptions connection;
    std::optional<double> seconds;
    std::uint32_t load = 0;
    double rate = 0.0;
    bool ensureServices = false;
    /// Seconds a cleared, acknowledged alarm stays listed.
    double alarmKeep = 10.0;
    /// Written once the plant has published; empty for none.
    std::string readyFile;
};

constexpr char kUsage[] =
    "usage: orvek-sim [--host H] [--port P] [--user U [--password-file F]] [--seconds N]\n"
    "                 [--load N --rate R] [--qos 0|1] [--ensure-services] [--alarm-keep S]\n"
    "                 [--ready-file PATH]\n"
    "Publishes a demo plant (processes boiler, tanks and packaging) on the data\n"
    "server, or with --load one process \"load\" with N numeric variables changing\n"
    "R times per second in total. Runs until SIGINT, SIGTERM or SIGHUP (a closed\n"
    "terminal), or for N seconds, or until it finds an earlier instance of one of\n"
    "its processes (status 1).\n"
    "An alarm that is cleared and acknowledged is removed after S seconds (10).\n"
    "PATH is written (the process id) once every process runs and has published\n"
    "its state, catalogue and first values, and removed when the plant stops.\n"
    "  --user U           log in to the data server as U; the password is the first\n"
    "                     line of --password-file F, else the environment variable\n"
    "                     VAROSCOPE_PASSWORD, else typed at the terminal (not shown)\n"
    "  --password-file F  the file that holds the login's password\n"
    "  --password W       the password itself, for older scripts: every user of the\n"
    "                     machine can read it with ps, so prefer --password-file or\n"
    "                     VAROSCOPE_PASSWORD\n"
    "  --help             this text\n"
    "  --version          the version\n";

/// Where the login's password comes from.
struct PasswordSource {
    std::optional<std::string> given;
    std::optional<std::string> file;
};

/// Reads the command line into `options` and `password` by the conventions
/// of ToolCommandLine; the exit code when the program is not to run.
std::optional<int> ParseOptions(int argc, char** argv, Options& options, PasswordSource& password)
{
    using tools::NumberValue;
    using tools::UsageError;
    using tools::WholeNumberValue;
    auto into = [](std::optional<std::string>& target) {
        return [&target](const std::string& value) { target = value; };
    };
    tools::ToolCommandLine line("orvek-sim", kUsage);
    line.Flag("--ensure-services", options.ensureServices)
        .Option("--host", [&](const std::string& value) { options.connection.host = value; })
        .Option("--port",
                [&](const std::string& value) {
                    options.connection.port = static_cast<std::uint16_t>(WholeNumberValue("--port", value, 1, 65535));
                })
        .Option("--user", [&](const std::string& value) { options.connection.user = value; })
        .Option("--password", into(password.given))
        .Option("--password-file", into(password.file))
        .Option("--seconds",
                [&](const std::string& value) { options.seconds = NumberValue("--seconds", value, 0, 1e9); })
        .Option("--load",
                [&](const std::string& value) {
                    options.load = static_cast<std::uint32_t>(WholeNumberValue("--load", value, 1, 1000000));
                })
        .Option("--rate", [&](const std::string& value) { options.rate = NumberValue("--rate", value, 0.001, 1e7); })
        .Option("--qos",
                [&](const std::string& value) {
                    options.connection.valueQos = static_cast<int>(WholeNumberValue("--qos", value, 0, 1));
                })
        .Option("--alarm-keep",
                [&](const std::string& value) { options.alarmKeep = NumberValue("--alarm-keep", value, 0, 1e6); })
        .Option("--ready-file", [&](const std::string& value) {
            if (value.empty())
                throw UsageError("--ready-file needs a path");
            options.readyFile = value;
        });
    if (const auto code = line.Parse(argc, argv))
        return code;
    if (!line.Operands().empty())
        return line.Refuse("unexpected argument " + line.Operands().front());
    if ((options.load != 0) != (options.rate != 0.0))
        return line.Refuse("--load and --rate go together");
    if (password.given && password.file)
        return line.Refuse("--password and --password-file cannot be used together");
    if (password.file && options.connection.user.empty())
        return line.Refuse("--password-file needs --user");
    return std::nullopt;
}

/// A value that drifts smoothly toward a target with random noise
/// (a mean-reverting random walk), kept within its limits.
class Drift {
public:
    Drift(double start, double least, double most, double pull, double noise)
        : value_(start), target_(start), least_(least), most_(most), pull_(pull), noise_(noise)
    {
    }
    double Step(std::mt19937& random, double seconds)
    {
        std::normal_distribution<double> gauss(0.0, 1.0);
        value_ += pull_ * (target_ - value_) * seconds + noise_ * std::sqrt(seconds) * gauss(random);
        value_ = std::clamp(value_, least_, most_);
        return value_;
    }
    void SetTarget(double target) { target_ = target; }
    double Value() const { return value_; }

private:
    double value_;
    double target_;
    double least_;
    double most_;
    double pull_;
    double noise_;
};

/// Something to do every `period`.
struct Every {
    double period;
    double due = 0.0;
    bool Due(double now)
    {
        if (now < due)
            return false;
        due = now + period;
        return true;
    }
};

/// A simulated process: its publisher, its alarms, its random source, the
/// sensor failures that come and go, and its own set of variables.
class Process {
public:
    Process(const std::string& name, const Options& options, unsigned seed)
        : publisher_(name, options.connection),
          alarms_(publisher_, std::chrono::milliseconds(std::llround(options.alarmKeep * 1000.0))),
          random_(seed)
    {
        // The publisher has said why on standard error; the run loop stops the plant.
        publisher_.SetConflictHandler([this](const std::string&) { gaveWay_ = true; });
    }
    virtual ~Process() = default;

    const std::string& Name() const { return publisher_.Process(); }
    /// Whether the process gave way to another instance of it.
    bool GaveWay() const { return gaveWay_; }

    void Start() { publisher_.Start(); }
    /// Stops the publisher, after which no handler runs any more.
    void Stop() noexcept { publisher_.Stop(); }
    /// Moves the simulation on to `now` seconds after the start.
    void Advance(double now, double step)
    {
        Tick(now, step);
        alarms_.RemoveSettled();
    }
    std::uint64_t Published() const { return published_; }

protected:
    virtual void Tick(double now, double step) = 0;

    void Declare(const char* path, std::uint16_t type, NumericKind kind, std::uint32_t access)
    {
        publisher_.DeclareVariable(path, type, static_cast<std::uint8_t>(kind), access);
    }
    void Declare(const char* path, std::uint16_t type, std::uint32_t access = kRead)
    {
        publisher_.DeclareVariable(path, type, 0, access);
    }
    /// Publishes with the sensor-failure bit while `path` has a failed sensor.
    void Put(const char* path, const VarData& value)
    {
        publisher_.Publish(path, value, failedSensor_ == path ? kSensorFailure : 0);
        ++published_;
    }
    /// Now and then one of `sensors` fails for a few seconds.
    void FailSensors(double now, const std::vector<const char*>& sensors)
    {
        if (!failedSensor_.empty() && now >= failureEnds_) {
            failedSensor_.clear();
            nextFailure_ = now + std::uniform_real_distribution<double>(15.0, 40.0)(random_);
        } else if (failedSensor_.empty() && now >= nextFailure_) {
            failedSensor_ = sensors[std::uniform_int_distribution<std::size_t>(0, sensors.size() - 1)(random_)];
            failureEnds_ = now + std::uniform_real_distribution<double>(3.0, 6.0)(random_);
        }
    }
    bool Chance(double perSecond, double step)
    {
        return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < perSecond * step;
    }

    Publisher publisher_;
    DemoAlarms alarms_;
    std::mt19937 random_;
    /// Set points and switches written from the network thread.
    std::mutex setPointMutex_;

private:
    std::atomic<bool> gaveWay_{false};
    std::uint64_t published_ = 0;
    std::string failedSensor_;
    double failureEnds_ = 0.0;
    double nextFailure_ = 8.0;
};

/// Accepts a number written to a set point when it lies within the limits.
WriteDecision WithinLimits(const VarData& value, double least, double most)
{
    const double number = value.ToDouble();
    if (number >= least && number <= most)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "the set point must lie from %g to %g", least, most);
    return {WriteStatus::BadValue, text};
}

/// A set point that takes any value within its limits, though the plant is
/// meant to run within a narrower safe range.
struct SetPointLimits {
    double least;
    double most;
    double safeLeast;
    double safeMost;
};

/// Takes a number within the limits into `setPoint`, and raises `alarm` at
/// once while the set point lies outside its safe range (clears it inside).
WriteDecision WriteSetPoint(const VarData& value, const SetPointLimits& limits, double& setPoint, DemoAlarms& alarms,
                            const char* alarm)
{
    const WriteDecision decision = WithinLimits(value, limits.least, limits.most);
    if (decision.status != WriteStatus::Written)
        return decision;
    setPoint = value.ToDouble();
    alarms.Set(alarm, setPoint < limits.safeLeast || setPoint > limits.safeMost);
    return decision;
}

class Boiler final : public Process {
public:
    Boiler(const Options& options, unsigned seed) : Process("boiler", options, seed)
    {
        Declare("drum.level", TypeCode::Numeric, NumericKind::Float64, kRead);
        Declare("drum.pressure", TypeCode::Numeric, NumericKind::Float32, kRead);
        Declare("drum.temperature", TypeCode::Numeric, NumericKind::Int16, kRead);
        Declare("steam.flow", TypeCode::Numeric, NumericKind::UInt16, kRead);
        Declare("fuel.valve", TypeCode::Numeric, NumericKind::UInt8, kRead);
        Declare("burner.on", TypeCode::Logical);
        Declare("status", TypeCode::Numeric, NumericKind::BitField, kRead);
        Declare("drum.level.setpoint", TypeCode::Numeric, NumericKind::Float64, kReadWrite);
        Declare("drum.pressure.setpoint", TypeCode::Numeric, NumericKind::Float32, kReadWrite);
        Declare("burner.enable", TypeCode::Logical, kReadWrite);
        alarms_.Declare("drum-level-high", "Drum level high", 700, "drum.level");
        alarms_.Declare("pressure-high", "Drum pressure high", 900, "drum.pressure");
        alarms_.Declare("burner-flame-check", "Burner flame check due", 300, "burner.on");
        alarms_.Declare("level-setpoint-limit", "Drum level set point outside 20 to 80", 600, "drum.level.setpoint");

        publisher_.Publish("drum.level.setpoint", VarData::MakeNumeric(levelSetPoint_));
        publisher_.Publish("drum.pressure.setpoint", VarData::MakeNumeric(pressureSetPoint_));
        publisher_.Publish("burner.enable", VarData::MakeLogical(burnerEnabled_));
        publisher_.SetWriteHandler(
            [this](const WriteRequestInfo& request, VarData& value) { return Write(request.path, value); });
    }

    void Tick(double now, double step) override
    {
        double levelTarget, pressureTarget;
        bool enabled;
        {
            std::lock_guard lock(setPointMutex_);
            levelTarget = levelSetPoint_;
            pressureTarget = pressureSetPoint_;
            enabled = burnerEnabled_;
        }
        FailSensors(now, {"drum.level", "drum.pressure", "drum.temperature", "steam.flow"});
        // Now and then a disturbance drives the level up for a while.
        if (now >= disturbanceEnds_ && Chance(1.0 / 40.0, step))
            disturbanceEnds_ = now + 10.0;
        level_.SetTarget(levelTarget + (now < disturbanceEnds_ ? 25.0 : 0.0));
        const double level = level_.Step(random_, step);
        // The burner holds the pressure between set point -1 and +1 bar.
        const double pressureNow = pressure_.Value();
        if (!enabled || pressureNow > pressureTarget + 1.0)
            burnerOn_ = false;
        else if (pressureNow < pressureTarget - 1.0)
            burnerOn_ = true;
        pressure_.SetTarget(burnerOn_ ? pressureTarget + 3.0 : pressureTarget - 3.0);
        const double pressure = pressure_.Step(random_, step);
        temperature_.SetTarget(100.0 + 8.0 * pressure);
        const double temperature = temperature_.Step(random_, step);
        const double flow = flow_.Step(random_, step);

        if (levelEvery_.Due(now))
            Put("drum.level", VarData::MakeNumeric(level));
        if (pressureEvery_.Due(now))
            Put("drum.pressure", VarData::MakeNumeric(pressure));
        if (temperatureEvery_.Due(now))
            Put("drum.temperature", VarData::MakeNumeric(std::round(temperature)));
        if (flowEvery_.Due(now))
            Put("steam.flow", VarData::MakeNumeric(std::round(flow)));
        if (slowEvery_.Due(now)) {
            Put("fuel.valve", VarData::MakeNumeric(burnerOn_ ? std::round(40.0 + flow / 100.0) : 0.0));
            Put("burner.on", VarData::MakeLogical(burnerOn_));
            const bool levelHigh = level > levelTarget + 15.0;
            const bool pressureHigh = pressure > pressureTarget + 4.0;
            std::uint32_t bits = 0;
            bits |= burnerOn_ ? 0x1u : 0u;
            bits |= enabled ? 0x2u : 0u;
            bits |= levelHigh ? 0x10u : 0u;
            bits |= level < levelTarget - 15.0 ? 0x20u : 0u;
            bits |= pressureHigh ? 0x40u : 0u;
            Put("status", VarData::MakeBitField(bits | 0x80000000u));
            alarms_.Set("drum-level-high", levelHigh);
            alarms_.Set("pressure-high", pressureHigh);
        }
        alarms_.Set("burner-flame-check", kFlameCheck.Holds(now));
    }

private:
    /// Drum level set points from 0 to 100 are taken; outside 20 to 80 an alarm stands.
    static constexpr SetPointLimits kLevelLimits{0.0, 100.0, 20.0, 80.0};
    /// The flame check falls due soon after the start, then every minute for 20 s.
    static constexpr Recurring kFlameCheck{2.0, 60.0, 20.0};

    /// Serves writes to the set points and the burner switch (network thread).
    WriteDecision Write(const std::string& path, const VarData& value)
    {
        std::lock_guard lock(setPointMutex_);
        if (path == "drum.level.setpoint")
            return WriteSetPoint(value, kLevelLimits, levelSetPoint_, alarms_, "level-setpoint-limit");
        if (path == "drum.pressure.setpoint") {
            const WriteDecision decision = WithinLimits(value, 5.0, 40.0);
            if (decision.status == WriteStatus::Written)
                pressureSetPoint_ = value.ToDouble();
            return decision;
        }
        if (path == "burner.enable")
            burnerEnabled_ = value.ToBool();
        return {};
    }

    double levelSetPoint_ = 50.0;
    double pressureSetPoint_ = 16.0;
    bool burnerEnabled_ = true;
    bool burnerOn_ = true;
    double disturbanceEnds_ = 0.0;
    Drift level_{50.0, 0.0, 100.0, 0.3, 2.0};
    Drift pressure_{16.0, 0.0, 45.0, 0.15, 0.4};
    Drift temperature_{228.0, 20.0, 500.0, 0.2, 1.0};
    Drift flow_{2400.0, 0.0, 6000.0, 0.05, 60.0};
    Every levelEvery_{0.2};
    Every pressureEvery_{0.5};
    Every temperatureEvery_{1.0};
    Every flowEvery_{0.25};
    Every slowEvery_{1.0};
};

class Tanks final : public Process {
public:
    Tanks(const Options& options, unsigned seed) : Process("tanks", options, seed)
    {
        for (int i = 0; i < 3; ++i) {
            Declare(kLevels[i], TypeCode::Numeric, NumericKind::Float64, kRead);
            Declare(kValves[i], TypeCode::Logical, kReadWrite);
        }
        Declare("inlet.pressure", TypeCode::Numeric, NumericKind::Int8, kRead);
        Declare("pump.hours", TypeCode::Numeric, NumericKind::Int32, kRead);
        Declare("product.name", TypeCode::AnsiString, kReadWrite);
        Declare("operator.note", TypeCode::UnicodeString, kReadWrite);
        Declare("levels", TypeCode::Vector);
        Declare("tank.data", TypeCode::Dictionary);
        Declare("sample.time", TypeCode::SSTimeValue);
        alarms_.Declare("tank1-overflow", "Tank 1 near overflow", 800, "tank1.level");
        alarms_.Declare("tank-sample-due", "Tank samples due for the laboratory", 200, "sample.time");

        for (int i = 0; i < 3; ++i)
            publisher_.Publish(kValves[i], VarData::MakeLogical(valves_[i]));
        publisher_.Publish("product.name", VarData("Heating oil EL"));
        publisher_.Publish("operator.note", VarData(u"Température stable \u2013 contrôle à 14h00 \u2713"));
        // Valves, product name and note take any write; the simulation reads
        // the valves back from their published values.
    }

    void Tick(double now, double step) override
    {
        FailSensors(now, {"tank1.level", "tank2.level", "tank3.level", "inlet.pressure"});
        // Tank 1 fills through its valve and empties into tank 2, and so on.
        for (int i = 0; i < 3; ++i)
            valves_[i] = publisher_.Value(kValves[i]).ToBool();
        const double flow = 0.4 * step;
        const double inflow = valves_[0] ? flow * 1.2 : 0.0;
        const double transfer1 = valves_[1] && levels_[0] > 0.0 ? flow : 0.0;
        const double transfer2 = valves_[2] && levels_[1] > 0.0 ? flow * 0.9 : 0.0;
        const double outflow = levels_[2] > 0.0 ? flow * 0.6 : 0.0;
        levels_[0] += inflow - transfer1;
        levels_[1] += transfer1 - transfer2;
        levels_[2] += transfer2 - outflow;
        for (double& level : levels_)
            level = std::clamp(level + std::normal_distribution<double>(0.0, 0.02)(random_), 0.0, 100.0);
        // The operator's inlet valve closes near the top and opens near the bottom.
        if (levels_[0] > 92.0 && valves_[0])
            publisher_.Publish(kValves[0], VarData::MakeLogical(false));
        else if (levels_[0] < 20.0 && !valves_[0])
            publisher_.Publish(kValves[0], VarData::MakeLogical(true));

        if (levelEvery_.Due(now))
            for (int i = 0; i < 3; ++i)
                Put(kLevels[i], VarData::MakeNumeric(levels_[i]));
        if (pressureEvery_.Due(now))
            Put("inlet.pressure", VarData::MakeNumeric(std::round(std::clamp(inlet_.Step(random_, 0.3), -20.0, 20.0))));
        if (vectorEvery_.Due(now)) {
            VarData levels;
            for (std::uint32_t i = 0; i < 3; ++i)
                levels.SetElement(i, VarData::MakeNumeric(std::round(levels_[i] * 10.0) / 10.0));
            Put("levels", levels);
            alarms_.Set("tank1-overflow", levels_[0] > 90.0);
        }
        if (dataEvery_.Due(now)) {
            VarData data = VarData::NewDictionary();
            data[VarData("capacity.m3")] = VarData::MakeNumeric(250.0);
            data[VarData("product")] = publisher_.Value("product.name");
            data[VarData("tank1")] = VarData::MakeNumeric(std::round(levels_[0]));
            data[VarData("tank2")] = VarData::MakeNumeric(std::round(levels_[1]));
            data[VarData("tank3")] = VarData::MakeNumeric(std::round(levels_[2]));
            data[VarData("inlet.open")] = VarData::MakeLogical(valves_[0]);
            Put("tank.data", data);
            pumpHours_ += 1;
            Put("pump.hours", VarData::MakeNumeric(pumpHours_));
        }
        if (sampleEvery_.Due(now))
            Put("sample.time", VarData(network::publisher::CurrentTime()));
        alarms_.Set("tank-sample-due", kSampleDue.Holds(now));
    }

private:
    /// Samples fall due soon after the start, then every 45 s for 15 s.
    static constexpr Recurring kSampleDue{4.0, 45.0, 15.0};
    static constexpr const char* kLevels[3] = {"tank1.level", "tank2.level", "tank3.level"};
    static constexpr const char* kValves[3] = {"tank1.valve", "tank2.valve", "tank3.valve"};
    double levels_[3] = {55.0, 40.0, 30.0};
    bool valves_[3] = {true, true, true};
    double pumpHours_ = 18230.0;
    Drift inlet_{2.0, -20.0, 20.0, 0.5, 2.0};
    Every levelEvery_{0.5};
    Every pressureEvery_{0.3};
    Every vectorEvery_{1.0};
    Every dataEvery_{2.0};
    Every sampleEvery_{5.0};
};

class Packaging final : public Process {
public:
    Packaging(const Options& options, unsigned seed) : Process("packaging", options, seed)
    {
        Declare("count.total", TypeCode::UInt64);
        Declare("count.rejected", TypeCode::Numeric, NumericKind::UInt32, kRead);
        Declare("line.speed", TypeCode::Numeric, NumericKind::Float64, kRead);
        Declare("line.speed.setpoint", TypeCode::Numeric, NumericKind::UInt16, kReadWrite);
        Declare("line.running", TypeCode::Logical, kReadWrite);
        Declare("label.data", TypeCode::RawBytes);
        Declare("batch.id", TypeCode::AnsiString);
        alarms_.Declare("jam", "Packaging line jammed", 800, "line.speed");
        alarms_.Declare("label-roll-low", "Label roll running low", 400, "label.data");
        alarms_.Declare("speed-setpoint-limit", "Line speed set point outside 60 to 450 packs/min", 500,
                        "line.speed.setpoint");

        publisher_.Publish("line.speed.setpoint", VarData::MakeNumeric(speedSetPoint_));
        publisher_.Publish("line.running", VarData::MakeLogical(true));
        publisher_.Publish("batch.id", VarData("B-2024-0001"));
        publisher_.SetWriteHandler([this](const WriteRequestInfo& request, VarData& value) -> WriteDecision {
            std::lock_guard lock(setPointMutex_);
            if (request.path == "line.speed.setpoint")
                return WriteSetPoint(value, kSpeedLimits, speedSetPoint_, alarms_, "speed-setpoint-limit");
            return {};
        });
    }

    void Tick(double now, double step) override
    {
        double setPoint;
        {
            std::lock_guard lock(setPointMutex_);
            setPoint = speedSetPoint_;
        }
        const bool running = publisher_.Value("line.running").ToBool();
        FailSensors(now, {"line.speed", "count.rejected"});
        if (jammed_ && now >= jamEnds_) {
            jammed_ = false;
        } else if (!jammed_ && running && Chance(1.0 / 45.0, step)) {
            jammed_ = true;
            jamEnds_ = now + std::uniform_real_distribution<double>(3.0, 8.0)(random_);
        }
        alarms_.Set("jam", jammed_);
        alarms_.Set("label-roll-low", kLabelRoll.Holds(now));
        speed_.SetTarget(running && !jammed_ ? setPoint : 0.0);
        const double speed = speed_.Step(random_, step);
        packs_ += speed / 60.0 * step;
        while (packs_ >= 1.0) {
            packs_ -= 1.0;
            ++total_;
            if (Chance(0.02, 1.0))
                ++rejected_;
        }
        if (speedEvery_.Due(now))
            Put("line.speed", VarData::MakeNumeric(std::round(speed * 10.0) / 10.0));
        if (countEvery_.Due(now)) {
            Put("count.total", VarData::MakeUInt64(total_));
            Put("count.rejected", VarData::MakeNumeric(static_cast<double>(rejected_)));
        }
        if (labelEvery_.Due(now)) {
            char label[64];
            const int length = std::snprintf(label, sizeof label, "\x02LBL|%s|%012llu\x03", "B-2024-0001",
                                             static_cast<unsigned long long>(total_));
            std::vector<std::uint8_t> bytes(label, label + length);
            bytes.push_back(static_cast<std::uint8_t>(total_ & 0xFF)); // check byte, any value
            Put("label.data", VarData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        }
    }

private:
    /// Line speeds from 0 to 600 packs/min are taken; outside 60 to 450 an alarm stands.
    static constexpr SetPointLimits kSpeedLimits{0.0, 600.0, 60.0, 450.0};
    /// The label roll runs low soon after the start, then every 90 s until changed 30 s later.
    static constexpr Recurring kLabelRoll{3.0, 90.0, 30.0};

    double speedSetPoint_ = 240.0;
    bool jammed_ = false;
    double jamEnds_ = 0.0;
    double packs_ = 0.0;
    std::uint64_t total_ = 9007199254740000ull; // beyond what a double counts exactly
    std::uint64_t rejected_ = 0;
    Drift speed_{240.0, 0.0, 650.0, 0.8, 3.0};
    Every speedEvery_{0.2};
    Every countEvery_{0.5};
    Every labelEvery_{3.0};
};

/// The load generator: N variables, R changes per second in total, paced
/// evenly; when it falls behind it catches up in one go.
class Load final : public Process {
public:
    Load(const Options& options, unsigned seed) : Process("load", options, seed), rate_(options.rate)
    {
        char path[32];
        for (std::uint32_t i = 0; i < options.load; ++i) {
            std::snprintf(path, sizeof path, "v%06u", i);
            paths_.emplace_back(path);
            publisher_.DeclareVariable(path, TypeCode::Numeric, 0, kRead);
            publisher_.Publish(path, VarData::MakeNumeric(0.0));
        }
        values_.assign(options.load, 0.0);
    }

    void Tick(double now, double) override
    {
        const auto due = static_cast<std::uint64_t>(now * rate_);
        std::normal_distribution<double> gauss(0.0, 1.0);
        for (; changes_ < due; ++changes_) {
            const std::size_t index = changes_ % paths_.size();
            values_[index] += gauss(random_);
            Put(paths_[index].c_str(), VarData::MakeNumeric(values_[index]));
        }
    }

    /// Seconds until the next change is due.
    double UntilNext(double now) const { return std::max(0.0, static_cast<double>(changes_ + 1) / rate_ - now); }

private:
    double rate_;
    std::uint64_t changes_ = 0;
    std::vector<std::string> paths_;
    std::vector<double> values_;
};

/// The file that tells a waiting script the plant has published. A leftover
/// of an earlier run goes at once, so that it never reads as this run's;
/// the file is written whole (under another name, then renamed) and removed
/// when the plant stops, also by an exception.
class ReadyFile {
public:
    explicit ReadyFile(std::string path) : path_(std::move(path))
    {
        if (!path_.empty() && ::unlink(path_.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error("cannot remove the old ready file " + path_ + ": " + std::strerror(errno));
    }
    ~ReadyFile()
    {
        if (written_)
            ::unlink(path_.c_str());
    }
    ReadyFile(const ReadyFile&) = delete;
    ReadyFile& operator=(const ReadyFile&) = delete;

    /// Writes the file the first time; later calls do nothing.
    void Write()
    {
        if (path_.empty() || written_)
            return;
        fen::osdep::WriteFileAtomically(path_, std::to_string(::getpid()) + "\n");
        written_ = true;
    }

private:
    std::string path_;
    bool written_ = false;
};

/// Waits up to `seconds` for one of the `stops` signals; true when one came.
bool StopRequested(const sigset_t& stops, double seconds)
{
    const double clamped = std::clamp(seconds, 0.0, 1.0);
    timespec wait{static_cast<time_t>(clamped), static_cast<long>((clamped - std::floor(clamped)) * 1e9)};
    for (;;) {
        const int signal = ::sigtimedwait(&stops, nullptr, &wait);
        if (signal > 0)
            return true;
        if (signal < 0 && errno == EINTR)
            continue;
        return false;
    }
}

int Run(const Options& options)
{
    // The stop signals are taken by sigtimedwait; blocking them here, before
    // any network thread exists, keeps them away from those threads. A
    // closed terminal (SIGHUP) stops the plant as cleanly as Ctrl-C, so that
    // its processes read as stopped, not failed; unless SIGHUP came ignored
    // (nohup), which a blocked signal would no longer be.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaddset(&stops, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    ReadyFile ready(options.readyFile);
    if (options.ensureServices)
        fen::osdep::EnsureRequiredDaemons();

    const unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    std::vector<std::unique_ptr<Process>> processes;
    // Every publisher stops before any process goes, also when the run ends
    // by an exception: the publishers' handlers use the processes' members.
    struct StopAll {
        std::vector<std::unique_ptr<Process>>& processes;
        ~StopAll()
        {
            for (auto& process : processes)
                process->Stop();
        }
    } stopAll{processes};
    Load* load = nullptr;
    if (options.load != 0) {
        auto generator = std::make_unique<Load>(options, seed);
        load = generator.get();
        processes.push_back(std::move(generator));
    } else {
        processes.push_back(std::make_unique<Boiler>(options, seed));
        processes.push_back(std::make_unique<Tanks>(options, seed + 1));
        processes.push_back(std::make_unique<Packaging>(options, seed + 2));
    }
    for (auto& process : processes)
        process->Start();
    std::fprintf(stderr, "orvek-sim: running\n");

    const Clock::time_point start = Clock::now();
    double last = 0.0;
    int result = 0;
    for (;;) {
        const auto yielded = std::find_if(processes.begin(), processes.end(),
                                          [](const std::unique_ptr<Process>& process) { return process->GaveWay(); });
        if (yielded != processes.end()) {
            std::fprintf(stderr, "orvek-sim: another instance of \"%s\" runs on this data server; stopping\n",
                         (*yielded)->Name().c_str());
            result = 1;
            break;
        }
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        if (options.seconds && now >= *options.seconds)
            break;
        for (auto& process : processes)
            process->Advance(now, std::max(now - last, 1e-6));
        last = now;
        // Start() returned once the state and catalogue were out; the first
        // step has just handed over the first value of every variable.
        ready.Write();
        double wait = load != nullptr ? load->UntilNext(now) : 0.05;
        if (options.seconds)
            wait = std::min(wait, *options.seconds - now);
        if (StopRequested(stops, wait))
            break;
    }

    std::uint64_t published = 0;
    for (auto& process : processes) {
        process->Stop();
        published += process->Published();
    }
    std::printf("orvek-sim: %llu value messages published\n", static_cast<unsigned long long>(published));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    PasswordSource password;
    if (const auto code = ParseOptions(argc, argv, options, password))
        return *code;
    try {
        // Asked before anything starts.
        if (!options.connection.user.empty())
            options.connection.password = password.given ? *password.given
                                                          : tools::ReadLoginPassword(options.connection.user,
                                                                                     password.file);
        return Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvek-sim: %s\n", e.what());
        return 1;
    }
}
