// varoscope-watch on the shipped demo list against orvek-sim on a broker of
// the test's own: every item of the list shows live values.

#include "network/RealTimeTestSupport.h"
#include "network/SimulatorProcess.h"

#include "document/DocumentFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <unistd.h>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Runs the watcher on the demo list against the simulator, both on this test's broker. It reads
// the table until every listed item has shown a good row, stops the watcher with SIGTERM, and then
// rereads the list the watcher saved on its way out.
TEST(WatchTool, ShowsTheDemoPlantLiveAndSavesTheList)
{
    TemporaryHome home;
    TestBroker broker;
    // The port is set before any child process starts.
    SetDataPort(broker.Port());
    Simulator sim({"--port", std::to_string(broker.Port()), "--seconds", "60"});

    const auto demo = document::LoadDocument(DEMO_WATCH_LIST);
    // Sixteen items are expected here, and the saved copy is checked against the same count
    // further down.
    ASSERT_EQ(demo.items.size(), 16u);
    std::set<std::string> shortNames;
    // The short name is the text after the last backslash, so "\\\\localhost\\boiler\\drum.level"
    // gives "drum.level". If a URL has no backslash, rfind yields npos, npos + 1 wraps to 0, and
    // the whole URL is used.
    for (const auto& item : demo.items)
        shortNames.insert(item.url.substr(item.url.rfind('\\') + 1));

    // Each line: the short name padded, two blanks, value, time and quality.
    std::map<std::string, std::set<std::string>> goodValues;
    // This is kept outside the lambda, so each call resumes after the last complete line it
    // handled; a line still missing its newline is left for a later call.
    std::size_t parsed = 0;
    auto allLive = [&](const std::string& output) {
        for (std::size_t end; (end = output.find('\n', parsed)) != std::string::npos; parsed = end + 1) {
            const std::string line = output.substr(parsed, end - parsed);
            // The first double blank ends the name, because the padding and the two separating
            // blanks follow it. For "drum.level  57.3  12:00:00  good" the key is "drum.level" and
            // the stored tail is "  57.3  12:00:00  good".
            const auto nameEnd = line.find("  ");
            // Rows of any other quality, and lines with no double blank, are skipped.
            if (line.ends_with("  good") && nameEnd != std::string::npos)
                goodValues[line.substr(0, nameEnd)].insert(line.substr(nameEnd));
        }
        // The predicate stays false until every short name from the list has had at least one good
        // row.
        for (const std::string& name : shortNames)
            if (!goodValues.contains(name))
                return false;
        // Three distinct tails are required, and the tail holds the time as well as the value.
        return goodValues["drum.level"].size() >= 3; // the level keeps changing
    };

    const std::string saved = (home.Home() / "saved.vsd").string();
    // The list is the only item source, and --save names where the list is written.
    ChildProcess watch(VAROSCOPE_WATCH_PROGRAM, {"--no-services", "--digits", "6", DEMO_WATCH_LIST, "--save", saved});
    // The result of ReadUntil is not checked here; the checks after Wait report whatever was
    // missing when it returned.
    watch.ReadUntil(allLive, 30s);
    watch.Signal(SIGTERM);
    // An exit code of 0 means the terminate signal has to end the watcher normally, which is also
    // when the saved file must have been written.
    ASSERT_EQ(watch.Wait(20s), 0);
    for (const std::string& name : shortNames)
        EXPECT_TRUE(goodValues.contains(name)) << name << " never showed a good value";
    EXPECT_GE(goodValues["drum.level"].size(), 3u) << "the level should keep changing";

    // The saved list holds the same items, top row first: the reverse of
    // the file, which the list showed bottom row first.
    const auto reread = document::LoadDocument(saved);
    // Both the original and the reread list must hold 16 items.
    ASSERT_EQ(reread.items.size(), 16u);
    // The first reread item and the last item of the demo file are both drum.level, which shows
    // the reversal described above.
    EXPECT_TRUE(reread.items.front().url.ends_with("\\boiler\\drum.level"));
    EXPECT_TRUE(demo.items.back().url.ends_with("\\boiler\\drum.level"));
    // The window placement read from the demo list must come through the save unchanged.
    EXPECT_EQ(reread.placement, demo.placement);
}

