// The mount table: reading mountinfo lines, naming file system kinds, finding
// the mount that holds a folder and telling removable disks apart.

#include "platform/drives/MountTable.h"
#include "platform/drives/tests/DriveTestHome.h"

namespace {

namespace fs = std::filesystem;
using namespace drives::mounts;

// Covers what the parser must keep and what it must drop. Three of the eight lines are well
// formed, and a bad line is skipped without ending the parse, because the last line still has to
// come through.
TEST(MountTable, mountInfoLinesAreReadWithTheirEscapesAndOptionalFields)
{
    // The good lines carry two, no and no optional fields before the lone dash, so the file system
    // type cannot be found by counting fields from the left. The bad ones lack a numeric device
    // (x:y), the dash, or the fields after it. The last line has no newline and must still be
    // read.
    const std::string text =
        "36 35 98:0 /mnt1 /mnt/with\\040blank\\134 rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n"
        "37 35 0:40 / /home/u/remote rw,nosuid - fuse.sshfs user@host:/srv rw\n"
        "a line that is not a mount\n"
        "\n"
        "39 35 x:y / /bad rw - ext4 /dev/x rw\n"
        "40 35 8:1 / /nodash rw ext4 /dev/x rw\n"
        "41 35 8:1 / /cut rw -\n"
        "38 35 8:17 / /media/u/STICK ro,nosuid - vfat /dev/sdb1 ro";
    const std::vector<Mount> mounts = parseMountInfo(text);
    // Fatal on purpose: the checks below index up to mounts[2].
    ASSERT_EQ(mounts.size(), 3u);

    EXPECT_EQ(mounts[0].major, 98u);
    EXPECT_EQ(mounts[0].minor, 0u);
    EXPECT_EQ(mounts[0].root, "/mnt1");
    // The doubled backslashes put the literal characters \040 and \134 into the text. Decoded as
    // octal they are a blank and a backslash, so the expected path ends in a single backslash.
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/with blank\\");
    // These are the mount's own options from before the dash. The second list after the source
    // (rw,errors=continue) must not be mixed in.
    EXPECT_EQ(mounts[0].options, (std::vector<std::string>{"rw", "noatime"}));
    EXPECT_EQ(mounts[0].fsType, "ext3");
    EXPECT_EQ(mounts[0].source, "/dev/root");
    EXPECT_FALSE(mounts[0].readOnly());

    EXPECT_EQ(mounts[1].fsType, "fuse.sshfs");
    EXPECT_EQ(mounts[1].major, 0u);
    EXPECT_EQ(mounts[2].mountPoint, "/media/u/STICK");
    EXPECT_EQ(mounts[2].minor, 17u);
    EXPECT_TRUE(mounts[2].readOnly());
}

TEST(MountTable, thisMachinesTableHasARoot)
{
    const std::vector<Mount> mounts = readMountInfo();
    ASSERT_FALSE(mounts.empty());
    EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(), [](const Mount& m) { return m.mountPoint == "/"; }));
    // A table that cannot be opened reads as an empty one, so callers see no mounts rather than an
    // exception.
    EXPECT_TRUE(readMountInfo("/no/such/file").empty());
}

