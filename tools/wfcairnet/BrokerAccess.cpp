/*
 * Turns the registry store's data-server settings into what the broker is given. ListenerFor maps
 * the stored bind address to a bind address, a probe address and a loopback flag. BrokerAccessFor
 * builds the password-file and access-list texts and the anonymous setting, which falls back on
 * that loopback flag.
 */
#include "BrokerAccess.h"

#include <arpa/inet.h>
#include <cstring>
#include <stdexcept>

namespace qv::tools::cairnet {
namespace {

constexpr const char* kGeneratedNote = "# Written by wfcairnet from the registry store at each start; edits here are lost.\n";

} // namespace

Listener ListenerFor(const std::string& bindAddress)
{
    if (bindAddress.empty())
        return {"127.0.0.1", "127.0.0.1", true};
    if (bindAddress == "*")
        return {"", "127.0.0.1", false};
    in_addr v4{};
    if (::inet_pton(AF_INET, bindAddress.c_str(), &v4) == 1) {
        const bool loopback = (ntohl(v4.s_addr) >> 24) == 127;
        const bool any = v4.s_addr == htonl(INADDR_ANY);
        return {bindAddress, any ? "127.0.0.1" : bindAddress, loopback};
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, bindAddress.c_str(), &v6) == 1) {
        const bool loopback = std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
        const bool any = std::memcmp(&v6, &in6addr_any, sizeof v6) == 0;
        return {bindAddress, any ? "::1" : bindAddress, loopback};
    }
    throw std::runtime_error("DataBindAddress is neither an IP address nor \"*\" (every interface): " + bindAddress);
}

BrokerAccess BrokerAccessFor(const std::vector<fen::osdep::DataServerUser>& users,
                             const std::vector<fen::osdep::AccessEntry>& entries,
                             std::optional<bool> allowAnonymous, bool loopbackOnly)
{
    BrokerAccess access;
    // With no stored setting, a loopback-only listener with no users lets anonymous clients in; a
    // stored setting decides in either direction.
    access.allowAnonymous = allowAnonymous.value_or(loopbackOnly && users.empty());
    if (!users.empty()) {
        std::string text = kGeneratedNote;
        for (const auto& user : users)
            text += user.name + ":" + user.passwordHash + "\n";
        access.passwords = std::move(text);
    }
    if (!entries.empty()) {
        std::string text = kGeneratedNote;
        const std::string* user = nullptr;
        for (const auto& entry : entries) {
            // A "user" header is written only when the user differs from the previous entry's, so
            // two runs of entries for one user, split by another user, give two sections.
            if (user == nullptr || *user != entry.user) {
                user = &entry.user;
                text += "\nuser " + entry.user + "\n";
            }
            text += std::string("topic ") + fen::osdep::TopicAccessName(entry.access) + " " + entry.filter + "\n";
        }
        access.accessList = std::move(text);
    }
    return access;
}

} // namespace qv::tools::cairnet
