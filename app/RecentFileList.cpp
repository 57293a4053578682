#include "app/RecentFileList.h"

#include "fen/osdep/RegKey.h"
#include "fen/osdep/TextConversion.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qv::app {
namespace {

using fen::String;
using fen::WString;
namespace osdep = fen::osdep;

WString ValueName(std::size_t number) { return WString(("File" + std::to_string(number)).c_str()); }

std::string StdOf(const String& text) { return std::string(text.c_str(), text.length()); }

/// The stored form of `path`, or nothing when the store's text would not
/// give the same bytes back (a NUL, or bytes the code page cannot convert):
/// a mangled path would open another file or none.
std::optional<WString> StoredFormOf(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    const String narrow(path.data(), path.size());
    WString wide = osdep::ToWide(narrow);
    if (StdOf(osdep::ToAnsi(wide)) != path)
        return std::nullopt;
    return wide;
}

/// The path held by a stored value, or nothing for a value that is not a
/// usable path.
std::optional<std::string> PathOf(const osdep::RegValue& value)
{
    if (value.type != osdep::kRegSz && value.type != osdep::kRegExpandSz)
        return std::nullopt;
    const std::u16string_view text = std::u16string_view(value.text).substr(0, value.text.find(u'\0'));
    if (text.empty())
        return std::nullopt;
    const WString wide(text.data(), text.size());
    std::string path = StdOf(osdep::ToAnsi(wide));
    if (osdep::ToWide(String(path.data(), path.size())).View() != wide.View())
        return std::nullopt;
    return path;
}

/// `path` made absolute, so that the entry still names the file when the
/// program next starts in another directory.
std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

} // namespace

void RecentFileList::Load() noexcept
{
    try {
        std::vector<std::string> loaded;
        const osdep::RegKey key(osdep::kCurrentUser, WString(kRecentFileListKey));
        for (std::size_t number = 1; number <= kMaxEntries; ++number) {
            const std::optional<osdep::RegValue> value = key.GetValue(ValueName(number));
            const std::optional<std::string> path = value ? PathOf(*value) : std::nullopt;
            if (path && std::find(loaded.begin(), loaded.end(), *path) == loaded.end())
                loaded.push_back(*path);
        }
        entries_.swap(loaded);
    } catch (const std::exception&) {
        // A missing key (first run) or a damaged store: start without entries.
        entries_.clear();
    }
}

bool RecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return true;
    const std::string entry = AbsolutePath(path);
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > kMaxEntries)
        entries_.resize(kMaxEntries);
    return Save();
}

bool RecentFileList::Remove(std::size_t index)
{
    if (index >= entries_.size())
        return true;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return Save();
}

bool RecentFileList::Save() const noexcept
{
    try {
        osdep::RegKey key(osdep::kCurrentUser, WString(kRecentFileListKey), false, true);
        bool complete = true;
        std::size_t stored = 0;
        for (const std::string& entry : entries_) {
            const std::optional<WString> text = StoredFormOf(entry);
            if (!text) {
                complete = false;
                continue;
            }
            key.SetStringValue(ValueName(++stored), *text);
        }
        for (std::size_t number = stored + 1; number <= kMaxEntries; ++number) {
            if (key.GetValue(ValueName(number)))
                key.DeleteValue(ValueName(number));
        }
        return complete;
    } catch (const std::exception&) {
        // A damaged store is left as it is rather than overwritten.
        return false;
    }
}

} // namespace qv::app