TEST(MountTable, fileSystemKinds)
{
    // Types nobody listed, such as somethingnew, count as local disks. The part after the dot
    // matters for FUSE: fuse.sshfs is a network file system, while fuseblk is a local disk.
    const struct {
        const char* fsType;
        FsKind kind;
    } cases[] = {
        {"ext4", FsKind::LocalDisk},    {"xfs", FsKind::LocalDisk},       {"btrfs", FsKind::LocalDisk},
        {"vfat", FsKind::LocalDisk},    {"fuseblk", FsKind::LocalDisk},   {"overlay", FsKind::LocalDisk},
        {"somethingnew", FsKind::LocalDisk},
        {"nfs", FsKind::Network},       {"nfs4", FsKind::Network},        {"cifs", FsKind::Network},
        {"smb3", FsKind::Network},      {"fuse.sshfs", FsKind::Network},  {"9p", FsKind::Network},
        {"ceph", FsKind::Network},      {"glusterfs", FsKind::Network},   {"afs", FsKind::Network},
        {"iso9660", FsKind::Optical},   {"udf", FsKind::Optical},
        {"tmpfs", FsKind::Memory},      {"ramfs", FsKind::Memory},
        {"proc", FsKind::Pseudo},       {"sysfs", FsKind::Pseudo},        {"cgroup2", FsKind::Pseudo},
        {"devtmpfs", FsKind::Pseudo},   {"devpts", FsKind::Pseudo},       {"autofs", FsKind::Pseudo},
        {"efivarfs", FsKind::Pseudo},   {"fusectl", FsKind::Pseudo},      {"binfmt_misc", FsKind::Pseudo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(c.fsType), c.kind) << c.fsType;
    // Magic numbers map to the same names mountinfo uses, so the result can be passed to
    // classify(). An unknown number gives an empty name.
    EXPECT_EQ(fsTypeOfMagic(0xEF53), "ext4");
    EXPECT_EQ(fsTypeOfMagic(0x01021994), "tmpfs");
    EXPECT_EQ(fsTypeOfMagic(0x9FA0), "proc");
    EXPECT_EQ(fsTypeOfMagic(0x12345678), "");
}

TEST(MountTable, folderIsHeldByTheDeepestLatestMount)
{
    // Two mounts share /home: the disk 8:2 and, later in the table, a tmpfs 0:50 that covers it.
    // The share lies deeper, on a mount point of its own.
    const std::vector<Mount> mounts = parseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                     "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                                                     "3 2 0:40 / /home/u/share rw - nfs srv:/x rw\n"
                                                     "4 1 0:50 / /home rw - tmpfs tmpfs rw\n");
    // Joins mount point and type, since the point alone cannot tell the two /home mounts apart. A
    // null result becomes "none", so it shows as a failed comparison instead of a crash.
    const auto pointOf = [&](const fs::path& folder, unsigned major, unsigned minor) {
        const Mount* m = mountHolding(mounts, folder, major, minor);
        return m ? m->mountPoint + " " + m->fsType : std::string("none");
    };
    EXPECT_EQ(pointOf("/home/u/docs", 0, 50), "/home tmpfs");
    // Device 9:9 is in no line, so the path alone decides: / and both /home mounts hold the
    // folder, the deeper point wins, and the later of the two is taken.
    EXPECT_EQ(pointOf("/home/u/docs", 9, 9), "/home tmpfs") << "of two at one point, the later covers";
    EXPECT_EQ(pointOf("/home/u/docs", 8, 2), "/home ext4") << "the folder's own device first";
    EXPECT_EQ(pointOf("/home/u/share/x", 0, 40), "/home/u/share nfs");
    // "/homework" starts with the characters of "/home" but is not below it, so only / is left.
    EXPECT_EQ(pointOf("/homework", 8, 1), "/ ext4") << "whole components only";
    EXPECT_EQ(pointOf("/", 8, 1), "/ ext4");
    EXPECT_EQ(mountHolding({}, "/home", 8, 1), nullptr);

    EXPECT_TRUE(isWithin("/run/user/1000", "/run"));
    EXPECT_TRUE(isWithin("/run", "/run"));
    EXPECT_FALSE(isWithin("/runner", "/run"));
    // The root already ends in a slash, so it is the case a check for "prefix, then a slash" would
    // get wrong.
    EXPECT_TRUE(isWithin("/anything", "/"));
}

class RemovableDisks : public drivetest::PrivateHome {};

TEST_F(RemovableDisks, partitionTakesTheRemovableFlagOfItsDisk)
{
    // A small /sys: sdb is removable, sda is not; partitions link to their disk's folder.
    const fs::path sys = root() / "sys";
    // The links made below are relative to sys/dev/block, so "../../devices" leads back to
    // sys/devices. The whole tree stays inside the private folder and the machine's real disks
    // play no part.
    fs::create_directories(sys / "dev/block");
    fs::create_directories(sys / "devices/sdb/sdb1");
    fs::create_directories(sys / "devices/sda/sda1");
    drivetest::writeFile(sys / "devices/sdb/removable", "1\n");
    drivetest::writeFile(sys / "devices/sda/removable", "0\n");
    fs::create_directory_symlink("../../devices/sdb", sys / "dev/block/8:16");
    fs::create_directory_symlink("../../devices/sdb/sdb1", sys / "dev/block/8:17");
    fs::create_directory_symlink("../../devices/sda/sda1", sys / "dev/block/8:1");

    EXPECT_TRUE(isRemovable(8, 16, sys));
    // The folder sdb1 has no removable file of its own. The answer has to come from the folder
    // above the link's target, devices/sdb, which holds 1.
    EXPECT_TRUE(isRemovable(8, 17, sys));
    EXPECT_FALSE(isRemovable(8, 1, sys));
    EXPECT_FALSE(isRemovable(259, 0, sys)) << "no such device";
}

