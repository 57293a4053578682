#pragma once
/// \file
/// The checks of the files the watcher reads and writes, made before it
/// starts or subscribes anything, so that a list it could not open or save,
/// or one that lists nothing, stops it at once instead of after a watch.

#include "document/DocumentFile.h"

#include <cstddef>
#include <string>

namespace qv::tools {

/// Throws std::runtime_error naming `path` and the reason unless it holds a
/// whole watch list: a readable regular file whose first field, the item
/// count, is a number (the document reader takes any other text for 0 and
/// would open an unrelated file as an empty list). Returns what it holds.
document::DocumentContents CheckWatchListFile(const std::string& path);

/// The number of items the monitor's auto-load would list at start-up: 0
/// when the option is off, or the auto-load list is missing or damaged.
std::size_t AutoLoadedItemCount();

/// Throws std::runtime_error naming `path` and the reason unless a watch list
/// can be saved there: it is not a directory and its directory takes a new
/// file (saving writes a temporary file beside it and renames it over).
/// Leaves nothing behind.
void CheckSaveTarget(const std::string& path);

} // namespace qv::tools
