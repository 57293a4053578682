// wfsvchost: the service host. Runs one service defined in the registry
// store, marks it as running by holding its lock for as long as it runs,
// and reports its state for the service-control functions to read.
//
// Usage: wfsvchost [--handshake-fd FD] NAME [ARG...]
// With FD, one line reports how the start went: "started <pid>", "running"
// (someone holds the mark already) or "error <text>".
// Exit codes: 0 the service ran and stopped, 1 it could not be started,
// 2 bad usage, 3 the service was marked as running already.

#include "ServiceHost.h"
#include "common/ToolCommandLine.h"

#include <clocale>
#include <string>
#include <vector>

namespace {

constexpr char kUsage[] =
    "usage: wfsvchost [--handshake-fd FD] NAME [ARG...]\n"
    "Runs the service NAME defined in the registry store, with ARG... added to\n"
    "its command line, until it stops; marks it as running meanwhile and starts\n"
    "it again when it dies. wfsc start NAME runs it; there is rarely a reason\n"
    "to run it by hand.\n"
    "  --handshake-fd FD  report how the start went on the descriptor FD\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "Exit codes: 0 the service ran and stopped, 1 it could not be started,\n"
    "2 bad usage, 3 the service was marked as running already.\n";

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    int handshakeFd = -1;
    qv::tools::ToolCommandLine line("wfsvchost", kUsage);
    line.Option("--handshake-fd", [&](const std::string& value) {
        handshakeFd = static_cast<int>(qv::tools::WholeNumberValue("--handshake-fd", value, 0, 1024));
    });
    // What follows the name belongs to the service.
    line.StopAtFirstOperand();
    if (const auto code = line.Parse(argc, argv))
        return *code;
    const std::vector<std::string>& operands = line.Operands();
    if (operands.empty())
        return line.Refuse("which service?");
    const std::vector<std::string> arguments(operands.begin() + 1, operands.end());
    return qv::tools::RunServiceHost(operands.front(), arguments, handshakeFd);
}
