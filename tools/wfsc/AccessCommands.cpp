#include "AccessCommands.h"

#include "ExitCodes.h"
#include "PasswordHash.h"
#include "PasswordInput.h"

#include "fen/osdep/DataServerAccess.h"
#include "fen/osdep/Daemon.h"
#include "fen/osdep/ServiceDefinition.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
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

constexpr const char* kDataServer = "WfCairnetServer";

int Usage(const char* reason = nullptr)
{
    if (reason != nullptr)
        std::fprintf(stderr, "wfsc: %s\n", reason);
    std::fprintf(stderr, "usage:\n%s", kAccessUsage);
    return kUsage;
}

/// Refuses `text` when `problem` has something to say about it.
bool Fit(const std::string& problem, const char* text, const char* what)
{
    if (problem.empty())
        return true;
    std::fprintf(stderr, "wfsc: \"%s\" cannot be %s: %s\n", text, what, problem.c_str());
    return false;
}

/// Says that a running data server goes on with what it read at its start.
void NoteRestart()
{
    if (IsDaemonRunning(WideName(kDataServer)))
        std::printf("The data server applies this when it next starts: wfsc stop %s && wfsc start %s\n", kDataServer,
                    kDataServer);
}

int AddUser(int argc, char** argv)
{
    std::vector<const char*> names;
    std::optional<std::string> passwordFile;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password-file") == 0) {
            if (++i == argc)
                return Usage("--password-file needs a file");
            passwordFile = argv[i];
        } else if (std::strncmp(argv[i], "--", 2) == 0) {
            return Usage((std::string("unknown option ") + argv[i]).c_str());
        } else {
            names.push_back(argv[i]);
        }
    }
    if (names.size() > 1)
        return Usage("a password is never taken from the command line, where ps shows it: type it when asked, or "
                     "use --password-file FILE or the environment variable VAROSCOPE_PASSWORD");
    if (names.empty())
        return Usage("which user?");
    const std::string name = names.front();
    if (!Fit(UserNameProblem(name), name.c_str(), "a user name"))
        return kUsage;

    // Told before the password is asked for, not after.
    for (const DataServerUser& user : ReadDataServerUsers()) {
        if (user.name != name && ::strcasecmp(user.name.c_str(), name.c_str()) == 0) {
            std::fprintf(stderr, "wfsc: there is a user %s already; user names are told apart without regard to case\n",
                         user.name.c_str());
            return kFailed;
        }
    }
    if (!PasswordSourceAvailable(passwordFile))
        return Usage("no password: standard input is no terminal to type it on; use --password-file FILE or the "
                     "environment variable VAROSCOPE_PASSWORD");
    const bool known = FindDataServerUser(name).has_value();
    const std::string hash = HashPassword(name, ReadNewPassword(name, passwordFile));
    SetDataServerUser({name, hash});
    std::printf(known ? "The password of %s is changed.\n" : "User %s is added.\n", name.c_str());
    const auto entries = ReadAccessEntries();
    if (!known && !entries.empty())
        std::printf("With an access list, %s may read and write nothing until it has entries of its own "
                    "(wfsc acl add %s ...).\n",
                    name.c_str(), name.c_str());
    NoteRestart();
    return kOk;
}

int ListUsers()
{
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

int AddEntry(const std::string& user, const char* accessText, const std::string& filter)
{
    const auto access = ParseTopicAccess(accessText);
    if (!access)
        return Usage((std::string("the access is read, write or readwrite, not ") + accessText).c_str());
    if (!Fit(TopicFilterProblem(filter), filter.c_str(), "a topic filter"))
        return kUsage;
    if (!FindDataServerUser(user)) {
        std::fprintf(stderr, "wfsc: there is no user named %s (add it with: wfsc user add %s)\n", user.c_str(),
                     user.c_str());
        return kFailed;
    }
    SetAccessEntry({user, *access, filter});
    static const std::map<TopicAccess, const char*> kVerbs{
        {TopicAccess::Read, "read"}, {TopicAccess::Write, "write"}, {TopicAccess::ReadWrite, "read and write"}};
    std::printf("%s may %s %s\n", user.c_str(), kVerbs.at(*access), filter.c_str());
    NoteRestart();
    return kOk;
}

} // namespace

int UserCommand(int argc, char** argv)
{
    const std::string verb = argc > 0 ? argv[0] : "";
    if (verb == "add")
        return AddUser(argc - 1, argv + 1);
    if (verb == "list" && argc == 1)
        return ListUsers();
    if (verb == "remove" && argc == 2) {
        if (!RemoveDataServerUser(argv[1])) {
            std::fprintf(stderr, "wfsc: there is no user named %s\n", argv[1]);
            return kFailed;
        }
        std::printf("User %s and its access entries are removed.\n", argv[1]);
        NoteRestart();
        return kOk;
    }
    return Usage();
}

int AclCommand(int argc, char** argv)
{
    const std::string verb = argc > 0 ? argv[0] : "";
    if (verb == "list" && argc == 1)
        return ListEntries();
    if (verb == "add" && argc == 4)
        return AddEntry(argv[1], argv[2], argv[3]);
    if (verb == "remove" && argc == 3) {
        if (!RemoveAccessEntry(argv[1], argv[2])) {
            std::fprintf(stderr, "wfsc: %s has no access entry for %s\n", argv[1], argv[2]);
            return kFailed;
        }
        std::printf("%s has no access entry for %s any more.\n", argv[1], argv[2]);
        NoteRestart();
        return kOk;
    }
    return Usage();
}

} // namespace qv::tools::wfsc
