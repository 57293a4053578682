/*
 * Judges a computer name typed for registration. SyntaxRefusalOf refuses empty text, text with
 * blanks and text with slashes, then accepts an RFC 1123 host name or a literal IPv4 or IPv6
 * address. RefusalOf adds refusals for names of this machine and for names already in the list,
 * both compared as fen::WString. RefusalMessage turns each refusal into text that quotes the name,
 * shortened.
 */
#include "network/registration/ComputerName.h"

#include "fen/String.h"
#include "fen/osdep/MachineIdentity.h"
#include "resources/StringTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

namespace qv::network::registration {
namespace {

// The DNS limits: 253 characters for a whole name and 63 for a label.
constexpr std::size_t kLongestHostName = 253;
constexpr std::size_t kLongestLabel = 63;
/// Names longer than this are cut in messages, so a pasted page of text
/// does not make a message box wider than the screen.
constexpr std::size_t kLongestQuotedName = 64;

// ASCII space and tab through carriage return, plus the listed Unicode space and line-separator
// code points.
bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

/// `name` as ASCII text, or nothing when it holds any other character.
std::optional<std::string> AsciiOf(std::u16string_view name)
{
    std::string ascii;
    ascii.reserve(name.size());
    for (char16_t c : name) {
        // A NUL is refused because inet_pton reads the text through c_str, which would end there.
        // DEL and non-ASCII characters are refused as well.
        if (c == 0 || c > 0x7E)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    return ascii;
}

bool IsIPv4(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsIPv6(const std::string& text)
{
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool IsLoopbackAddress(const std::string& text)
{
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

/// RFC 1123 host name. A last label of digits only is refused, so that a
/// mistyped address such as "10.0.0.256" is not taken for a name.
bool IsHostName(std::u16string_view name)
{
    if (name.empty() || name.size() > kLongestHostName)
        return false;
    std::size_t start = 0;
    bool lastAllDigits = false;
    // start may equal the size, so a trailing dot yields an empty last label, which is refused:
    // "host." fails, and so does "a..b".
    while (start <= name.size()) {
        std::size_t end = name.find(u'.', start);
        if (end == std::u16string_view::npos)
            end = name.size();
        const std::u16string_view label = name.substr(start, end - start);
        if (label.empty() || label.size() > kLongestLabel || label.front() == u'-' || label.back() == u'-')
            return false;
        if (!std::all_of(label.begin(), label.end(), [](char16_t c) { return IsAsciiLetterOrDigit(c) || c == u'-'; }))
            return false;
        lastAllDigits = std::all_of(label.begin(), label.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
        start = end + 1;
    }
    return !lastAllDigits;
}

bool EqualIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return fen::WString(a) == fen::WString(b);
}

bool EqualIgnoringCase(std::u16string_view a, const fen::WString& b)
{
    // An empty local name never matches.
    return !b.empty() && fen::WString(a) == b;
}

std::u16string Quoted(std::u16string_view name)
{
    std::u16string text = u"\"";
    // Example: a 70-character name keeps its first 61 characters plus "...", 64 in all between the
    // quotes.
    if (name.size() > kLongestQuotedName) {
        text.append(name.substr(0, kLongestQuotedName - 3));
        text.append(u"...");
    } else {
        text.append(name);
    }
    text.append(u"\"");
    return text;
}

} // namespace

std::optional<NameRefusal> SyntaxRefusalOf(std::u16string_view name)
{
    if (name.empty())
        return NameRefusal::Empty;
    if (std::any_of(name.begin(), name.end(), IsBlank))
        return NameRefusal::HasBlank;
    if (name.find_first_of(u"/\\") != std::u16string_view::npos)
        return NameRefusal::HasSlash;
    // An IPv6 address fails the host-name test on its colons and is accepted by the address parse
    // below.
    if (IsHostName(name))
        return std::nullopt;
    const auto ascii = AsciiOf(name);
    if (ascii && (IsIPv4(*ascii) || IsIPv6(*ascii)))
        return std::nullopt;
    return NameRefusal::NotHostName;
}

bool IsLocalMachine(std::u16string_view name)
{
    // String 502 of the table, or "localhost" when the table lacks it.
    const std::string_view localhost = resources::FindString(502).value_or("localhost");
    if (EqualIgnoringCase(name, std::u16string(localhost.begin(), localhost.end())))
        return true;
    if (const auto ascii = AsciiOf(name); ascii && IsLoopbackAddress(*ascii))
        return true;
    // Both the cached and a fresh local name are compared; any std::exception counts as not local.
    try {
        return EqualIgnoringCase(name, fen::osdep::GetCachedLocalHostName())
            || EqualIgnoringCase(name, fen::osdep::GetLocalHostName(true));
    } catch (const std::exception&) {
        return false; // no name of its own to compare with
    }
}

std::optional<NameRefusal> RefusalOf(std::u16string_view name, const std::vector<std::u16string>& registered)
{
    if (const auto refusal = SyntaxRefusalOf(name))
        return refusal;
    if (IsLocalMachine(name))
        return NameRefusal::LocalMachine;
    // Registered names are compared as the local names are, one by one.
    const bool known = std::any_of(registered.begin(), registered.end(),
                                   [&](const std::u16string& other) { return EqualIgnoringCase(name, other); });
    if (known)
        return NameRefusal::AlreadyRegistered;
    return std::nullopt;
}

std::u16string RefusalMessage(NameRefusal refusal, std::u16string_view name)
{
    switch (refusal) {
    case NameRefusal::Empty: return u"Please enter the name or the address of a computer.";
    case NameRefusal::HasBlank: return u"A computer name cannot contain spaces.";
    case NameRefusal::HasSlash: return u"A computer name cannot contain slashes.";
    case NameRefusal::NotHostName:
        return Quoted(name)
            + u" is not a valid computer name or address.\nA name is made of letters, digits and hyphens, in parts "
              u"separated by dots; an address is an IPv4 or IPv6 address.";
    case NameRefusal::LocalMachine: return Quoted(name) + u" is this computer, which is always shown as localhost.";
    case NameRefusal::AlreadyRegistered: return Quoted(name) + u" is already registered.";
    }
    // A value outside the listed refusals gets an empty message.
    return {};
}

} // namespace qv::network::registration
