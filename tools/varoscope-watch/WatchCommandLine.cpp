#include "WatchCommandLine.h"

#include <charconv>
#include <stdexcept>

namespace qv::tools {
namespace {

bool EndsWithVsd(const std::string& text)
{
    if (text.size() < 4)
        return false;
    std::string tail = text.substr(text.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".vsd";
}

template <typename Number>
Number ParseNumber(const std::string& option, const std::string& text, Number low, Number high)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw std::invalid_argument(option + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

} // namespace

const char* WatchUsage()
{
    return "usage: varoscope-watch [options] [LIST.vsd] [URL...]\n"
           "       varoscope-watch [--user U --password W] [--no-services] --write URL=TEXT\n"
           "Watches items of the Orvek network and prints one line per change:\n"
           "the item's short name, value, time and quality.\n"
           "With neither a list nor URLs, the monitor's auto-loaded list is watched.\n"
           "  --digits N        significant digits of numbers, 1 to 12 (default 12)\n"
           "  --hex             raw data as hexadecimal digits\n"
           "  --xx              XXXXX instead of values of bad quality\n"
           "  --save FILE       save the watch list as FILE (.vsd) at exit\n"
           "  --seconds N       stop after N seconds (default: at Ctrl-C)\n"
           "  --user U          log in as U (with --password W)\n"
           "  --password W\n"
           "  --no-services     do not start this machine's data server\n"
           "  --write URL=TEXT  write TEXT to the item URL once and wait for the\n"
           "                    process's answer; exit 0 when it took the value,\n"
           "                    1 when it refused it or did not answer (the reason\n"
           "                    on standard error), 2 when TEXT does not suit the\n"
           "                    item: true/false/1/0 for a logical item, a number\n"
           "                    (a word in 0x hex for a bit field) or any text\n"
           "  for example: varoscope-watch '\\\\localhost\\boiler\\drum.level'\n";
}

WatchCommandLine ParseWatchCommandLine(const std::vector<std::string>& arguments)
{
    WatchCommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h")
            line.help = true;
        else if (argument == "--digits")
            line.digits = ParseNumber<std::uint32_t>(argument, value(), 1, 12);
        else if (argument == "--hex")
            line.hexForRawData = true;
        else if (argument == "--xx")
            line.xxForBadQuality = true;
        else if (argument == "--save")
            line.savePath = value();
        else if (argument == "--seconds")
            line.seconds = ParseNumber<double>(argument, value(), 0, 1e9);
        else if (argument == "--user")
            line.user = value();
        else if (argument == "--password")
            line.password = value();
        else if (argument == "--write") {
            if (line.write)
                throw std::invalid_argument("only one --write at a time");
            const std::string& assignment = value();
            const std::size_t equals = assignment.find('=');
            if (equals == std::string::npos || equals == 0)
                throw std::invalid_argument("--write needs URL=TEXT, not \"" + assignment + "\"");
            line.write = WatchCommandLine::Write{assignment.substr(0, equals), assignment.substr(equals + 1)};
        } else if (argument == "--no-services")
            line.ensureServices = false;
        else if (argument.starts_with("--"))
            throw std::invalid_argument("unknown option " + argument);
        else if (EndsWithVsd(argument)) {
            if (!line.documentPath.empty())
                throw std::invalid_argument("only one watch list can be opened, not also " + argument);
            line.documentPath = argument;
        } else
            line.urls.push_back(argument);
    }
    if (line.write && (!line.documentPath.empty() || !line.urls.empty() || line.savePath))
        throw std::invalid_argument("--write takes no watch list, item URLs or --save");
    return line;
}

} // namespace qv::tools
