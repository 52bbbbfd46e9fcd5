// What a folder watch reports: the names that came and went, by folder, in
// order; a folder that went away; and, when more changed than the kernel
// queues, that changes were lost.

#include "platform/drives/FolderWatch.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using drives::FolderWatch;

// Watches real temporary folders, changes the names in them and compares what take() hands out
// with the changes made. A folder must be followed before its changes can be seen, and the id that
// follow() returns ties each change to its folder. This helper picks one folder's names and keeps
// their order and repeats, since a name that comes and goes is reported twice.
std::vector<std::string> names(const FolderWatch::Changes& changes, int folder)
{
    std::vector<std::string> out;
    for (const FolderWatch::Change& change : changes.names)
        if (change.folder == folder)
            out.push_back(change.name);
    return out;
}

TEST(FolderWatch, reportsEachNameThatCameOrWentInItsFolder)
{
    testsupport::TempFolder root("folder-watch");
    fs::create_directories(root.path() / "a");
    fs::create_directories(root.path() / "b");
    FolderWatch watch;
    ASSERT_TRUE(watch.usable());
    const int a = watch.follow(root.path() / "a");
    const int b = watch.follow(root.path() / "b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(watch.follow(root.path() / "a"), a); // one folder, one id
    EXPECT_EQ(watch.follow(root.path() / "missing"), -1);
    // Creating the file is the one change expected here; the byte written into it adds none.
    std::ofstream(root.path() / "a" / "new.wav").put('x');

    std::ofstream(root.path() / "a" / "one.wav") << "data";
    std::ofstream(root.path() / "a" / "one.wav") << "more"; // content: no name change
    // A rename gives two changes, the old name going and the new one coming. Folder a thus ends
    // with new.wav, one.wav twice and two.wav twice; folder b sees two.wav arrive and go.
    fs::rename(root.path() / "a" / "one.wav", root.path() / "a" / "two.wav");
    fs::rename(root.path() / "a" / "two.wav", root.path() / "b" / "two.wav");
    fs::remove(root.path() / "b" / "two.wav");
    const FolderWatch::Changes changes = watch.take();
    EXPECT_FALSE(changes.lost);
    EXPECT_TRUE(changes.gone.empty());
    EXPECT_EQ(names(changes, a), (std::vector<std::string>{"new.wav", "one.wav", "one.wav", "two.wav", "two.wav"}));
    EXPECT_EQ(names(changes, b), (std::vector<std::string>{"two.wav", "two.wav"}));
    EXPECT_TRUE(watch.take().names.empty()); // each change is reported once

    // Folder b itself goes now, which is reported by its id under gone.
    fs::remove_all(root.path() / "b");
    const FolderWatch::Changes gone = watch.take();
    EXPECT_EQ(gone.gone, std::vector<int>{b});
}

TEST(FolderWatch, moreChangesThanTheKernelQueuesAreReportedLost)
{
    // Stays at 16384 if the file cannot be opened, as the extraction then leaves the number
    // untouched.
    int queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued > 200'000)
        GTEST_SKIP() << "the kernel queues " << queued << " changes: too many to overflow here";
    testsupport::TempFolder root("folder-watch");
    FolderWatch watch;
    ASSERT_GE(watch.follow(root.path()), 0);
    // Runs to queued inclusive, one new name more than the queue holds: 16,385 files for 16,384
    // places. Nothing may call take() in between, or the queue would be emptied and never
    // overflow.
    for (int k = 0; k <= queued; ++k)
        std::ofstream(root.path() / ("f" + std::to_string(k))).put('x');
    EXPECT_TRUE(watch.take().lost);
}

} // namespace
