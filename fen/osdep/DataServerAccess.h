#pragma once
/// \file
/// Who may use this host's data server, as the local machine's registry
/// store keeps it below "SOFTWARE\Quorvane\Orvek":
///
///   value "AllowAnonymous"   kRegDword; 1 lets clients in without a login,
///                            0 keeps them out; absent: the data server decides
///   key "Users"              one kRegSz value per user: the user name, the
///                            broker's hash of the password (never the password)
///   key "Access"             one kRegMultiSz value per user: entries
///                            "read|write|readwrite TOPIC-FILTER"
///
/// Value names are told apart without regard to case, so two user names that
/// differ only in case cannot both be defined. User names and topic filters
/// are printable ASCII without blanks (every Orvek topic is ASCII), which
/// keeps them one word in the broker's files. Every reader checks what it
/// reads, so a hand-edited store can never add lines to those files.
///
/// Every failure throws WinError with a message that says what is wrong:
/// code 13 for an unfit stored or given entry (naming it), 183 for a user
/// name that differs from a stored one only in case, 1317 for access given
/// to a user that is not stored, and the store's own codes otherwise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fen::osdep {

enum class TopicAccess { Read, Write, ReadWrite };

/// "read", "write", "readwrite".
const char* TopicAccessName(TopicAccess access) noexcept;
/// The access named `text` exactly as TopicAccessName writes it.
std::optional<TopicAccess> ParseTopicAccess(std::string_view text) noexcept;

/// Why `name` cannot be a user name (empty, a blank, a control or non-ASCII
/// character, a ':', a leading '#'); empty when it can.
std::string UserNameProblem(std::string_view name);
/// Why `filter` cannot be a topic filter of an access entry (empty, a blank,
/// a control or non-ASCII character, a '+' or '#' that is not a whole topic
/// level, a '#' before the last level); empty when it can.
std::string TopicFilterProblem(std::string_view filter);

struct DataServerUser {
    std::string name;
    std::string passwordHash;
};

struct AccessEntry {
    std::string user;
    TopicAccess access = TopicAccess::Read;
    std::string filter;

    friend bool operator==(const AccessEntry&, const AccessEntry&) = default;
};

/// The stored "AllowAnonymous"; nothing when it is absent. Another type
/// than kRegDword, or a number other than 0 and 1, throws (13).
std::optional<bool> ReadAllowAnonymous();

/// The users, in stored order.
std::vector<DataServerUser> ReadDataServerUsers();
/// The stored user named exactly `name`.
std::optional<DataServerUser> FindDataServerUser(std::string_view name);
/// Stores `user`, replacing the hash of a user of exactly that name. The
/// name must be fit (13) and no other user may differ from it only in case
/// (183).
void SetDataServerUser(const DataServerUser& user);
/// Removes the user of exactly that name and its access entries; false when
/// there is none.
bool RemoveDataServerUser(std::string_view name);

/// Every access entry, user by user in stored order.
std::vector<AccessEntry> ReadAccessEntries();
/// Stores `entry`; an entry of the same user and filter is replaced. The user
/// must be a stored user of exactly that name (1317), the filter fit (13).
void SetAccessEntry(const AccessEntry& entry);
/// Removes the entry of `user` for `filter`; false when there is none.
bool RemoveAccessEntry(std::string_view user, std::string_view filter);

} // namespace qv::fen::osdep
