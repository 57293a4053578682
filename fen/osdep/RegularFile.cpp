/*
 * Opens paths that must be regular files and reads them whole or in part, turning every failure
 * into a WinError whose code comes from errno. The constructor opens without blocking, checks the
 * descriptor with fstat and closes anything that is not a regular file, keeping the reason for
 * ThrowOpenError. ReadAll, ReadUpTo and ReadRegularFile all read through ReadInto, which retries
 * when a signal interrupts it.
 */
#include "fen/osdep/RegularFile.h"

#include "fen/osdep/ErrnoMapping.h"
#include "fen/osdep/OSException.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::fen::osdep {

void ThrowFileError(const char* action, const std::string& path, int errnoValue)
{
    char buffer[256];
    const std::string message =
        std::string("Cannot ") + action + " " + path + ": " + ErrnoText(errnoValue, buffer, sizeof buffer);
    QV_THROW(WinError(String(message.c_str()), Win32ErrorFromErrno(errnoValue)));
}

RegularFile::RegularFile(const std::string& path, bool forWriting, bool create) noexcept : path_(path)
{
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of started
    // programs.
    int flags = (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (create)
        flags |= O_CREAT;
    do
        fd_ = ::open(path.c_str(), flags, 0600);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat status {};
    const bool known = ::fstat(fd_, &status) == 0;
    // error_ is set before close so close cannot change it; notRegular_ tells ThrowOpenError to
    // name the type rather than the errno text of EINVAL.
    if (!known || !S_ISREG(status.st_mode)) {
        error_ = known ? EINVAL : errno;
        notRegular_ = known;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Reads of a regular file never wait; blocking mode keeps later users simple.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

void RegularFile::ThrowOpenError() const
{
    if (notRegular_)
        QV_THROW(WinError(String(("Cannot open " + path_ + ": not a regular file").c_str()),
                          Win32ErrorFromErrno(EINVAL)));
    ThrowFileError("open", path_, error_);
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string RegularFile::ReadAll(std::size_t largest)
{
    std::string bytes = ReadUpTo(largest);
    char extra;
    // One extra byte is tried only when the limit was reached: with largest 10, a 10-byte file
    // gives 0 more and passes, an 11-byte file gives 1 and throws EFBIG.
    if (bytes.size() == largest && ReadInto(&extra, 1) > 0)
        ThrowFileError("read", path_, EFBIG);
    return bytes;
}

std::string RegularFile::ReadUpTo(std::size_t count)
{
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count) {
        // Each read asks for at most the 64 KiB buffer and never more than is still wanted, so the
        // result never exceeds count.
        const std::size_t n = ReadInto(buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

std::size_t RegularFile::ReadInto(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            ThrowFileError("read", path_, errno);
    }
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t largest)
{
    RegularFile file(path);
    if (!file.IsOpen()) {
        // Only a missing file is an ordinary answer; every other open failure throws with the
        // path.
        if (file.OpenError() == ENOENT)
            return std::nullopt;
        file.ThrowOpenError();
    }
    return file.ReadAll(largest);
}

} // namespace qv::fen::osdep
