#pragma once
/// \file
/// Replacing a file's contents so that readers see either the old or the new
/// bytes, never a mixture, even when the machine stops half-way.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv::fen::osdep {

/// Replaces the file `path` with `bytes`: writes a temporary file in the same
/// directory, flushes it to disk, renames it over `path` and flushes the
/// directory. A new file gets `newFileMode` less the umask (0600 for a file
/// that holds secrets); an existing one keeps its permission bits. A failure
/// throws WinError with the code of the errno and leaves `path` as it was,
/// without a temporary file behind.
void WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t newFileMode = 0666);

} // namespace qv::fen::osdep
