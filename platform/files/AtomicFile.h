#pragma once
// Replacing a file's whole contents atomically: a reader, or the disk after a
// crash, has the old contents or the new ones, never a part or a mix; and
// creating one once, whole or not at all.
//
// The new contents go to a temporary file beside the target, created new
// (O_EXCL: never a file or a link someone else put there), written whole and
// flushed to disk; the temporary is then renamed over the target and the folder
// is flushed, so the rename is on disk too. The target is replaced, not written
// through: a link at its name is replaced by the file. Locking against other
// writers is the caller's; two replacements that race leave one of the two.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace files {

struct ReplaceResult {
    // errno of the step that failed; 0 when the file was replaced.
    int error = 0;
    // The step that failed: "creating <temporary>", "writing <temporary>" or
    // "replacing the file"; empty when the file was replaced.
    std::string step;

    bool ok() const { return error == 0; }
    // "<step>: <reason>", as a debug line quotes it.
    std::string describe() const;
};

// Replaces the file at `path` with `contents`. The file keeps the permission
// bits it had; a file that did not exist gets `newFileMode`, less the umask.
// On failure the file is as it was and no temporary is left behind.
ReplaceResult replaceFile(const std::string& path, std::string_view contents, mode_t newFileMode);

// Creates the file at `path` with `contents` and `mode` (less the umask)
// unless something is at `path` already, which is then left as it is: error
// EEXIST, step "creating the file". As replaceFile, through a temporary
// written whole and flushed, but linked into place (a link never replaces),
// and the folder flushed after: two processes creating at once make one
// file, and after a crash the file is there whole or not at all.
ReplaceResult createFile(const std::string& path, std::string_view contents, mode_t mode);

// Makes `folder` and those above it that are missing, each with `mode`
// (less the umask); existing folders are left as they are. 0 when the folder
// is there afterwards, else errno of the step that failed, which `failedAt`
// (when given) names: the folder that could not be made.
int makeFolders(const std::string& folder, mode_t mode, std::string* failedAt = nullptr);

} // namespace files
