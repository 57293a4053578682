#pragma once
/// \file
/// The command line of our programs, read the same way by each:
///   --help (or -h)   the usage on standard output, exit code 0
///   --version        "<program> <version>" on standard output, exit code 0
///   anything wrong   (an unknown option, an option without its value, a
///                    value or operand that does not fit) the reason and the
///                    usage on standard error, exit code 2
/// Options may come before, between and after operands; "--name=value" is
/// "--name value"; "--" ends the options, so that what follows is an operand
/// even when it starts with "-"; a lone "-" is an operand. Reading does
/// nothing else, so a program that reads its whole command line first starts
/// nothing and touches no file when the line is wrong or asks for help.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

/// The exit code of a wrong command line.
inline constexpr int kUsageExitCode = 2;

/// A wrong command line; what() is the reason, for the user.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The project's version, the same for every program.
const char* ProjectVersion();

/// Prints `usage` on standard output; returns 0.
int PrintHelp(std::string_view usage);
/// Prints "<program> <version>" on standard output; returns 0.
int PrintVersion(std::string_view program);
/// Prints "<program>: <reason>" and `usage` on standard error; returns 2.
int PrintUsageError(std::string_view program, std::string_view reason, std::string_view usage);

/// `text` as a whole number from `low` to `high`; UsageError naming `option`
/// otherwise.
long long WholeNumberValue(std::string_view option, const std::string& text, long long low, long long high);
/// `text` as a finite number from `low` to `high` (never NaN); UsageError
/// naming `option` otherwise.
double NumberValue(std::string_view option, const std::string& text, double low, double high);

/// The options a program takes and the operands it was given. Copyable, so
/// that a program with commands can hand each command a parser with its
/// name and usage, to which the command adds its own options.
class ToolCommandLine {
public:
    /// What the command line asks for.
    enum class Request { Run, Help, Version };

    /// `usage` is the whole text --help prints, ending in a line break.
    ToolCommandLine(std::string program, std::string usage);

    /// An option without a value, such as "--kill"; sets `seen`.
    ToolCommandLine& Flag(std::string name, bool& seen);
    /// An option with a value; `take` gets the value each time the option
    /// is given and throws UsageError when it does not fit.
    ToolCommandLine& Option(std::string name, std::function<void(const std::string&)> take);
    /// Leaves everything after the first operand unread, options included,
    /// for a program that hands the rest of its command line on.
    ToolCommandLine& StopAtFirstOperand();

    /// Reads `arguments` (without the program's name) into the options and
    /// Operands(); throws UsageError when they are wrong. Prints nothing.
    Request Read(const std::vector<std::string>& arguments);

    /// Reads the command line and follows the conventions: on --help,
    /// --version or a wrong line prints what they ask for and returns the
    /// exit code; returns nothing when the program is to run.
    std::optional<int> Parse(const std::vector<std::string>& arguments);
    std::optional<int> Parse(int argc, char** argv);

    /// The arguments that are no options, in their order.
    const std::vector<std::string>& Operands() const noexcept { return operands_; }

    /// For a wrong command line found after Parse (a missing operand, say):
    /// prints the reason and the usage on standard error; returns 2.
    int Refuse(std::string_view reason) const;

    const std::string& Program() const noexcept { return program_; }
    const std::string& Usage() const noexcept { return usage_; }

private:
    struct Known {
        std::string name;
        bool* flag = nullptr;
        std::function<void(const std::string&)> take;
    };

    const Known* Find(std::string_view name) const;

    std::string program_;
    std::string usage_;
    std::vector<Known> options_;
    bool stopAtFirstOperand_ = false;
    std::vector<std::string> operands_;
};

} // namespace qv::tools