/// Runs varoscope-watch --no-services with `arguments` until it ends; its
/// exit code (-1 when it had to be killed after `timeout`) and what it
/// printed on either stream.
std::pair<int, std::string> RunWatcher(const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds timeout = 20s)
{
    // The shell's $0 becomes the watcher program and "$@" the remaining words. exec replaces the
    // shell with the watcher, and 2>&1 merges standard error into the captured output, so messages
    // on either stream can be searched.
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", VAROSCOPE_WATCH_PROGRAM, "--no-services"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    ChildProcess watch("/bin/sh", shell);
    // This is the caller's timeout; the default is 20 seconds.
    const int code = watch.Wait(timeout);
    return {code, watch.Output()};
}

// Passes a single "url=value" assignment to --write and returns the exit code and the merged
// output.
std::pair<int, std::string> WriteWithTheWatcher(const std::string& assignment)
{
    return RunWatcher({"--write", assignment});
}

// Exit codes as checked here: 0 with "written" for an accepted write; 1 for a write that fails at
// the item ("not writable") or because the simulator is gone; 2 for the assignment
// "burner.enable=maybe".
TEST(WatchTool, WritesOneValueAndSaysWhatBecameOfIt)
{
    TemporaryHome home;
    TestBroker broker;
    SetDataPort(broker.Port());
    // The simulator is held in a unique_ptr so that it can be stopped partway through, while the
    // broker keeps running.
    auto sim = std::make_unique<Simulator>(std::vector<std::string>{"--port", std::to_string(broker.Port()), "--seconds", "60"});

    auto [code, output] = WriteWithTheWatcher("\\\\localhost\\boiler\\drum.level.setpoint=57.5");
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("written"), std::string::npos) << output;

    std::tie(code, output) = WriteWithTheWatcher("\\\\localhost\\boiler\\drum.level=1");
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("failed: not writable"), std::string::npos) << output;

    std::tie(code, output) = WriteWithTheWatcher("\\\\localhost\\boiler\\burner.enable=maybe");
    EXPECT_EQ(code, 2) << output;

    // From here on, only the broker is reachable, and the write must report "process not running".
    sim.reset(); // the plant stops
    std::tie(code, output) = WriteWithTheWatcher("\\\\localhost\\boiler\\drum.level.setpoint=58");
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find("failed: process not running"), std::string::npos) << output;
}

// A damaged registry store and a store that is a FIFO must each make the watcher exit with 1
// within 10 seconds.
TEST(WatchTool, ADamagedOrBlockingStoreEndsTheWatcherAtOnce)
{
    TemporaryHome home;
    // Nothing listens on port 1, so a watcher that got past the store would keep running until the
    // wait times out.
    SetDataPort(1);
    const auto store = home.Home() / "HKEY_LOCAL_MACHINE.reg";
    // Append mode keeps any existing content and adds an unterminated section header.
    std::ofstream(store, std::ios::app) << "[broken\n";
    ChildProcess damaged(VAROSCOPE_WATCH_PROGRAM, {"--no-services", DEMO_WATCH_LIST});
    EXPECT_EQ(damaged.Wait(10s), 1); // with the file and line on standard error

    std::filesystem::remove(store);
    // Opening a FIFO for reading blocks until a writer appears, so exiting with 1 within the wait
    // means the watcher refused the FIFO instead of opening it.
    ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
    ChildProcess fifo(VAROSCOPE_WATCH_PROGRAM, {"--no-services", DEMO_WATCH_LIST});
    EXPECT_EQ(fifo.Wait(10s), 1); // refused, not waited on
}

