/*
 * Reads and edits a data server's accounts and topic access lists in the registry store under the
 * local-machine root. A settings key holds an AllowAnonymous dword. A Users key holds one string
 * value per user name with its password hash, and an Access key holds one multi-string value per
 * user, each line being an access word, a blank and a topic filter. Stored names and texts pass
 * through Ascii and are validated by WordProblem, UserNameProblem and TopicFilterProblem, and any
 * malformed stored item throws WinError with the invalid-data code and a message saying where it
 * is. Readers open keys read-only and treat a missing key as empty. Writers validate input first,
 * and they match existing names by exact case through HoldsExactly before changing anything.
 */
#include "fen/osdep/DataServerAccess.h"

#include "fen/osdep/OSException.h"
#include "fen/osdep/RegKey.h"

#include <algorithm>
#include <cstdint>

namespace qv::fen::osdep {
namespace {

// Users and Access are subkeys of this key, but each is opened on its own, so any of them may be
// missing independently.
constexpr char16_t kOrvekKey[] = u"SOFTWARE\\Quorvane\\Orvek";
constexpr char16_t kUsersKey[] = u"SOFTWARE\\Quorvane\\Orvek\\Users";
constexpr char16_t kAccessKey[] = u"SOFTWARE\\Quorvane\\Orvek\\Access";

// These numbers are passed as the OS error code of WinError; OpenForReading compares against
// kErrorNotFound to tell a missing key from other failures.
constexpr std::uint32_t kErrorNotFound = 2;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorAlreadyExists = 183;
constexpr std::uint32_t kErrorNoSuchUser = 1317;

[[noreturn]] void Fail(const std::string& message, std::uint32_t code)
{
    QV_THROW(WinError(String(message.c_str()), code));
}

/// The name's problem, or the entry's, as a message that names what it is in.
void Check(const std::string& problem, const std::string& where)
{
    // An empty problem means the text passed; otherwise the message is "where: problem", e.g. "the
    // user name \"\": it is empty".
    if (!problem.empty())
        Fail(where + ": " + problem, kErrorInvalidData);
}

/// The stored text as ASCII; a unit above 0x7F becomes the byte 0x80, which
/// every check refuses, so such text is never taken for a different name.
std::string Ascii(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t c : text)
        out.push_back(static_cast<char>(c < 0x80 ? c : 0x80));
    return out;
}

WString Wide(std::string_view ascii)
{
    // Each byte becomes one UTF-16 unit, so for ASCII input this is the inverse of Ascii.
    std::u16string out(ascii.begin(), ascii.end());
    return WString(std::u16string_view(out));
}

std::string Ascii(const WString& text)
{
    return Ascii(std::u16string_view(text.c_str(), text.length()));
}

/// Why `text` is no single word of printable ASCII; empty when it is one.
std::string WordProblem(std::string_view text)
{
    if (text.empty())
        return "it is empty";
    for (const char c : text) {
        // Blanks and line breaks are tested before the general control-character test, because
        // '\r' and '\n' are also below 0x20 and would otherwise get the less specific message;
        // "a\tb" gets the control-character message.
        if (c == ' ')
            return "it holds a blank";
        if (c == '\r' || c == '\n')
            return "it holds a line break";
        // char may be signed, so the cast keeps bytes of 0x80 and above out of this branch and
        // lets the next test catch them.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "it holds a control character";
        if (static_cast<unsigned char>(c) > 0x7F)
            return "it holds a character other than printable ASCII";
    }
    return {};
}

/// Opens `path` for reading; nothing when the key does not exist.
std::optional<RegKey> OpenForReading(const char16_t* path)
{
    try {
        return std::optional<RegKey>(std::in_place, kLocalMachine, WString(path), true, false, u"");
    } catch (const WinError& error) {
        // Only a missing key becomes nullopt; any other failure of the open, such as a refusal,
        // reaches the caller.
        if (error.GetOSErrorCode() != kErrorNotFound)
            throw;
        return std::nullopt;
    }
}

RegKey OpenForWriting(const char16_t* path)
{
    return RegKey(kLocalMachine, WString(path), false, true, u"");
}

/// Whether one of `names` equals `name` exactly (the store compares without case).
bool HoldsExactly(const std::vector<WString>& names, std::string_view name)
{
    // Names are compared after Ascii, byte for byte, so "Alice" does not hold "alice", and a
    // stored name with non-ASCII units never matches.
    return std::any_of(names.begin(), names.end(), [&](const WString& stored) { return Ascii(stored) == name; });
}

/// The access entries of one stored Access value, checked.
std::vector<AccessEntry> EntriesOf(const std::string& user, const RegValue& value)
{
    const std::string where = "the access list of \"" + user + "\" in the registry store";
    if (value.type != kRegMultiSz)
        Fail(where + " is not a string list", kErrorInvalidData);
    std::vector<AccessEntry> entries;
    for (const std::u16string& line : value.list) {
        const std::string text = Ascii(line);
        const std::size_t blank = text.find(' ');
        const auto access = ParseTopicAccess(std::string_view(text).substr(0, blank));
        // The line is split at its first blank: "readwrite plant/+/temp" gives ReadWrite and
        // filter "plant/+/temp". A line without a blank fails here, before substr(blank + 1) runs,
        // even when its whole text is a valid access word.
        if (blank == std::string::npos || !access)
            Fail(where + ": \"" + text + "\" is not \"read|write|readwrite TOPIC-FILTER\"", kErrorInvalidData);
        AccessEntry entry{user, *access, text.substr(blank + 1)};
        // A second blank stays in the filter, so "read a b" is refused by WordProblem as holding a
        // blank.
        Check(TopicFilterProblem(entry.filter), where + ", topic filter \"" + entry.filter + "\"");
        entries.push_back(std::move(entry));
    }
    return entries;
}

RegValue ListOf(const std::vector<AccessEntry>& entries)
{
    RegValue value;
    value.type = kRegMultiSz;
    // Lines are written in entry order in the same "access filter" form that EntriesOf reads back.
    for (const AccessEntry& entry : entries) {
        const std::string line = std::string(TopicAccessName(entry.access)) + " " + entry.filter;
        value.list.emplace_back(line.begin(), line.end());
    }
    return value;
}

/// The stored access entries of `user` (exact name), unchecked by name.
std::vector<AccessEntry> StoredEntriesOf(const RegKey& key, std::string_view user)
{
    // The value names are scanned instead of calling GetValue(user), so only an exact-case name
    // counts; a value stored under another case yields no entries.
    for (const WString& name : key.EnumerateValues())
        if (Ascii(name) == user)
            return EntriesOf(std::string(user), *key.GetValue(name));
    return {};
}

} // namespace

