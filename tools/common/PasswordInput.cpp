#include "PasswordInput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace qv::tools {
namespace {

constexpr std::size_t kLongestPassword = 4096;

/// The signals that end or stop a program at a prompt.
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

termios g_savedTerminal{};
const char* g_prompt = "";

void EchoOffNow()
{
    termios quiet = g_savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

/// Puts the terminal's echo back and lets the signal take its usual course.
/// The signal is unblocked first so that it acts inside raise(), not after
/// this handler returns; raise() only returns after a stop, once the program
/// is continued, and then the prompt goes on as before: echo off, this
/// handler in place. The flush of the terminal drops what was typed, so the
/// prompt is shown again.
void OnSignalAtPrompt(int signalNumber)
{
    const int savedErrno = errno;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    struct sigaction ours {};
    ::sigaction(signalNumber, &usual, &ours);
    sigset_t just;
    ::sigemptyset(&just);
    ::sigaddset(&just, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signalNumber);

    ::sigaction(signalNumber, &ours, nullptr);
    EchoOffNow();
    [[maybe_unused]] const ssize_t shown = ::write(STDERR_FILENO, g_prompt, std::strlen(g_prompt));
    errno = savedErrno;
}

/// Echo off on standard input for the object's life.
class EchoOff {
public:
    explicit EchoOff(const char* prompt)
    {
        if (::tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            throw std::runtime_error("cannot read the terminal's settings");
        g_prompt = prompt;
        struct sigaction ours {};
        ours.sa_handler = OnSignalAtPrompt;
        ours.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
            ::sigaction(kPromptSignals[i], &ours, &before_[i]);
        EchoOffNow();
    }
    ~EchoOff()
    {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i)
            ::sigaction(kPromptSignals[i], &before_[i], nullptr);
        g_prompt = "";
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    struct sigaction before_[std::size(kPromptSignals)] {};
};

std::string Typed(const std::string& prompt)
{
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    std::string line;
    {
        EchoOff quiet(prompt.c_str());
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

/// A new password must not end or begin with blanks, which go unseen when
/// typed and which many tools trim: refused, it is not stored as a password
/// its owner cannot type again.
std::string CheckedNew(std::string password, const std::string& from)
{
    Checked(password, from);
    constexpr const char* kBlanks = " \t\v\f";
    if (std::strchr(kBlanks, password.front()) != nullptr || std::strchr(kBlanks, password.back()) != nullptr)
        throw std::runtime_error("the password " + from + " begins or ends with a blank or tab; nothing was changed");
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
    if (passwordFile)
        return CheckedNew(FirstLineOf(*passwordFile), "in " + *passwordFile);
    // At a terminal the variable is passed over: it is most likely the
    // caller's own login, set for the session, not the new user's password.
    const char* given = std::getenv(kPasswordVariable);
    if (given != nullptr && ::isatty(STDIN_FILENO) != 1)
        return CheckedNew(given, std::string("in ") + kPasswordVariable);
    const std::string first = CheckedNew(Typed("Password for " + user + ": "), "typed");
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
    return Checked(Typed("Password for " + user + ": "), "typed");
}

} // namespace qv::tools