// Each case names an input, the expected exit code, and a text the merged output must contain.
// Problems with a file exit with 1; problems with an argument (a relative URL, NaN seconds) exit
// with 2.
TEST(WatchTool, RefusesInputsThatWatchNothing)
{
    TemporaryHome home;
    // Because no watch could end on its own, each case can pass only if the watcher refuses its
    // input.
    SetDataPort(1); // nothing listens there: a watch that started would not end by itself
    const auto folder = home.Home();
    const std::string url = "\\\\localhost\\boiler\\drum.level";
    const std::vector<document::ItemDataPacket> oneItem{{url, 0, document::AccessBits::Read}};
    std::filesystem::create_directory(folder / "folder.vsd");
    std::ofstream(folder / "text.vsd") << "hello\n";
    // The literal is split because a, b and c are hex digits; unsplit, "\x03abc" would be read as
    // a single hex escape.
    std::ofstream(folder / "count.vsd") << "\x03" "abc";
    // A well-formed document with no items and the default placement.
    std::ofstream(folder / "empty.vsd") << document::EncodeDocument({}, document::DefaultWindowPlacement());
    // A valid one-item list without a placement; the chmod below then makes it unreadable.
    std::ofstream(folder / "locked.vsd") << document::EncodeDocument(oneItem, std::nullopt);
    ASSERT_EQ(chmod((folder / "locked.vsd").c_str(), 0), 0);
    // Builds the path of a file inside the temporary home.
    auto in = [&](const char* name) { return (folder / name).string(); };

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int code;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a folder", {in("folder.vsd")}, 1, "names a directory"},
        {"a text file", {in("text.vsd")}, 1, "is not a watch list"},
        {"a count that is no number", {in("count.vsd")}, 1, "item count \"abc\" is not a number"},
        {"an empty list", {in("empty.vsd")}, 1, "lists no items"},
        {"an unreadable list", {in("locked.vsd")}, 1, "Permission denied"},
        {"a missing list", {in("missing.vsd")}, 1, "No such file"},
        {"saving into a missing folder", {url, "--save", in("none/x.vsd")}, 1, "cannot save the watch list"},
        {"saving onto a folder", {url, "--save", in("folder.vsd")}, 1, "names a directory"},
        {"a relative URL", {"p.a"}, 2, "is relative"},
        {"NaN seconds", {"--seconds", "nan", url}, 2, "--seconds needs"},
    };
    for (const Case& refused : cases) {
        // The unreadable-list case is skipped when the test runs with effective user id 0.
        if (refused.reason == "Permission denied" && geteuid() == 0)
            continue; // root reads any file
        // Each case gets a 10-second limit; on a timeout the code is -1 and the expectation fails.
        const auto [code, output] = RunWatcher(refused.arguments, 10s);
        EXPECT_EQ(code, refused.code) << refused.what << ": " << output;
        EXPECT_NE(output.find(refused.reason), std::string::npos) << refused.what << ": " << output;
    }
}

// Both refusals must happen before the watcher looks at or starts its services. This is checked
// through an empty runtime directory and a missing marker file.
TEST(WatchTool, NothingToWatchIsRefusedBeforeAnyServiceStarts)
{
    TemporaryHome home;
    const auto root = home.Home().parent_path();
    // Should a service start after all: a data server that only leaves a
    // trace, and no programs to run the services with.
    const auto broker = root / "broker";
    std::ofstream(broker) << "#!/bin/sh\ntouch '" << (root / "broker-started").string() << "'\n";
    std::filesystem::permissions(broker, std::filesystem::perms::owner_all);
    ScopedEnvironment standIn("VAROSCOPE_MOSQUITTO", broker.string());
    std::filesystem::create_directory(root / "bin");
    // The bin directory is empty, so no service program could be run.
    ScopedEnvironment noPrograms("VAROSCOPE_BIN_DIR", (root / "bin").string());
    const std::string empty = (home.Home() / "empty.vsd").string();
    std::ofstream(empty) << document::EncodeDocument({}, document::DefaultWindowPlacement());

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int code;
        const char* reason;
    };
    // With no arguments the exit is 2; with an empty list it is 1.
    for (const Case& refused : {Case{"no list, none auto-loaded", {}, 2, "give a watch list or item URLs"},
                                Case{"an empty list", {empty}, 1, "lists no items"}}) {
        // This is the same wrapper as RunWatcher but without --no-services, so a late refusal
        // would show up as an attempt to start services.
        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" 2>&1", VAROSCOPE_WATCH_PROGRAM};
        shell.insert(shell.end(), refused.arguments.begin(), refused.arguments.end());
        ChildProcess watch("/bin/sh", shell);
        EXPECT_EQ(watch.Wait(20s), refused.code) << refused.what;
        const std::string output = watch.Output();
        EXPECT_NE(output.find(refused.reason), std::string::npos) << refused.what << ": " << output;
    }
    // Any file in the runtime directory counts as evidence that the services were looked at.
    EXPECT_TRUE(std::filesystem::is_empty(home.Runtime())) << "the services were looked at or started";
    EXPECT_FALSE(std::filesystem::exists(root / "broker-started")) << "a data server was started";
}

