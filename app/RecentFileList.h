#pragma once
/// \file
/// The File menu's list of recently used documents, kept in the per-user
/// registry store.

#include <cstddef>
#include <string>
#include <vector>

namespace qv::app {

/// The key of the list below the default prefix "Software\Quorvane\" of
/// the current user's root; it holds the string values "File1" (newest) to
/// "File4".
inline constexpr char16_t kRecentFileListKey[] = u"Varoscope\\Varnet Monitor\\Recent File List";

/// Up to four document paths, newest first, in the system's 8-bit code
/// page. Every change is stored at once; a store that cannot be written
/// leaves the list in memory as changed and is reported by the return
/// value. For the user-interface thread.
class RecentFileList {
public:
    /// The number of entries kept.
    static constexpr std::size_t kMaxEntries = 4;

    /// Replaces the list with the stored one. A store that is missing,
    /// damaged or unreadable gives an empty list; entries that are not
    /// text, empty, or repeat a newer entry are skipped. Never throws.
    void Load() noexcept;

    /// Puts `path` at the top: a relative path is made absolute, an existing
    /// entry of the same path moves up instead of repeating, and the oldest
    /// entry beyond four is dropped. An empty path changes nothing. Returns
    /// false when the list could not be stored.
    bool Add(const std::string& path);

    /// Removes the entry at `index` (0 is the newest); an index past the end
    /// changes nothing. Returns false when the list could not be stored.
    bool Remove(std::size_t index);

    /// The entries, newest first.
    const std::vector<std::string>& Entries() const noexcept { return entries_; }

private:
    /// Writes "File1".. for the entries and deletes the values beyond them.
    /// An entry that the store's text cannot hold unchanged is left out.
    bool Save() const noexcept;

    std::vector<std::string> entries_;
};

} // namespace qv::app
