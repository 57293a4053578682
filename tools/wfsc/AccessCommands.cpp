/*
 * Implements wfsc's user and acl commands over the data server's users and access entries in the
 * registry store. UserCommand and AclCommand first let ReadVerb check the verb. They then parse
 * the remaining words with the ToolCommandLine they were given and dispatch on the verb and the
 * operand count to AddUser, ListUsers, AddEntry, ListEntries or a remove call. Each change that
 * succeeds ends with NoteRestart, because a running data server keeps what it read at its start.
 * Results go to standard output and complaints to standard error.
 */
#include "AccessCommands.h"

#include "ExitCodes.h"
#include "PasswordHash.h"

#include "common/PasswordInput.h"
#include "fen/osdep/DataServerAccess.h"
#include "fen/osdep/Daemon.h"
#include "fen/osdep/ServiceDefinition.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace qv::tools::wfsc {

const char* const kAccessUsage = "       wfsc user add NAME [--password-file FILE]\n"
                                 "       wfsc user remove NAME\n"
                                 "       wfsc user list\n"
                                 "       wfsc acl add USER read|write|readwrite TOPIC-FILTER\n"
                                 "       wfsc acl remove USER TOPIC-FILTER\n"
                                 "       wfsc acl list\n";

namespace {

using namespace fen::osdep;

// The data server's service name, used both to ask whether it runs and in the restart command that
// is printed.
constexpr const char* kDataServer = "WfCairnetServer";

/// Refuses `text` when `problem` has something to say about it.
bool Fit(const std::string& problem, const char* text, const char* what)
{
    // An empty problem text means the value passed the check. Otherwise the message quotes the
    // value and names its role, as in wfsc: "a b" cannot be a user name: ..., and the caller
    // returns kUsage.
    if (problem.empty())
        return true;
    std::fprintf(stderr, "wfsc: \"%s\" cannot be %s: %s\n", text, what, problem.c_str());
    return false;
}

/// Says that a running data server goes on with what it read at its start.
void NoteRestart()
{
    // This only prints a hint and neither stops nor restarts the server. When the server is not
    // running nothing is said, since its next start reads the store anyway.
    if (IsDaemonRunning(WideName(kDataServer)))
        std::printf("The data server applies this when it next starts: wfsc stop %s && wfsc start %s\n", kDataServer,
                    kDataServer);
}

int AddUser(ToolCommandLine& line, const std::vector<std::string>& arguments)
{
    std::optional<std::string> passwordFile;
    // The option is registered before Parse, so --password-file FILE is taken out of the arguments
    // and only NAME is left as an operand.
    line.Option("--password-file", [&](const std::string& file) { passwordFile = file; });
    if (const auto code = line.Parse(arguments))
        return *code;
    const std::vector<std::string>& names = line.Operands();
    // A second operand is refused with a message about passwords, because that is where one would
    // be typed; its text is never used.
    if (names.size() > 1)
        return line.Refuse("a password is never taken from the command line, where ps shows it: type it when asked, "
                           "or use --password-file FILE or the environment variable VAROSCOPE_PASSWORD");
    if (names.empty())
        return line.Refuse("which user?");
    const std::string name = names.front();
    // The name is checked before anything is read from the store or asked of the user.
    if (!Fit(UserNameProblem(name), name.c_str(), "a user name"))
        return kUsage;

    // Told before the password is asked for, not after.
    for (const DataServerUser& user : ReadDataServerUsers()) {
        // Only a name that differs from NAME but matches it when case is ignored is refused. An
        // exact match falls through and changes that user's password, while Alice against an
        // existing alice stops here with kFailed.
        if (user.name != name && ::strcasecmp(user.name.c_str(), name.c_str()) == 0) {
            std::fprintf(stderr, "wfsc: there is a user %s already; user names are told apart without regard to case\n",
                         user.name.c_str());
            return kFailed;
        }
    }
    // This is checked before any prompt, so the refusal comes first; it gets the same optional
    // file that ReadNewPassword reads later.
    if (!PasswordSourceAvailable(passwordFile))
        return line.Refuse("no password: standard input is no terminal to type it on; use --password-file FILE or "
                           "the environment variable VAROSCOPE_PASSWORD");
    // The lookup must come before SetDataServerUser, because afterwards the user always exists and
    // the message could not tell an addition from a password change.
    const bool known = FindDataServerUser(name).has_value();
    // HashPassword throws std::runtime_error when the broker's password tool fails; the store then
    // stays unchanged, because SetDataServerUser is not reached.
    const std::string hash = HashPassword(name, ReadNewPassword(name, passwordFile));
    SetDataServerUser({name, hash});
    std::printf(known ? "The password of %s is changed.\n" : "User %s is added.\n", name.c_str());
    const auto entries = ReadAccessEntries();
    // A new user on a store without access entries needs no note. Once any entry exists, the new
    // user can reach nothing until it has entries of its own.
    if (!known && !entries.empty())
        std::printf("With an access list, %s may read and write nothing until it has entries of its own "
                    "(wfsc acl add %s ...).\n",
                    name.c_str(), name.c_str());
    NoteRestart();
    return kOk;
}

int ListUsers()
{
    // Counts are keyed by the exact user name. Entries whose user is not defined are counted but
    // never printed, and a user with no entry prints 0, because operator[] inserts a zero.
    std::map<std::string, int> counts;
    for (const AccessEntry& entry : ReadAccessEntries())
        ++counts[entry.user];
    std::printf("%-24s %s\n", "USER", "ACCESS ENTRIES");
    for (const DataServerUser& user : ReadDataServerUsers())
        std::printf("%-24s %d\n", user.name.c_str(), counts[user.name]);
    return kOk;
}

int ListEntries()
{
    std::printf("%-24s %-10s %s\n", "USER", "ACCESS", "TOPIC FILTER");
    for (const AccessEntry& entry : ReadAccessEntries())
        std::printf("%-24s %-10s %s\n", entry.user.c_str(), TopicAccessName(entry.access), entry.filter.c_str());
    return kOk;
}

int AddEntry(const ToolCommandLine& line, const std::string& user, const std::string& accessText,
             const std::string& filter)
{
    // A word other than read, write or readwrite yields no value and is refused as a usage error.
    const auto access = ParseTopicAccess(accessText.c_str());
    if (!access)
        return line.Refuse("the access is read, write or readwrite, not " + accessText);
    if (!Fit(TopicFilterProblem(filter), filter.c_str(), "a topic filter"))
        return kUsage;
    // The user must already exist. An entry for an unknown name returns kFailed, not a usage code,
    // since the command line itself was well formed.
    if (!FindDataServerUser(user)) {
        std::fprintf(stderr, "wfsc: there is no user named %s (add it with: wfsc user add %s)\n", user.c_str(),
                     user.c_str());
        return kFailed;
    }
    // The store changes only after all three operands have passed their checks.
    SetAccessEntry({user, *access, filter});
    // Each TopicAccess that ParseTopicAccess can return must be a key here, because at() throws
    // std::out_of_range for a missing key.
    static const std::map<TopicAccess, const char*> kVerbs{
        {TopicAccess::Read, "read"}, {TopicAccess::Write, "write"}, {TopicAccess::ReadWrite, "read and write"}};
    std::printf("%s may %s %s\n", user.c_str(), kVerbs.at(*access), filter.c_str());
    NoteRestart();
    return kOk;
}

/// The arguments after the verb; an exit code when they are to be read no
/// further: the verb is an option (--help, say) or no verb of `verbs`.
std::optional<int> ReadVerb(ToolCommandLine& line, const std::vector<std::string>& arguments, const char* command,
                            std::initializer_list<std::string_view> verbs)
{
    // A bare wfsc user or wfsc acl is refused before anything is parsed.
    if (arguments.empty())
        return line.Refuse(std::string(command) + " what?");
    const std::string& verb = arguments.front();
    // A leading option such as --help is handed to Parse so that it can return its code. An option
    // that Parse takes without returning a code falls through and is then refused as an unknown
    // verb.
    if (verb.starts_with("-")) {
        if (const auto code = line.Parse(arguments))
            return code;
    }
    // A match returns no code, which tells the caller to go on with arguments.front() as the verb.
    for (const std::string_view known : verbs)
        if (verb == known)
            return std::nullopt;
    return line.Refuse("unknown command " + std::string(command) + " " + verb);
}

} // namespace