/// The complete lines of `output`.
std::vector<std::string> Lines(const std::string& output)
{
    // Only text ended by a newline is returned, so "a\nb\nc" gives {"a", "b"}, and a row still
    // being written is left out.
    std::vector<std::string> lines;
    // The output of the watcher is scanned line by line, starting after each newline found.
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

/// One printed change, field by field, keyed by the JSON member names.
using Fields = std::map<std::string, std::string>;
// The order of these names is the CSV column order. The CSV header itself uses spaced words such
// as "quality word", but records are keyed by these names.
const std::vector<std::string> kFieldNames = {"url", "name", "value", "time", "quality", "qualityWord", "errorCode",
                                              "access"};

// Checks the header line, then splits each later line on commas into Fields.
std::vector<Fields> CsvRecords(const std::string& output)
{
    std::vector<std::string> lines = Lines(output);
    // Empty output is reported as a failure and yields no records.
    EXPECT_FALSE(lines.empty());
    if (lines.empty())
        return {};
    // The header must match exactly, column names and order included.
    EXPECT_EQ(lines.front(), "url,name,value,time,quality,quality word,error code,access");
    std::vector<Fields> records;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // No field of these items holds a comma or a quote.
        std::vector<std::string> values;
        // Each data line is split on commas; no field of these items contains a comma or a quote.
        std::stringstream line(lines[i]);
        for (std::string value; std::getline(line, value, ',');)
            values.push_back(value);
        // getline drops a trailing empty field, so "x,y," gives only {"x", "y"}; the empty last
        // field is added back here. Empty fields in the middle already come through as empty
        // strings.
        if (lines[i].ends_with(','))
            values.emplace_back();
        // A line with the wrong number of fields is reported, but its fields are still stored.
        EXPECT_EQ(values.size(), kFieldNames.size()) << lines[i];
        Fields fields;
        // The bound is the smaller of the two counts, so a short or long line cannot index past
        // either vector.
        for (std::size_t f = 0; f < std::min(values.size(), kFieldNames.size()); ++f)
            fields[kFieldNames[f]] = values[f];
        records.push_back(fields);
    }
    return records;
}

// Parses each complete line as one JSON object with exactly the eight member names. Strings are
// stored as they are; other members are stored as their JSON text, so an errorCode of 0 becomes
// "0".
std::vector<Fields> JsonRecords(const std::string& output)
{
    std::vector<Fields> records;
    for (const std::string& line : Lines(output)) {
        const auto object = nlohmann::json::parse(line); // throws on a line that is no JSON
        EXPECT_EQ(object.size(), kFieldNames.size()) << line;
        Fields fields;
        for (const auto& [name, value] : object.items())
            fields[name] = value.is_string() ? value.get<std::string>() : value.dump();
        // errorCode must be a JSON integer, not a quoted number.
        EXPECT_TRUE(object["errorCode"].is_number_integer()) << line;
        records.push_back(fields);
    }
    return records;
}

/// Whether `text` holds an ISO 8601 time with milliseconds and zone at `at`.
bool IsoTimeAt(std::string_view text, std::size_t at)
{
    // In the pattern, 'd' matches any digit, '+' matches either sign, and every other character
    // must match literally; the pattern is 29 characters long.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddd+dd:dd";
    // The bounds check comes first, so the loop never reads past the end of text.
    if (text.size() < at + kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[at + i];
        const bool fits = kShape[i] == 'd'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                          : kShape[i] == '+' ? c == '+' || c == '-'
                                             : c == kShape[i];
        if (!fits)
            return false;
    }
    return true;
}

