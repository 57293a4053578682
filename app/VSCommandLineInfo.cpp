/*
 * Turns the program's arguments into a command-line record. ParseCommandLine sorts each argument
 * into flag or plain, strips a flag's leading character, and hands it to the record's virtual
 * ParseParam, marking the final argument. VSCommandLineInfo's override keeps "flowbench" and the
 * value directly after "usr", "pwd" or "dom", but still runs the standard parser on every
 * argument, then puts back the standard fields when the argument was its own.
 * ApplyDocumentPathRule and ApplyPasswordVariable adjust the finished record, and WantsUsage with
 * UsageText answer a help request.
 */
#include "app/VSCommandLineInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace qv::app {
namespace {

// Switch names are ASCII; folding only ASCII keeps the match independent of
// the user's locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first, so std::equal never reads past the end of `b`.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsFlagArgument(const std::string& arg)
{
    if (arg.empty())
        return false;
    if (arg[0] == '-')
        return true;
    // A lone "/" or "-" counts as a flag with empty text, which matches no switch.
    return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

} // namespace

void CommandLineInfo::ParseParam(const std::string& param, bool isFlag, bool isLast)
{
    if (isFlag)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    // ParseLast runs only after the last argument has been handled, so it sees the final path and
    // flags.
    if (isLast)
        ParseLast();
}

void CommandLineInfo::ParseParamFlag(const std::string& flag)
{
    if (EqualsIgnoringCase(flag, "pt")) {
        m_nShellCommand = FilePrintTo;
    } else if (EqualsIgnoringCase(flag, "p")) {
        m_nShellCommand = FilePrint;
    } else if (EqualsIgnoringCase(flag, "Unregister") || EqualsIgnoringCase(flag, "Unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (EqualsIgnoringCase(flag, "Register") || EqualsIgnoringCase(flag, "Regserver")) {
        m_nShellCommand = AppRegister;
    } else if (EqualsIgnoringCase(flag, "dde")) {
        m_nShellCommand = FileDDE;
    } else if (EqualsIgnoringCase(flag, "Embedding")) {
        m_bRunEmbedded = true;
        m_bShowSplash = false;
    } else if (EqualsIgnoringCase(flag, "Automation")) {
        m_bRunAutomated = true;
        m_bShowSplash = false;
    }
}

void CommandLineInfo::ParseParamNotFlag(const std::string& param)
{
    // Only the first plain argument becomes the path. A later one is kept only while the command
    // is print-to, up to three of them, and the rest are dropped. For example, with "/pt plant.vsd
    // prn drv lpt", plant.vsd is the path and prn, drv and lpt fill printer, driver and port.
    if (m_strFileName.empty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo) {
        if (m_strPrinterName.empty())
            m_strPrinterName = param;
        else if (m_strDriverName.empty())
            m_strDriverName = param;
        else if (m_strPortName.empty())
            m_strPortName = param;
    }
}

void CommandLineInfo::ParseLast()
{
    // Only FileNew changes here; a print or other command keeps its value until
    // ApplyDocumentPathRule.
    if (m_nShellCommand == FileNew && !m_strFileName.empty())
        m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

void VSCommandLineInfo::ParseParam(const std::string& param, bool isFlag, bool isLast)
{
    bool consumed = false;
    if (isFlag) {
        // Every flag is remembered, including unknown ones, so in "/x ann" the value is not taken
        // by an earlier "usr".
        m_strLastFlag = param;
        if (EqualsIgnoringCase(param, "flowbench")) {
            m_bFlowbench = true;
            consumed = true;
        }
    } else if (!m_strLastFlag.empty()) {
        if (EqualsIgnoringCase(m_strLastFlag, "usr")) {
            m_strUser = param;
            consumed = true;
        } else if (EqualsIgnoringCase(m_strLastFlag, "pwd")) {
            m_strPassword = param;
            consumed = true;
        } else if (EqualsIgnoringCase(m_strLastFlag, "dom")) {
            m_strDomain = param;
            consumed = true;
        }
        // Cleared after any plain argument, so only the value directly after the switch is taken.
        // In "/usr ann bob", ann is the user and bob goes to the standard parser as the document
        // path.
        m_strLastFlag.clear();
    }

    if (!consumed) {
        CommandLineInfo::ParseParam(param, isFlag, isLast);
        return;
    }
    // The standard parser still sees every argument, so that it finishes on
    // the last one; a consumed argument must change nothing of its record.
    // The base class's copy is exactly that record.
    const CommandLineInfo standard = *this;
    CommandLineInfo::ParseParam(param, isFlag, isLast);
    // The copy holds only the base part, so assigning it back restores the standard record and
    // leaves the login fields. For "/usr ann", the base parser would make "ann" the path, and this
    // undoes that.
    CommandLineInfo::operator=(standard);
}

void ParseCommandLine(const std::vector<std::string>& args, CommandLineInfo& info)
{
    // With no arguments ParseParam is never called, so ParseLast does not run and the defaults
    // stay.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool isFlag = IsFlagArgument(arg);
        info.ParseParam(isFlag ? arg.substr(1) : arg, isFlag, i + 1 == args.size());
    }
}

void ApplyDocumentPathRule(CommandLineInfo& info)
{
    // Overrides print, DDE and register commands alike.
    if (!info.m_strFileName.empty())
        info.m_nShellCommand = CommandLineInfo::FileOpen;
}

void ApplyPasswordVariable(VSCommandLineInfo& info)
{
    // An explicit password wins, and no user means no lookup. A variable that is set but empty
    // leaves the password empty.
    if (info.m_strUser.empty() || !info.m_strPassword.empty())
        return;
    if (const char* password = std::getenv(kPasswordVariable))
        info.m_strPassword = password;
}

bool WantsUsage(const std::vector<std::string>& args)
{
    // The match is exact and case-sensitive, at any position, including as the value of "/pwd".
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "-h" || arg == "--help"; });
}

std::string UsageText()
{
    return "Usage: varoscope [document.vsd] [/flowbench] [/usr name] [/pwd password] [/dom domain]\n"
           "\n"
           "  document.vsd     open this watch list\n"
           "  /flowbench       log in at start-up with the user name, password and domain\n"
           "  /usr name        user name (the alarm pane uses it even without /flowbench)\n"
           "  /pwd password    password; without it, the environment variable\n"
           "                   VAROSCOPE_PASSWORD gives the user's password (other users\n"
           "                   of the machine can read /pwd in the process list)\n"
           "  /dom domain      domain\n"
           "  -h, --help       show this text and exit\n"
           "\n"
           "A switch may begin with \"-\" instead of \"/\"; switch names ignore case.\n"
           "An argument that holds a further \"/\", such as /home/ann/plant.vsd, is a path.\n";
}

} // namespace qv::app