int UserCommand(ToolCommandLine line, const std::vector<std::string>& arguments)
{
    if (const auto code = ReadVerb(line, arguments, "user", {"add", "list", "remove"}))
        return *code;
    const std::string& verb = arguments.front();
    // The verb is dropped, so Parse sees only the options and operands after it.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // AddUser must register --password-file on line before the arguments are parsed, so it does
    // its own Parse instead of the shared one below.
    if (verb == "add")
        return AddUser(line, rest);
    if (const auto code = line.Parse(rest))
        return *code;
    const std::vector<std::string>& operands = line.Operands();
    if (verb == "list" && operands.empty())
        return ListUsers();
    // remove takes exactly one name; any other count, or list with operands, reaches the refusal
    // at the end.
    if (verb == "remove" && operands.size() == 1) {
        const std::string& name = operands.front();
        // A false result means there is no user of that name.
        if (!RemoveDataServerUser(name)) {
            std::fprintf(stderr, "wfsc: there is no user named %s\n", name.c_str());
            return kFailed;
        }
        std::printf("User %s and its access entries are removed.\n", name.c_str());
        NoteRestart();
        return kOk;
    }
    return line.Refuse("wrong arguments for user " + verb);
}

int AclCommand(ToolCommandLine line, const std::vector<std::string>& arguments)
{
    if (const auto code = ReadVerb(line, arguments, "acl", {"add", "list", "remove"}))
        return *code;
    const std::string& verb = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // Unlike user, all acl verbs share one Parse, since none of them has options of its own.
    if (const auto code = line.Parse(rest))
        return *code;
    const std::vector<std::string>& operands = line.Operands();
    if (verb == "list" && operands.empty())
        return ListEntries();
    // The operands come in the order USER, ACCESS, FILTER: wfsc acl add alice read sensors/# gives
    // alice, read and sensors/#.
    if (verb == "add" && operands.size() == 3)
        return AddEntry(line, operands[0], operands[1], operands[2]);
    if (verb == "remove" && operands.size() == 2) {
        // An entry is found by its user and filter alone; its access is not needed.
        if (!RemoveAccessEntry(operands[0], operands[1])) {
            std::fprintf(stderr, "wfsc: %s has no access entry for %s\n", operands[0].c_str(), operands[1].c_str());
            return kFailed;
        }
        std::printf("%s has no access entry for %s any more.\n", operands[0].c_str(), operands[1].c_str());
        NoteRestart();
        return kOk;
    }
    return line.Refuse("wrong arguments for acl " + verb);
}

} // namespace qv::tools::wfsc