// Requires the whole text to be exactly one time; field values must have no leading or trailing
// characters.
bool IsIsoTime(std::string_view text) { return text.size() == 29 && IsoTimeAt(text, 0); }

/// Where the first ISO time of `line` starts, if it has one.
std::optional<std::size_t> FindIsoTime(std::string_view line)
{
    // Tries every offset and returns the first at which the pattern fits.
    for (std::size_t at = 0; at < line.size(); ++at)
        if (IsoTimeAt(line, at))
            return at;
    return std::nullopt;
}

/// A table line of drum.level with --iso: name, number, ISO time, "good".
bool IsIsoLevelLine(const std::string& line)
{
    // Splits on whitespace and expects exactly four words, with no fifth one.
    std::istringstream words(line);
    std::string name, value, time, quality, more;
    words >> name >> value >> time >> quality;
    // The value may contain only digits and dots, so a sign or an exponent makes the line fail.
    return name == "drum.level" && !value.empty() && value.find_first_not_of("0123456789.") == std::string::npos
           && IsIsoTime(time) && quality == "good" && !(words >> more);
}

// Watches a live item and a missing item in CSV and then in JSON, checks the fields of every
// record, and then checks the table format with --iso.
TEST(WatchTool, PrintsCsvJsonAndIsoTimes)
{
    TemporaryHome home;
    TestBroker broker;
    SetDataPort(broker.Port());
    Simulator sim({"--port", std::to_string(broker.Port()), "--seconds", "60"});
    const std::string level = "\\\\localhost\\boiler\\drum.level";
    const std::string missing = "\\\\localhost\\boiler\\no.such";
    auto goodAndMissing = [](const std::string& output) {
        // The predicate waits until both quality-word texts have appeared somewhere in the output.
        return output.find("0x0000000000000000") != std::string::npos &&
               output.find("0x0000000000000020") != std::string::npos;
    };

    // Each output format gets its own watcher run, and both must exit with 0 after SIGTERM.
    for (const std::string format : {"--csv", "--json"}) {
        ChildProcess watch(VAROSCOPE_WATCH_PROGRAM, {"--no-services", format, level, missing});
        const std::string output = watch.ReadUntil(goodAndMissing, 30s);
        watch.Signal(SIGTERM);
        ASSERT_EQ(watch.Wait(20s), 0) << format;
        const std::vector<Fields> records = format == "--csv" ? CsvRecords(output) : JsonRecords(output);
        bool good = false;
        bool nonexistant = false;
        for (const Fields& fields : records) {
            const std::string& name = fields.at("name");
            // For each record, the URL must end in the boiler path plus the record's name.
            EXPECT_TRUE(fields.at("url").ends_with("\\boiler\\" + name)) << format << " " << fields.at("url");
            EXPECT_TRUE(IsIsoTime(fields.at("time"))) << format << " " << fields.at("time");
            EXPECT_EQ(fields.at("access"), "Read Only");
            // Only good rows of drum.level are checked for a zero error code and a positive value.
            if (name == "drum.level" && fields.at("quality") == "good") {
                good = true;
                EXPECT_EQ(fields.at("qualityWord"), "0x0000000000000000");
                EXPECT_EQ(fields.at("errorCode"), "0");
                EXPECT_GT(std::stod(fields.at("value")), 0.0) << format;
            }
            // "nonexistant" is the quality text that the watcher prints, spelling included.
            if (name == "no.such" && fields.at("quality") == "nonexistant") {
                nonexistant = true;
                EXPECT_EQ(fields.at("qualityWord"), "0x0000000000000020");
                // In the JSON output this is an integer, which JsonRecords turns into its decimal
                // text.
                EXPECT_EQ(fields.at("errorCode"), "-1967361790"); // 0x8ABC7102
                // The missing item has an empty value field.
                EXPECT_EQ(fields.at("value"), "");
            }
        }
        // Each format has to produce both kinds of records.
        EXPECT_TRUE(good && nonexistant) << format << ":\n" << output;
    }

    // The table with --iso: name, value, ISO time, quality.
    ChildProcess table(VAROSCOPE_WATCH_PROGRAM, {"--no-services", "--iso", level});
    // Waits until some complete table line passes IsIsoLevelLine.
    const std::string output = table.ReadUntil(
        [&](const std::string& text) {
            const auto lines = Lines(text);
            return std::any_of(lines.begin(), lines.end(),
                               IsIsoLevelLine);
        },
        30s);
    table.Signal(SIGTERM);
    ASSERT_EQ(table.Wait(20s), 0);
    const auto lines = Lines(output);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            IsIsoLevelLine))
        << output;
}

