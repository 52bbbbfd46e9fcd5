#pragma once
// Whether a file that decides what code this process runs (the class registry,
// a library it names) may be used: only when nobody but this process's
// effective user and root can have put it there or changed it.
//
// A program run with root's rights but another user's HOME (sudo -E) would
// otherwise read that user's registry and load the library it names as root.
// So, as ssh treats its own files, the file and every folder from its own up
// to / must belong to the effective user or to root and be writable by
// neither group nor others. The one exception is a folder with the sticky bit
// (such as /tmp, where the tests' private homes live): in it nobody but an
// entry's owner (and the folder's) can rename or remove that entry, and the
// entry on the way is itself checked, so a folder of ours in it cannot be
// swapped for another. ssh makes no such exception; it costs nothing here,
// since the sticky folder must still belong to the user or root.
//
// The file is checked as it was opened (fstat of the descriptor), so what is
// read or loaded afterwards is what was checked; its folders are those of the
// file's path with every link resolved. Nothing on that path can change after
// the check but by the user or root, who may change it anyway.

#include <string>

namespace automation {

struct FileTrust {
    // The file's path with every link resolved (empty when it cannot be told):
    // what a caller that must open the file again by name should use.
    std::string realPath;
    // Empty when the file may be used; else why not, as a clause that follows
    // the file's name: "it can be written by its group (mode 0664)", "its
    // folder /home/bob belongs to user 1000, neither this user (0) nor root".
    std::string problem;

    bool trusted() const { return problem.empty(); }
};

// The file open as `fd`, opened by the name `path`.
FileTrust checkOpenFile(int fd, const std::string& path);

// `folder` and every folder above it, links resolved; empty when all may be
// trusted, else the problem, as checkOpenFile gives it.
std::string checkFolders(const std::string& folder);

} // namespace automation
