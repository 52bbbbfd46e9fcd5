#pragma once
// Renaming a file without ever replacing what is at the new name.
//
// Whatever is there (a file, a folder, a symbolic link, even one that points
// nowhere) stays as it is, and so does the file to be renamed: the call fails
// with EEXIST. Atomic where the file system has renameat2 with
// RENAME_NOREPLACE; elsewhere a hard link to the new name (which refuses a
// name that is taken) and removing the old one; on a file system with neither
// (FAT, some network shares) the name is looked at first, so only another
// process acting in the same instant can slip in between.

#include <filesystem>
#include <system_error>

namespace drives {

// True when `from` now has the name `to`; false with `error` set otherwise.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

} // namespace drives
