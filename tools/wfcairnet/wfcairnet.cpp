// wfcairnet: the service "WfCairnetServer", this host's Orvek data server.
// Writes the broker's configuration into "<runtime>/cairnet/cairnet.conf"
// from the shipped template, with the data port, bind address, logins and
// access list of the registry store (the password and access-control files
// beside it, mode 0600), tells the service host to count the service as
// running once the port accepts connections, and becomes the broker (exec),
// so the broker is the service process that the host stops and watches.
//
// The broker is /usr/sbin/mosquitto unless VAROSCOPE_MOSQUITTO names another.
//
// Usage: wfcairnet [--foreground]. It runs only when started by the service
// host, or with --foreground (ServiceGuard.h).

#include "BrokerAccess.h"

#include "common/ServiceGuard.h"
#include "common/ToolCommandLine.h"

#include "fen/osdep/DataServerAccess.h"
#include "fen/osdep/OrvekPort.h"
#include "fen/osdep/ServiceNotify.h"
#include "fen/osdep/ServiceRuntime.h"
#include "fen/osdep/TextConversion.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace qv::fen::osdep;

constexpr char kUsage[] =
    "usage: wfcairnet [--foreground]\n"
    "This host's data server, the service WfCairnetServer: writes the broker's\n"
    "configuration from the registry store into <runtime>/cairnet/ and becomes\n"
    "the broker.\n"
    "  --foreground  run without the service host, for debugging; refused\n"
    "                while the service WfCairnetServer is running\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "As a service: wfsc start WfCairnetServer\n";

std::string AccountName()
{
    if (::geteuid() == 0)
        return "root";
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr)
        return entry->pw_name;
    return "nobody";
}

/// A value that goes into a configuration line: one word, no line break.
std::string ConfigWord(const std::string& value, const char* what)
{
    if (value.find_first_of(" \t\r\n") != std::string::npos)
        throw std::runtime_error(std::string(what) + " holds a blank or a line break: " + value);
    return value;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Replaces every `placeholder` in `text`; how many there were.
int Replace(std::string& text, const std::string& placeholder, const std::string& value)
{
    int count = 0;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()), ++count)
        text.replace(at, placeholder.size(), value);
    return count;
}

/// Writes `text` to `path` (mode 0600, replaced whole), or removes a file
/// left from an earlier start when there is no `text`; the configuration
/// line that names the file, or nothing.
std::string AccessFile(const std::string& path, const char* option, const std::optional<std::string>& text)
{
    if (!text) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw std::runtime_error("cannot remove " + path + ": " + std::strerror(errno));
        return {};
    }
    ReplaceFile(path, *text);
    return std::string(option) + " " + ConfigWord(path, option) + "\n";
}

/// The configuration lines that decide who may connect, read and write.
std::string AccessLines(const std::string& directory, bool loopbackOnly)
{
    const auto users = ReadDataServerUsers();
    const auto access = qv::tools::cairnet::BrokerAccessFor(users, ReadAccessEntries(), ReadAllowAnonymous(),
                                                            loopbackOnly);
    if (!access.allowAnonymous && users.empty())
        std::fprintf(stderr, "wfcairnet: no client can connect: anonymous access is off and no user is defined "
                             "(wfsc user add NAME, or AllowAnonymous in the registry store)\n");
    return std::string("allow_anonymous ") + (access.allowAnonymous ? "true" : "false") + "\n" +
           AccessFile(directory + "/passwords", "password_file", access.passwords) +
           AccessFile(directory + "/acl", "acl_file", access.accessList);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    bool foreground = false;
    qv::tools::ToolCommandLine line("wfcairnet", kUsage);
    line.Flag("--foreground", foreground);
    if (const auto code = line.Parse(argc, argv))
        return *code;
    if (!line.Operands().empty())
        return line.Refuse("unexpected argument " + line.Operands().front());
    if (const auto code = qv::tools::RefuseStrayStart("wfcairnet", "WfCairnetServer", foreground))
        return *code;
    try {
        const std::string port = std::to_string(GetOrvekDataPort());
        const auto listener = qv::tools::cairnet::ListenerFor(ToAnsi(GetOrvekDataBindAddress()).c_str());
        const std::string directory = RuntimeSubdirectory("cairnet");
        const std::string configuration = directory + "/cairnet.conf";

        std::string text = ReadFile(FindDataFile("cairnet.conf.in"));
        // A template without the access lines would leave the broker open.
        if (Replace(text, "@ACCESS@\n", AccessLines(directory, listener.loopbackOnly)) != 1)
            throw std::runtime_error("the template cairnet.conf.in has no line @ACCESS@");
        Replace(text, "@DATA_PORT@", port);
        Replace(text, "@BIND_ADDRESS@", listener.address);
        Replace(text, "@RUN_AS_USER@", ConfigWord(AccountName(), "the account name"));
        Replace(text, "@LOG_FILE@", ConfigWord(directory + "/broker.log", "the log path"));
        Replace(text, "@STATE_DIRECTORY@", ConfigWord(directory, "the state directory"));
        Replace(text, " \n", "\n"); // "listener PORT " when every interface is meant
        ReplaceFile(configuration, text);

        const char* broker = std::getenv("VAROSCOPE_MOSQUITTO");
        if (broker == nullptr || broker[0] == '\0')
            broker = "/usr/sbin/mosquitto";
        NotifyServiceHost("WAITPORT " + listener.probeAddress + " " + port);
        EndServiceNotify();
        ::execl(broker, "mosquitto", "-c", configuration.c_str(), static_cast<char*>(nullptr));
        throw std::runtime_error(std::string("cannot run ") + broker + ": " + std::strerror(errno));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wfcairnet: %s\n", e.what());
        return 1;
    }
}