const char* TopicAccessName(TopicAccess access) noexcept
{
    switch (access) {
    case TopicAccess::Read: return "read";
    case TopicAccess::Write: return "write";
    case TopicAccess::ReadWrite: return "readwrite";
    }
    // Reached only for a value outside the three enumerators.
    return "read";
}

std::optional<TopicAccess> ParseTopicAccess(std::string_view text) noexcept
{
    // The match is exact and case-sensitive, so "Read" gives nullopt.
    for (const TopicAccess access : {TopicAccess::Read, TopicAccess::Write, TopicAccess::ReadWrite})
        if (text == TopicAccessName(access))
            return access;
    return std::nullopt;
}

std::string UserNameProblem(std::string_view name)
{
    if (std::string problem = WordProblem(name); !problem.empty())
        return problem;
    if (name.find(':') != std::string_view::npos)
        return "it holds a ':', which separates the name from the password";
    if (name.front() == '#')
        return "it starts with '#', which marks a comment";
    return {};
}

std::string TopicFilterProblem(std::string_view filter)
{
    if (std::string problem = WordProblem(filter); !problem.empty())
        return problem;
    std::size_t start = 0;
    for (;;) {
        // Each level between slashes is checked on its own. "a/+/b" and "a/#" pass, "a/b+" fails
        // the first rule and "#/a" the second. Empty levels as in "a//b" are allowed, since only
        // the wildcard rules apply.
        const std::size_t end = filter.find('/', start);
        // For the last level end is npos, and substr with npos as the length takes the rest of the
        // filter.
        const std::string_view level = filter.substr(start, end == std::string_view::npos ? end : end - start);
        if (level.find_first_of("+#") != std::string_view::npos && level.size() != 1)
            return "'+' and '#' must each stand alone as a whole topic level";
        if (level == "#" && end != std::string_view::npos)
            return "'#' may only be the last topic level";
        if (end == std::string_view::npos)
            return {};
        start = end + 1;
    }
}

std::optional<bool> ReadAllowAnonymous()
{
    const auto key = OpenForReading(kOrvekKey);
    const auto stored = key ? key->GetValue(u"AllowAnonymous") : std::nullopt;
    // A missing key or value gives nullopt so the caller chooses the default; a present value that
    // is not the dword 0 or 1 throws instead.
    if (!stored)
        return std::nullopt;
    if (stored->type != kRegDword || stored->number > 1)
        Fail("AllowAnonymous in the registry store is not the dword 0 or 1", kErrorInvalidData);
    return stored->number == 1;
}

