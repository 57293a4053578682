/*
 * Parses the watcher's arguments into a WatchCommandLine: ToolCommandLine fills flags, option
 * values and local switches, help or version return at once, then cross-checks refuse clashing
 * options, operands are sorted into one watch list and item URLs, and every URL passes
 * CheckItemUrl. Usage errors are thrown as UsageError, bad URLs as std::invalid_argument.
 */
#include "WatchCommandLine.h"

#include "ItemUrlCheck.h"

#include "common/ToolCommandLine.h"

#include <filesystem>
#include <stdexcept>

namespace qv::tools {
namespace {

bool EndsWithVsd(const std::string& text)
{
    // Fewer than four characters cannot end in .vsd; the check also keeps substr in range.
    if (text.size() < 4)
        return false;
    std::string tail = text.substr(text.size() - 4);
    // Only ASCII letters are lowered, so file.VSD and file.Vsd match without depending on the
    // locale.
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
    // An error from exists, such as a directory without permission, counts as no file, so the
    // argument is taken for a URL.
    std::error_code ignored;
    return EndsWithVsd(argument) || (!argument.empty() && std::filesystem::exists(argument, ignored));
}

} // namespace

const char* WatchUsage()
{
    return "usage: varoscope-watch [options] [LIST] [URL...]\n"
           "       varoscope-watch [--user U [--password-file F]] [--no-services] --write URL=TEXT\n"
           "Watches items of the Orvek network and prints one line per change:\n"
           "the item's short name, value, time and quality.\n"
           "LIST is a watch list: a file ending in .vsd, or any existing file (a list\n"
           "saved with --save). Each URL names a variable: \\\\host\\process\\variable,\n"
           "or \\\\.\\process\\variable on this machine.\n"
           "With neither a list nor URLs, the monitor's auto-loaded list is watched.\n"
           "  --digits N          significant digits of numbers, 1 to 12 (default 12)\n"
           "  --hex               raw data as hexadecimal digits\n"
           "  --xx                XXXXX instead of values of bad quality\n"
           "  --full              the full item URL instead of the short name (rows that\n"
           "                      share a short name always show it)\n"
           "  --iso               times in ISO 8601 with milliseconds and time zone\n"
           "  --csv               comma-separated values with a header line: url, name,\n"
           "                      value, time, quality, quality word, error code, access\n"
           "  --json              one JSON object per change, one per line, with the same\n"
           "                      fields (times in ISO 8601 in both)\n"
           "  --save FILE         save the watch list as FILE at exit (checked at start)\n"
           "  --seconds N         stop after N seconds (default: at Ctrl-C)\n"
           "  --user U            log in as U; the password is the first line of\n"
           "                      --password-file F, else the environment variable\n"
           "                      VAROSCOPE_PASSWORD, else typed at the terminal (not shown)\n"
           "  --password-file F   the file that holds the login's password\n"
           "  --password W        the password itself, for older scripts: every user of\n"
           "                      the machine can read it with ps, so prefer\n"
           "                      --password-file or VAROSCOPE_PASSWORD\n"
           "  --no-services       do not start this machine's data server\n"
           "  --write URL=TEXT    write TEXT to the item URL once and wait for the\n"
           "                      process's answer; exit 0 when it took the value,\n"
           "                      1 when it refused it or did not answer (the reason\n"
           "                      on standard error), 2 when TEXT does not suit the\n"
           "                      item: true/false/1/0 for a logical item, a number\n"
           "                      (a word in 0x hex for a bit field) or any text\n"
           "  --help              this text\n"
           "  --version           the version\n"
           "After --, every argument is a list or URL, even one that starts with -.\n"
           "Exit status: 0 when watching ends, 1 when the list cannot be read or\n"
           "saved or another failure stops it, 2 for a wrong command line.\n"
           "The quality texts and error codes are explained in docs/quality-codes.md.\n"
           "  for example: varoscope-watch '\\\\localhost\\boiler\\drum.level'\n";
}

WatchCommandLine ParseWatchCommandLine(const std::vector<std::string>& arguments)
{
    WatchCommandLine line;
    // These three land in locals because the result holds a format and ensureServices instead, set
    // from them after reading.
    bool csv = false;
    bool json = false;
    bool noServices = false;
    // into makes a handler that stores an option's text in an optional field of line, captured by
    // reference; line outlives the reading.
    auto into = [](std::optional<std::string>& target) {
        return [&target](const std::string& value) { target = value; };
    };
    ToolCommandLine options("varoscope-watch", WatchUsage());
    options.Flag("--hex", line.hexForRawData)
        .Flag("--xx", line.xxForBadQuality)
        .Flag("--full", line.fullNames)
        .Flag("--iso", line.isoTimes)
        .Flag("--csv", csv)
        .Flag("--json", json)
        .Flag("--no-services", noServices)
        .Option("--digits",
                [&](const std::string& value) {
                    line.digits = static_cast<std::uint32_t>(WholeNumberValue("--digits", value, 1, 12));
                })
        .Option("--seconds", [&](const std::string& value) { line.seconds = NumberValue("--seconds", value, 0, 1e9); })
        .Option("--save",
                [&](const std::string& value) {
                    // An empty name is refused here; the parser does not touch the file itself.
                    if (value.empty())
                        throw UsageError("--save needs a file name");
                    line.savePath = value;
                })
        .Option("--user", into(line.user))
        .Option("--password", into(line.password))
        .Option("--password-file", into(line.passwordFile))
        .Option("--write", [&](const std::string& assignment) {
            // A second --write is refused rather than replacing the first.
            if (line.write)
                throw UsageError("only one --write at a time");
            const std::size_t equals = assignment.find('=');
            // Splits at the first '=', so TEXT may hold more: \\.\p\v=a=b writes a=b. An empty URL
            // part (=x) is refused; empty TEXT (url=) is kept.
            if (equals == std::string::npos || equals == 0)
                throw UsageError("--write needs URL=TEXT, not \"" + assignment + "\"");
            line.write = WatchCommandLine::Write{assignment.substr(0, equals), assignment.substr(equals + 1)};
        });
    // Help and version return before any cross-check, so --help with clashing options still gives
    // the text.
    switch (options.Read(arguments)) {
    case ToolCommandLine::Request::Help: line.help = true; return line;
    case ToolCommandLine::Request::Version: line.version = true; return line;
    case ToolCommandLine::Request::Run: break;
    }

    if (csv && json)
        throw UsageError("--csv and --json cannot be used together");
    line.format = csv ? OutputFormat::Csv : json ? OutputFormat::Json : OutputFormat::Table;
    line.ensureServices = !noServices;
    if (line.password && line.passwordFile)
        throw UsageError("--password and --password-file cannot be used together");
    if (line.passwordFile && !line.user)
        throw UsageError("--password-file needs --user");
    // Operands keep their order: the first that counts as a list becomes documentPath, every
    // non-list operand a URL, e.g. list.vsd \\h\p\v gives one list and one URL.
    for (const std::string& operand : options.Operands()) {
        if (!IsWatchListArgument(operand)) {
            line.urls.push_back(operand);
        } else if (line.documentPath.empty()) {
            line.documentPath = operand;
        } else {
            // A second list operand is refused, so a stray file name reports the clash rather than
            // being read as a URL.
            throw UsageError("only one watch list can be opened, not also " + operand);
        }
    }
    // --write works on one URL alone, so a list, URL operands or --save alongside it are refused.
    if (line.write && (!line.documentPath.empty() || !line.urls.empty() || line.savePath))
        throw UsageError("--write takes no watch list, item URLs or --save");
    // URLs are checked only after every usage rule, so a bad URL surfaces as std::invalid_argument
    // from CheckItemUrl.
    for (const std::string& url : line.urls)
        CheckItemUrl(url);
    // The --write target gets the same check, so a mistyped URL is refused before anything is
    // written.
    if (line.write)
        CheckItemUrl(line.write->url);
    return line;
}

} // namespace qv::tools
