#pragma once
/// \file
/// The command line of varoscope-watch.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::tools {

/// How each change is printed.
enum class OutputFormat {
    /// Aligned columns for a person: name, value, time, quality.
    Table,
    /// Comma-separated values with a header line.
    Csv,
    /// One JSON object per line.
    Json,
};

struct WatchCommandLine {
    /// A watch list to open: an argument ending in ".vsd", or any other
    /// that names an existing file.
    std::string documentPath;
    /// Item URLs to add after the document's; each names a variable.
    std::vector<std::string> urls;
    /// Significant digits of numbers, 1 to 12.
    std::optional<std::uint32_t> digits;
    bool hexForRawData = false;
    bool xxForBadQuality = false;
    /// The full item URL instead of the short name in the table.
    bool fullNames = false;
    /// ISO 8601 times in the table (machine formats always use them).
    bool isoTimes = false;
    OutputFormat format = OutputFormat::Table;
    /// Where to save the watch list at exit.
    std::optional<std::string> savePath;
    /// Stop after this many seconds; 0 runs until interrupted.
    double seconds = 0;
    /// Start this machine's data server and helpers when they are not running.
    bool ensureServices = true;
    /// --write URL=TEXT: write TEXT to URL once instead of watching.
    struct Write {
        std::string url;
        std::string text;
    };
    std::optional<Write> write;
    /// Log in as this user.
    std::optional<std::string> user;
    /// --password: the login's password as given, which ps shows to every
    /// user of the machine; kept for the scripts that use it.
    std::optional<std::string> password;
    /// --password-file: the file whose first line is the login's password.
    std::optional<std::string> passwordFile;
    bool help = false;
    bool version = false;
};

/// The usage text.
const char* WatchUsage();

/// Reads `arguments` (without the program name) by the conventions of
/// ToolCommandLine; on --help or --version sets `help` or `version` and reads
/// no further. Throws std::invalid_argument (UsageError for the options)
/// with a message for the user on a bad option or value, including an item
/// URL that names no variable (see CheckItemUrl). Looks at the file system
/// only to tell a watch list from an item URL.
WatchCommandLine ParseWatchCommandLine(const std::vector<std::string>& arguments);

} // namespace qv::tools