std::vector<DataServerUser> ReadDataServerUsers()
{
    const auto key = OpenForReading(kUsersKey);
    if (!key)
        return {};
    std::vector<DataServerUser> users;
    for (const WString& name : key->EnumerateValues()) {
        DataServerUser user{Ascii(name), {}};
        const std::string where = "the user \"" + user.name + "\" in the registry store";
        // Every stored name and hash is checked, and the first bad one throws, so the caller gets
        // the complete list or nothing.
        Check(UserNameProblem(user.name), where);
        const auto stored = key->GetValue(name);
        if (!stored || stored->type != kRegSz)
            Fail(where + " has no password hash (a string)", kErrorInvalidData);
        user.passwordHash = Ascii(stored->text);
        Check(WordProblem(user.passwordHash), where + ", password hash");
        users.push_back(std::move(user));
    }
    return users;
}

std::optional<DataServerUser> FindDataServerUser(std::string_view name)
{
    // Each call reads and validates the whole Users key, then compares names by exact case.
    for (DataServerUser& user : ReadDataServerUsers())
        if (user.name == name)
            return std::move(user);
    return std::nullopt;
}

void SetDataServerUser(const DataServerUser& user)
{
    // Validation comes before the key is opened for writing, so bad input never touches the store.
    Check(UserNameProblem(user.name), "the user name \"" + user.name + "\"");
    Check(WordProblem(user.passwordHash), "the password hash of \"" + user.name + "\"");
    RegKey key = OpenForWriting(kUsersKey);
    // GetValue finds a name the way the store looks it up, which may ignore case, while
    // HoldsExactly compares exact case. Storing "alice" beside "Alice" is refused; storing "Alice"
    // again just replaces its hash.
    if (key.GetValue(Wide(user.name)) && !HoldsExactly(key.EnumerateValues(), user.name))
        Fail("a user whose name differs from \"" + user.name +
                 "\" only in letter case exists; user names here are told apart without regard to case",
             kErrorAlreadyExists);
    key.SetStringValue(Wide(user.name), Wide(user.passwordHash));
}

bool RemoveDataServerUser(std::string_view name)
{
    const auto users = OpenForReading(kUsersKey);
    if (!users || !HoldsExactly(users->EnumerateValues(), name))
        return false;
    // The Access value goes first. If the second deletion fails, the store is left with a user who
    // has no access list, not an access list whose user is gone.
    if (const auto access = OpenForReading(kAccessKey); access && HoldsExactly(access->EnumerateValues(), name))
        OpenForWriting(kAccessKey).DeleteValue(Wide(name));
    OpenForWriting(kUsersKey).DeleteValue(Wide(name));
    return true;
}

std::vector<AccessEntry> ReadAccessEntries()
{
    const auto key = OpenForReading(kAccessKey);
    if (!key)
        return {};
    std::vector<AccessEntry> entries;
    for (const WString& name : key->EnumerateValues()) {
        const std::string user = Ascii(name);
        // Only the value name is checked here; its lines are checked by EntriesOf. The user is not
        // required to exist in Users.
        Check(UserNameProblem(user), "the access list of \"" + user + "\" in the registry store");
        for (AccessEntry& entry : EntriesOf(user, *key->GetValue(name)))
            entries.push_back(std::move(entry));
    }
    return entries;
}

void SetAccessEntry(const AccessEntry& entry)
{
    Check(TopicFilterProblem(entry.filter), "the topic filter \"" + entry.filter + "\"");
    const auto users = OpenForReading(kUsersKey);
    // Only an exact-case user in Users can receive access; otherwise the failure carries
    // kErrorNoSuchUser.
    if (!users || !HoldsExactly(users->EnumerateValues(), entry.user))
        Fail("there is no user named \"" + entry.user + "\"", kErrorNoSuchUser);
    RegKey key = OpenForWriting(kAccessKey);
    std::vector<AccessEntry> entries = StoredEntriesOf(key, entry.user);
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [&](const AccessEntry& e) { return e.filter == entry.filter; });
    // An entry with the same filter keeps its place and only its access changes: stored "read a/#"
    // set to write becomes "write a/#". Either way the whole list is rewritten.
    if (same != entries.end())
        same->access = entry.access;
    else
        entries.push_back(entry);
    key.SetValue(Wide(entry.user), ListOf(entries));
}

bool RemoveAccessEntry(std::string_view user, std::string_view filter)
{
    const auto stored = OpenForReading(kAccessKey);
    if (!stored)
        return false;
    // The search uses the read-only key, and the key is opened for writing only after a matching
    // filter is found; false means nothing matched.
    std::vector<AccessEntry> entries = StoredEntriesOf(*stored, user);
    const auto kept = std::remove_if(entries.begin(), entries.end(),
                                     [&](const AccessEntry& e) { return e.filter == filter; });
    if (kept == entries.end())
        return false;
    entries.erase(kept, entries.end());
    RegKey key = OpenForWriting(kAccessKey);
    // A user left with no entries loses the whole value rather than keeping an empty string list.
    if (entries.empty())
        key.DeleteValue(Wide(user));
    else
        key.SetValue(Wide(user), ListOf(entries));
    return true;
}

} // namespace qv::fen::osdep
