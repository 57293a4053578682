#include "PasswordInput.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace qv::tools {
namespace {

constexpr std::size_t kLongestPassword = 4096;

termios g_savedTerminal{};

/// Puts the terminal's echo back when a signal ends the program mid-prompt.
void RestoreTerminalAndDie(int signalNumber)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

/// Echo off on standard input for the object's life.
class EchoOff {
public:
    EchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            throw std::runtime_error("cannot read the terminal's settings");
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            std::signal(signalNumber, RestoreTerminalAndDie);
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff()
    {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            std::signal(signalNumber, SIG_DFL);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

std::string Typed(const char* prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::string line;
    {
        EchoOff quiet;
        if (!std::getline(std::cin, line))
            line.clear();
    }
    std::fputs("\n", stderr);
    return line;
}

std::string FirstLineOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line))
        throw std::runtime_error("cannot read a password from " + path);
    if (line.size() > kLongestPassword)
        throw std::runtime_error("the password in " + path + " is longer than 4096 characters");
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string Checked(std::string password, const std::string& from)
{
    if (password.empty())
        throw std::runtime_error("the password " + from + " is empty");
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw std::runtime_error("the password " + from + " holds a line break or a NUL");
    return password;
}

/// The password of the file or, without one, of the environment variable.
std::optional<std::string> Given(const std::optional<std::string>& passwordFile)
{
    if (passwordFile)
        return Checked(FirstLineOf(*passwordFile), "in " + *passwordFile);
    if (const char* given = std::getenv(kPasswordVariable))
        return Checked(given, std::string("in ") + kPasswordVariable);
    return std::nullopt;
}

} // namespace

bool PasswordSourceAvailable(const std::optional<std::string>& passwordFile)
{
    return passwordFile || std::getenv(kPasswordVariable) != nullptr || ::isatty(STDIN_FILENO) == 1;
}

std::string ReadNewPassword(const std::string& user, const std::optional<std::string>& passwordFile)
{
    if (auto given = Given(passwordFile))
        return std::move(*given);
    const std::string first = Typed(("Password for " + user + ": ").c_str());
    Checked(first, "typed");
    if (Typed("Type it again: ") != first)
        throw std::runtime_error("the two passwords typed differ; nothing was changed");
    return first;
}

std::string ReadLoginPassword(const std::string& user, const std::optional<std::string>& passwordFile)
{
    if (auto given = Given(passwordFile))
        return std::move(*given);
    if (::isatty(STDIN_FILENO) != 1)
        return {};
    return Checked(Typed(("Password for " + user + ": ").c_str()), "typed");
}

} // namespace qv::tools