TEST(WatchTool, AlignsColumnsByDisplayWidthAndTellsSharedNamesApart)
{
    TemporaryHome home;
    TestBroker broker;
    SetDataPort(broker.Port());
    // No process runs, so each row ends up "nonexistant".
    ChildProcess watch(VAROSCOPE_WATCH_PROGRAM,
                       {"--no-services", "--iso", "\\\\localhost\\boiler\\température",
                        "\\\\localhost\\boiler\\level", "\\\\localhost\\tanks\\level"});
    // Waits until at least three lines report "nonexistant", one for each watched URL.
    auto allMissing = [](const std::string& output) {
        const auto lines = Lines(output);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("nonexistant") != std::string::npos; }) >= 3;
    };
    const std::string output = watch.ReadUntil(allMissing, 30s);
    watch.Signal(SIGTERM);
    ASSERT_EQ(watch.Wait(20s), 0);
    ASSERT_TRUE(allMissing(output)) << output;

    std::set<std::size_t> timeColumns;
    std::set<std::string> names;
    for (const std::string& line : Lines(output)) {
        const std::optional<std::size_t> time = FindIsoTime(line);
        ASSERT_TRUE(time.has_value()) << line;
        // This is the text in front of the time column.
        const std::string before = line.substr(0, *time);
        // Characters, not bytes: "é" takes two bytes and one column.
        timeColumns.insert(static_cast<std::size_t>(std::count_if(
            before.begin(), before.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
        // The name column is the line up to its first blank.
        names.insert(line.substr(0, line.find(' ')));
    }
    // Every row must start its time at the same column.
    EXPECT_EQ(timeColumns.size(), 1u) << output;
    // The two "level" rows show their URLs; the other its short name.
    EXPECT_EQ(names.size(), 3u) << output;
    EXPECT_TRUE(names.contains("température")) << output;
    // The two rows named "level" must show URLs that end in different paths.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) {
                                return name.ends_with("\\boiler\\level") || name.ends_with("\\tanks\\level");
                            }),
              2)
        << output;
}

// Saves a list under a name with a blank and a .txt extension, then reopens that file as a watch
// list.
TEST(WatchTool, ReopensASavedListWhateverItsName)
{
    TemporaryHome home;
    TestBroker broker;
    SetDataPort(broker.Port());
    const std::string saved = (home.Home() / "plant list.txt").string();
    // --seconds 0.5 lets the first run end by itself, so no signal is needed.
    auto [code, output] = RunWatcher({"--seconds", "0.5", "--save", saved, "\\\\localhost\\boiler\\drum.level"});
    ASSERT_EQ(code, 0) << output;

    ChildProcess reopened(VAROSCOPE_WATCH_PROGRAM, {"--no-services", "--csv", saved});
    // ",drum.level," matches the name field of a CSV record for the saved item.
    auto listed = [](const std::string& text) { return text.find(",drum.level,") != std::string::npos; };
    output = reopened.ReadUntil(listed, 30s);
    reopened.Signal(SIGTERM);
    EXPECT_EQ(reopened.Wait(20s), 0);
    EXPECT_TRUE(listed(output)) << output;
}

} // namespace
} // namespace qv::test