class VolumesForLogs : public drivetest::PrivateHome {
protected:
    // The base class runs first because root() is needed here. The tests expect volumes below
    // root() to be listed, which cannot hold when the temporary folder itself lies in one of these
    // trees, so they are skipped there rather than failed.
    void SetUp() override
    {
        PrivateHome::SetUp();
        for (const char* tree : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap"})
            if (isWithin(root(), tree))
                GTEST_SKIP() << "the temporary folder " << root() << " is in a tree that never gets letters";
    }
};

TEST_F(VolumesForLogs, oneLetterPerWritableVolumeThatIsNotHome)
{
    const fs::path sys = root() / "sys";
    // Device 8:17 is a plain folder with its own flag here, which is enough to mark the volume at
    // i as removable.
    fs::create_directories(sys / "dev/block/8:17");
    drivetest::writeFile(sys / "dev/block/8:17/removable", "1");
    // Makes the folder as well as naming it. The volume at m/missing is spelled out with root()
    // instead, so that its folder does not exist.
    const auto at = [&](const std::string& name) { return folder("m/" + name).string(); };
    // Only a, c, h, k and q can be listed. Left out are b (device 8:1 again), d (memory), e
    // (read-only), f (optical), g (overlay), i (removable), j (covered), the missing folder, the
    // names with a newline or a trailing blank, p (pseudo) and the one below /run. Both g and h
    // have major 0, but h names a device as its source and stays.
    const std::string text = "1 0 8:1 / " + at("a") + " rw - ext4 /dev/sda1 rw\n"
                             "2 0 8:1 /sub " + at("b") + " rw - ext4 /dev/sda1 rw\n" // the same volume again
                             "3 0 0:40 / " + at("c") + " rw - nfs4 srv:/logs rw\n"
                             "4 0 0:41 / " + at("d") + " rw - tmpfs tmpfs rw\n"
                             "5 0 8:2 / " + at("e") + " ro - ext4 /dev/sda2 ro\n"
                             "6 0 11:0 / " + at("f") + " rw - iso9660 /dev/sr0 rw\n"
                             "7 0 0:60 / " + at("g") + " rw - overlay overlay rw\n"
                             "8 0 0:61 / " + at("h") + " rw - btrfs /dev/sdc rw\n"
                             "9 0 8:17 / " + at("i") + " rw - vfat /dev/sdb1 rw\n"
                             "10 0 8:3 / " + at("j") + " rw - ext4 /dev/sda3 rw\n"
                             "11 0 0:62 / " + at("j") + " rw - tmpfs tmpfs rw\n" // covers the disk at j
                             "12 0 8:4 / " + at("k") + " rw - ext4 /dev/sda4 rw\n" // home
                             "13 0 8:5 / " + (root() / "m/missing").string() + " rw - ext4 /dev/sda5 rw\n"
                             "14 0 8:6 / " + at("l\\012x") + " rw - ext4 /dev/sda6 rw\n"
                             "15 0 8:7 / " + at("n\\040") + " rw - ext4 /dev/sda7 rw\n"
                             "16 0 0:63 / " + at("p") + " rw - proc proc rw\n"
                             "17 0 8:8 / /run/media/u/disk rw - ext4 /dev/sda8 rw\n"
                             "18 0 0:64 / " + at("q") + " rw - fuse.sshfs u@host: rw\n";
    // Folders named with the octal forms exist under their decoded names.
    fs::create_directories(root() / "m/l\nx");
    fs::create_directories(root() / "m/n ");
    const std::vector<Mount> table = parseMountInfo(text);
    // Index 11 is the twelfth line, k. That holds only while each line before it parses, so the
    // next check pins it before the pointer is used.
    const Mount* home = &table[11];
    ASSERT_EQ(home->mountPoint, at("k"));
    EXPECT_EQ(volumesForLogs(table, home, 24, sys), (std::vector<std::string>{at("a"), at("c"), at("h"), at("q")}));
    // The limit cuts the list from the end: the first two volumes in table order remain.
    EXPECT_EQ(volumesForLogs(table, home, 2, sys), (std::vector<std::string>{at("a"), at("c")}));
    // Without a home mount nothing is held back for it, so k appears, in its table position
    // between h and q.
    EXPECT_EQ(volumesForLogs(table, nullptr, 24, sys),
              (std::vector<std::string>{at("a"), at("c"), at("h"), at("k"), at("q")}));
}

TEST_F(VolumesForLogs, atMostTheLettersThereAre)
{
    // Each mount has its own device, 8:0 to 8:29, so none is dropped as a repeat. Starting the
    // names at 100 keeps them all three digits long. With 24 letters the list runs from 100 to
    // 123, and the last six mounts get none.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += std::to_string(i) + " 0 8:" + std::to_string(i) + " / " + folder("m/" + std::to_string(100 + i)).string()
                + " rw - xfs /dev/x rw\n";
    const auto points = volumesForLogs(parseMountInfo(text), nullptr, 24, root() / "sys");
    ASSERT_EQ(points.size(), 24u);
    EXPECT_EQ(points.front(), (root() / "m/100").string());
    EXPECT_EQ(points.back(), (root() / "m/123").string());
}

} // namespace
