#pragma once
/// \file
/// The program's command line: the standard record of a document
/// application (document path, shell command, print and embedding switches)
/// and the monitor's own switches, "flowbench", "usr", "pwd" and "dom".

#include <string>
#include <vector>

namespace qv::app {

/// What a document application's command line asks for, filled one argument
/// at a time by ParseParam.
class CommandLineInfo {
public:
    /// The action that start-up performs.
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing };

    CommandLineInfo() = default;
    CommandLineInfo(const CommandLineInfo&) = default;
    CommandLineInfo& operator=(const CommandLineInfo&) = default;
    virtual ~CommandLineInfo() = default;

    /// Takes one argument, left to right. `param` is a flag's text without
    /// its leading "/" or "-", or a plain argument as given; `isLast` is set
    /// for the final argument.
    virtual void ParseParam(const std::string& param, bool isFlag, bool isLast);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

protected:
    /// The standard flags: "pt", "p", "dde", "Embedding", "Automation",
    /// "Register"/"Regserver", "Unregister"/"Unregserver", in any case.
    void ParseParamFlag(const std::string& flag);
    /// The first plain argument is the document path; after a print-to
    /// flag, the next three fill printer, driver and port.
    void ParseParamNotFlag(const std::string& param);
    /// A new document with a path becomes an open; the splash screen shows
    /// only for an interactive start.
    void ParseLast();
};

/// The monitor's command line: the standard record plus the login switches.
/// A value belongs to "usr", "pwd" or "dom" only when it directly follows
/// the switch; a consumed argument leaves the standard record untouched.
class VSCommandLineInfo : public CommandLineInfo {
public:
    void ParseParam(const std::string& param, bool isFlag, bool isLast) override;

    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strDomain;
    /// Log in with the three credentials at start-up.
    bool m_bFlowbench = false;
    /// The text of the last flag, without its leading "/" or "-"; emptied by
    /// the plain argument that follows it.
    std::string m_strLastFlag;
};

/// Hands each of `args` (the program's arguments without the program name)
/// to `info.ParseParam`. An argument starting with "-" is a flag; one
/// starting with "/" is a flag only when it holds no further "/", so that an
/// absolute path such as "/home/ann/plant.vsd" stays a path. A flag is
/// passed without its leading character.
void ParseCommandLine(const std::vector<std::string>& args, CommandLineInfo& info);

/// Start-up opens a document given on the command line whatever else was
/// asked: a print switch with a path opens the document instead.
void ApplyDocumentPathRule(CommandLineInfo& info);

/// The environment variable that gives the password without "pwd", whose
/// value every user of the machine could read in the process list.
inline constexpr char kPasswordVariable[] = "VAROSCOPE_PASSWORD";

/// A user named without a password takes the password from the environment
/// variable kPasswordVariable when it is set.
void ApplyPasswordVariable(VSCommandLineInfo& info);

/// True when any of `args` is "-h" or "--help".
bool WantsUsage(const std::vector<std::string>& args);

/// The short usage text for "--help", ending in a newline.
std::string UsageText();

} // namespace qv::app
