#pragma once
/// \file
/// Opening and reading files that must be regular files. They are opened
/// without blocking, so a FIFO with no writer or a device put in a file's
/// place is refused at once (naming the path) instead of hanging the reader
/// where no signal can reach it.

#include <cstddef>
#include <optional>
#include <string>

namespace qv::fen::osdep {

/// An open regular file, closed on destruction.
class RegularFile {
public:
    /// Opens `path` for reading (and writing, with `forWriting`), creating it
    /// with mode 0600 when `create` is set. Anything that is not a regular
    /// file is not opened. Never throws: see IsOpen and ThrowOpenError.
    RegularFile(const std::string& path, bool forWriting = false, bool create = false) noexcept;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const noexcept { return fd_ >= 0; }
    int Descriptor() const noexcept { return fd_; }
    /// Why the file is not open: an errno value (ENOENT when missing), 0
    /// when open.
    int OpenError() const noexcept { return error_; }
    /// Throws WinError "Cannot open PATH: ..." with the reason it is not open.
    [[noreturn]] void ThrowOpenError() const;

    /// The whole content, at most `largest` bytes; more, or a read error,
    /// throws WinError "Cannot read PATH: ...".
    std::string ReadAll(std::size_t largest);
    /// The first `count` bytes, or the whole content when shorter; a read
    /// error throws WinError "Cannot read PATH: ...".
    std::string ReadUpTo(std::size_t count);

private:
    /// One read of up to `size` bytes; 0 at the end.
    std::size_t ReadInto(char* buffer, std::size_t size);

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool notRegular_ = false;
};

/// The bytes of the regular file `path` (at most `largest`), or nothing when
/// it does not exist; anything else that keeps it from being read throws
/// WinError naming the path.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t largest);

/// Throws WinError with "Cannot ACTION PATH: " and the text of `errnoValue`.
[[noreturn]] void ThrowFileError(const char* action, const std::string& path, int errnoValue);

} // namespace qv::fen::osdep
