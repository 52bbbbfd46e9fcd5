// Folder changes from inotify.

#include "platform/drives/FolderWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace drives {
namespace {

// Names that enter or leave a folder, and files whose attributes or both
// times were set (a list in order of modification time must see them); a
// change of content is no change of name, and neither is a modification time
// set alone, which the kernel reports as a write.
constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// The folder itself going away; IN_IGNORED follows each of them, and also comes
// alone when the kernel drops a watch.
constexpr std::uint32_t kFolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FolderWatch::follow(const std::filesystem::path& folder)
{
    if (fd_ < 0)
        return -1;
    // IN_ONLYDIR: a file where the folder should be is not a folder to follow.
    return ::inotify_add_watch(fd_, folder.c_str(), kNameEvents | kFolderEvents | IN_ONLYDIR);
}

FolderWatch::Changes FolderWatch::take()
{
    Changes changes;
    if (fd_ < 0)
        return changes;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                changes.lost = true;
                continue;
            }
            if (event.mask & kFolderEvents) {
                if (std::find(changes.gone.begin(), changes.gone.end(), event.wd) == changes.gone.end())
                    changes.gone.push_back(event.wd);
                continue;
            }
            if ((event.mask & kNameEvents) && event.len > 0)
                changes.names.push_back({event.wd, std::string(name, ::strnlen(name, event.len))});
        }
    }
    return changes;
}

} // namespace drives
