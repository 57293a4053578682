#include "fen/osdep/OrvekPort.h"

#include "fen/osdep/OSException.h"
#include "fen/osdep/RegKey.h"
#include "fen/osdep/RegistryStore.h"

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace qv::fen::osdep {
namespace {

constexpr char16_t kOrvekKey[] = u"SOFTWARE\\Quorvane\\Orvek";
constexpr std::uint32_t kErrorNotFound = 2;

/// The port in `stored`; a value that is no port throws InvalidArgument.
std::uint16_t PortOf(const RegValue& stored)
{
    if (stored.type != kRegDword || stored.number == 0 || stored.number > 65535)
        QV_THROW(exception::InvalidArgument());
    return static_cast<std::uint16_t>(stored.number);
}

/// What identifies one version of a store file: the store is only ever
/// replaced whole by a rename, so any change gives a new inode and time.
struct FileVersion {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    friend bool operator==(const FileVersion& a, const FileVersion& b)
    {
        return a.path == b.path && a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
               a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

/// The current version of `path`; nullopt when it cannot be told (then
/// nothing is cached).
std::optional<FileVersion> VersionOf(const std::string& path)
{
    FileVersion version;
    version.path = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::optional(version) : std::nullopt;
    version.exists = true;
    version.device = status.st_dev;
    version.inode = status.st_ino;
    version.size = status.st_size;
    version.modified = status.st_mtim;
    return version;
}

/// Reads the port without write access; absent means the default.
std::uint16_t ReadPortFromStore()
{
    try {
        const RegKey key(kLocalMachine, WString(kOrvekKey), true, false, u"");
        const auto stored = key.GetValue(u"DataPort");
        return stored ? PortOf(*stored) : kDefaultOrvekDataPort;
    } catch (const WinError& error) {
        if (error.GetOSErrorCode() != kErrorNotFound)
            throw;
        return kDefaultOrvekDataPort;
    }
}

} // namespace

std::uint16_t GetOrvekDataPort()
{
    RegKey key(kLocalMachine, WString(kOrvekKey), false, true, u"");
    const auto stored = key.GetValue(u"DataPort");
    if (!stored) {
        RegValue value;
        value.type = kRegDword;
        value.number = kDefaultOrvekDataPort;
        key.SetValue(u"DataPort", value);
        return kDefaultOrvekDataPort;
    }
    return PortOf(*stored);
}

std::uint16_t ReadOrvekDataPort()
{
    static std::mutex mutex;
    static std::optional<FileVersion> cachedVersion;
    static std::uint16_t cachedPort = 0;

    const auto version = VersionOf(registry::StoreFileOfRoot(kLocalMachine));
    std::lock_guard lock(mutex);
    if (version && cachedVersion == version)
        return cachedPort;
    const std::uint16_t port = ReadPortFromStore();
    // A store replaced between the look and the read leaves the cache keyed by
    // the older version, so the next call reads again: never a stale answer.
    cachedVersion = version;
    cachedPort = port;
    return port;
}

WString GetOrvekDataBindAddress()
{
    RegKey key(kLocalMachine, WString(kOrvekKey), false, true, u"");
    const auto stored = key.GetValue(u"DataBindAddress");
    if (!stored || (stored->type != kRegSz && stored->type != kRegExpandSz))
        return WString();
    return WString(std::u16string_view(stored->text));
}

} // namespace qv::fen::osdep
