/*
 * Reads the command line shared by the tools. A program registers its options with Flag and
 * Option, then calls Parse; Read walks the arguments once, sets flags through their stored
 * pointers, hands option values to their callbacks and collects the operands. Parse turns Read's
 * request, or a UsageError thrown by Read or a callback, into printed text and an exit code.
 * Operands is read after Parse. Numeric option values go through one template that checks both the
 * whole text and the range.
 */
#include "ToolCommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#ifndef VAROSCOPE_VERSION
#error VAROSCOPE_VERSION comes from the top CMakeLists.txt through qv_version
#endif

namespace qv::tools {
namespace {

// The text must be consumed whole, so "12x" or " 12" fail, and both limits are inclusive. For
// example, WholeNumberValue("--port", "70000", 1, 65535) parses 70000, which is above the limit,
// and throws: --port needs a whole number from 1 to 65535, not "70000".
template <typename Number>
Number ParseValue(std::string_view option, const std::string& text, Number low, Number high, const char* kind)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written so that NaN, which compares false with everything, fails.
    const bool fits = error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
    if (!fits) {
        // Holds the kind and both limits; snprintf cuts off anything longer instead of
        // overrunning.
        char range[96];
        if constexpr (std::is_floating_point_v<Number>)
            std::snprintf(range, sizeof range, "%s from %.15g to %.15g", kind, low, high);
        else
            std::snprintf(range, sizeof range, "%s from %lld to %lld", kind, low, high);
        throw UsageError(std::string(option) + " needs a " + range + ", not \"" + text + "\"");
    }
    return value;
}

} // namespace

const char* ProjectVersion()
{
    return VAROSCOPE_VERSION;
}

int PrintHelp(std::string_view usage)
{
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int PrintVersion(std::string_view program)
{
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), ProjectVersion());
    std::fflush(stdout);
    return 0;
}

int PrintUsageError(std::string_view program, std::string_view reason, std::string_view usage)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(reason.size()), reason.data());
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return kUsageExitCode;
}

long long WholeNumberValue(std::string_view option, const std::string& text, long long low, long long high)
{
    return ParseValue<long long>(option, text, low, high, "whole number");
}

double NumberValue(std::string_view option, const std::string& text, double low, double high)
{
    return ParseValue<double>(option, text, low, high, "number");
}

ToolCommandLine::ToolCommandLine(std::string program, std::string usage)
    : program_(std::move(program)), usage_(std::move(usage))
{
}

ToolCommandLine& ToolCommandLine::Flag(std::string name, bool& seen)
{
    // Only a pointer to `seen` is kept, so the bool must outlive every Read of this parser.
    options_.push_back({std::move(name), &seen, {}});
    return *this;
}

ToolCommandLine& ToolCommandLine::Option(std::string name, std::function<void(const std::string&)> take)
{
    options_.push_back({std::move(name), nullptr, std::move(take)});
    return *this;
}

ToolCommandLine& ToolCommandLine::StopAtFirstOperand()
{
    stopAtFirstOperand_ = true;
    return *this;
}

const ToolCommandLine::Known* ToolCommandLine::Find(std::string_view name) const
{
    // The first registration of a name wins, so a later one with the same name is never reached.
    for (const Known& known : options_)
        if (known.name == name)
            return &known;
    return nullptr;
}

ToolCommandLine::Request ToolCommandLine::Read(const std::vector<std::string>& arguments)
{
    // Only the operands start fresh on each Read; flags already set stay set.
    operands_.clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            operands_.insert(operands_.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        // A lone "-" and an empty argument are both operands here.
        if (argument.size() < 2 || argument[0] != '-') {
            operands_.push_back(argument);
            if (stopAtFirstOperand_) {
                operands_.insert(operands_.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 arguments.end());
                break;
            }
            continue;
        }
        // Returns at once, so options after it are not read, while callbacks for earlier options
        // have already run.
        if (argument == "--help" || argument == "-h")
            return Request::Help;
        if (argument == "--version")
            return Request::Version;

        // Only a long option is split at '='. "--interval=500" gives the name "--interval" and the
        // value "500", while "-x=1" is looked up whole and is unknown.
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const Known* known = Find(name);
        if (known == nullptr)
            throw UsageError("unknown option " + name);
        if (known->flag != nullptr) {
            if (equals != std::string::npos)
                throw UsageError("option " + name + " takes no value");
            *known->flag = true;
        } else if (equals != std::string::npos) {
            known->take(argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with "-", so "--host
            // --port" sets the host to "--port".
            known->take(arguments[++i]);
        } else {
            throw UsageError("option " + name + " needs a value");
        }
    }
    return Request::Run;
}

std::optional<int> ToolCommandLine::Parse(const std::vector<std::string>& arguments)
{
    try {
        switch (Read(arguments)) {
        case Request::Help: return PrintHelp(usage_);
        case Request::Version: return PrintVersion(program_);
        case Request::Run: return std::nullopt;
        }
    } catch (const UsageError& e) {
        return Refuse(e.what());
    }
    return std::nullopt;
}

std::optional<int> ToolCommandLine::Parse(int argc, char** argv)
{
    // argv[0] is the program's name and is skipped; with argc of 0 or 1 the list is empty.
    return Parse(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{});
}

int ToolCommandLine::Refuse(std::string_view reason) const
{
    return PrintUsageError(program_, reason, usage_);
}

} // namespace qv::tools
