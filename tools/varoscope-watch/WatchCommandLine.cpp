#include "WatchCommandLine.h"

#include "ItemUrlCheck.h"

#include <charconv>
#include <filesystem>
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

/// Item URLs start with a backslash; a list saved under any other name is
/// still a file that exists. Anything else is taken for a URL, so that a
/// mistyped one is refused with the URL's reason.
bool IsWatchListArgument(const std::string& argument)
{
    if (argument.starts_with('\\'))
        return false;
    std::error_code ignored;
    return EndsWithVsd(argument) || (!argument.empty() && std::filesystem::exists(argument, ignored));
}

std::uint32_t ParseDigits(const std::string& option, const std::string& text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 12)
        throw std::invalid_argument(option + " needs a number from 1 to 12, not \"" + text + "\"");
    return value;
}

double ParseSeconds(const std::string& option, const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written so that NaN, which from_chars accepts, fails the range test.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1e9))
        throw std::invalid_argument(option + " needs a number of seconds from 0 to 1e9, not \"" + text + "\"");
    return value;
}

void SetFormat(WatchCommandLine& line, OutputFormat format)
{
    if (line.format != OutputFormat::Table && line.format != format)
        throw std::invalid_argument("--csv and --json cannot be used together");
    line.format = format;
}

} // namespace

const char* WatchUsage()
{
    return "usage: varoscope-watch [options] [LIST] [URL...]\n"
           "       varoscope-watch [--user U --password W] [--no-services] --write URL=TEXT\n"
           "Watches items of the Orvek network and prints one line per change:\n"
           "the item's short name, value, time and quality.\n"
           "LIST is a watch list: a file ending in .vsd, or any existing file (a list\n"
           "saved with --save). Each URL names a variable: \\\\host\\process\\variable,\n"
           "or \\\\.\\process\\variable on this machine.\n"
           "With neither a list nor URLs, the monitor's auto-loaded list is watched.\n"
           "  --digits N        significant digits of numbers, 1 to 12 (default 12)\n"
           "  --hex             raw data as hexadecimal digits\n"
           "  --xx              XXXXX instead of values of bad quality\n"
           "  --full            the full item URL instead of the short name (rows that\n"
           "                    share a short name always show it)\n"
           "  --iso             times in ISO 8601 with milliseconds and time zone\n"
           "  --csv             comma-separated values with a header line: url, name,\n"
           "                    value, time, quality, quality word, error code, access\n"
           "  --json            one JSON object per change, one per line, with the same\n"
           "                    fields (times in ISO 8601 in both)\n"
           "  --save FILE       save the watch list as FILE at exit (checked at start)\n"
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
           "Exit status: 0 when watching ends, 1 when the list cannot be read or\n"
           "saved or another failure stops it, 2 for a wrong command line.\n"
           "The quality texts and error codes are explained in docs/quality-codes.md.\n"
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
            line.digits = ParseDigits(argument, value());
        else if (argument == "--hex")
            line.hexForRawData = true;
        else if (argument == "--xx")
            line.xxForBadQuality = true;
        else if (argument == "--full")
            line.fullNames = true;
        else if (argument == "--iso")
            line.isoTimes = true;
        else if (argument == "--csv")
            SetFormat(line, OutputFormat::Csv);
        else if (argument == "--json")
            SetFormat(line, OutputFormat::Json);
        else if (argument == "--save") {
            line.savePath = value();
            if (line.savePath->empty())
                throw std::invalid_argument("--save needs a file name");
        } else if (argument == "--seconds")
            line.seconds = ParseSeconds(argument, value());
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
        else if (IsWatchListArgument(argument)) {
            if (!line.documentPath.empty())
                throw std::invalid_argument("only one watch list can be opened, not also " + argument);
            line.documentPath = argument;
        } else
            line.urls.push_back(argument);
    }
    if (line.help)
        return line;
    if (line.write && (!line.documentPath.empty() || !line.urls.empty() || line.savePath))
        throw std::invalid_argument("--write takes no watch list, item URLs or --save");
    for (const std::string& url : line.urls)
        CheckItemUrl(url);
    if (line.write)
        CheckItemUrl(line.write->url);
    return line;
}

} // namespace qv::tools
