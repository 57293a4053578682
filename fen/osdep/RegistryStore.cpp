#include "fen/osdep/RegistryStore.h"

#include "fen/osdep/AtomicFile.h"
#include "fen/osdep/ConfigDirectory.h"
#include "fen/osdep/ErrnoMapping.h"
#include "fen/osdep/OSException.h"
#include "fen/osdep/RegistryFormat.h"
#include "fen/osdep/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::fen::osdep::registry {
namespace {

/// Far beyond any real store; a larger file is refused rather than read.
constexpr std::size_t kLargestStoreFile = 64 * 1024 * 1024;

constexpr std::uint32_t kErrorInvalidHandle = 6;

std::string ErrnoMessage(const std::string& what, int errnoValue)
{
    char buffer[256];
    return what + ": " + ErrnoText(errnoValue, buffer, sizeof buffer);
}

/// A flock on the lock file beside a store file, released on destruction.
class StoreLock {
public:
    /// Takes the lock. A shared lock opens the lock file for reading only and
    /// never creates it; when it is missing or unreadable (a read-only or
    /// fresh directory), reads go ahead unlocked, which is safe since the
    /// store file is only ever replaced whole.
    StoreLock(const std::string& file, bool shared) : lock_(file + ".lock", !shared, !shared)
    {
        const std::string lockFile = file + ".lock";
        if (!lock_.IsOpen()) {
            const int error = lock_.OpenError();
            if (shared && (error == ENOENT || error == EACCES || error == EROFS))
                return;
            if (error == EINVAL)
                lock_.ThrowOpenError(); // not a regular file
            QV_THROW(WinError(String(ErrnoMessage("Cannot open the registry lock file " + lockFile, error).c_str()),
                              Win32ErrorFromErrno(error)));
        }
        while (::flock(lock_.Descriptor(), shared ? LOCK_SH : LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            QV_THROW(WinError(String(ErrnoMessage("Cannot lock the registry lock file " + lockFile, error).c_str()),
                              Win32ErrorFromErrno(error)));
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    RegularFile lock_; // closing the only descriptor releases the flock
};

/// The bytes of `file`; false when it does not exist.
bool ReadFile(const std::string& file, std::string& bytes)
{
    RegularFile store(file);
    if (!store.IsOpen()) {
        if (store.OpenError() == ENOENT)
            return false;
        if (store.OpenError() == EINVAL)
            store.ThrowOpenError(); // not a regular file
        QV_THROW(WinError(
            String(ErrnoMessage("Cannot read the registry store file " + file, store.OpenError()).c_str()),
            kErrorCorruptStore));
    }
    bytes = store.ReadAll(kLargestStoreFile);
    return true;
}

StoredKey ReadUnlocked(const std::string& file)
{
    std::string bytes;
    if (!ReadFile(file, bytes))
        return StoredKey();
    return ParseStore(bytes, file);
}

/// The root's name from the store file's name, for the file's heading.
std::string RootNameOfFile(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

const char* RootName(std::uint32_t rootCode)
{
    switch (rootCode) {
    case kCurrentUser: return "HKEY_CURRENT_USER";
    case kLocalMachine:
    case kLocalMachine32:
    case kLocalMachine64: return "HKEY_LOCAL_MACHINE";
    case kClassesRoot: return "HKEY_CLASSES_ROOT";
    case kUsers: return "HKEY_USERS";
    default:
        QV_THROW(WinError(String(("Invalid registry root code " + std::to_string(rootCode)).c_str()),
                          kErrorInvalidHandle));
    }
}

std::string StoreFileOfRoot(std::uint32_t rootCode)
{
    const char* name = RootName(rootCode);
    return ConfigDirectory() + "/" + name + ".reg";
}

StoredKey ReadStore(const std::string& file)
{
    StoreLock lock(file, true);
    return ReadUnlocked(file);
}

void ChangeStore(const std::string& file, const std::function<bool(StoredKey& root)>& change)
{
    StoreLock lock(file, false);
    StoredKey root = ReadUnlocked(file);
    if (change(root))
        WriteFileAtomically(file, FormatStore(root, RootNameOfFile(file)), 0600);
}

} // namespace qv::fen::osdep::registry
