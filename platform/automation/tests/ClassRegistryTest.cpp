/*
 * Pins down the behaviour of RegistryTree, which holds keys and values in memory, and of
 * ClassRegistry, which keeps such a tree in a file. The tree tests need no file: they build a tree
 * or parse text, then look at lookups, serialized text and error messages. The file tests change
 * the registry through edit and check it through read, value or the raw bytes on disk. The two
 * concurrency tests share registerMany and expectEveryEditKept, and the check must wait until the
 * writers have finished.
 */
#include "platform/automation/ClassRegistry.h"
#include "platform/debug/DebugOutput.h"

#include "platform/automation/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace automation;
using testenv::readFile;
using testenv::writeFile;

namespace {

// The three calls name one key in three spellings, so they must land in a single key that holds a
// default value and one named value. The last call replaces "Apartment" with "Both" but leaves the
// spelling ThreadingModel as first written.
TEST(RegistryTree, keysAndValueNamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    RegistryTree tree;
    tree.setValue("CLSID\\{AB}\\InprocServer32", "", "/lib/one.so");
    tree.setValue("clsid\\{ab}\\inprocserver32", "ThreadingModel", "Apartment");
    tree.setValue("CLSID\\{AB}\\INPROCSERVER32", "threadingmodel", "Both");

    EXPECT_EQ(tree.value("Clsid\\{aB}\\InProcServer32"), "/lib/one.so");
    EXPECT_EQ(tree.value("CLSID\\{AB}\\InprocServer32", "THREADINGMODEL"), "Both");
    EXPECT_FALSE(tree.value("CLSID\\{AB}\\InprocServer32", "Other"));
    // The parent key exists only because a child was set. Its default value was never given, and
    // that reads as absent rather than as empty text.
    EXPECT_FALSE(tree.value("CLSID\\{AB}", ""));
    EXPECT_EQ(tree.subkeys("CLSID\\{ab}"), std::vector<std::string>{"InprocServer32"});
    EXPECT_EQ(tree.subkeys(""), std::vector<std::string>{"CLSID"});

    const std::string text = tree.serialize();
    // The default value is written as "@" and, here, ahead of the named one.
    EXPECT_NE(text.find("[CLSID\\{AB}\\InprocServer32]\n@=/lib/one.so\nThreadingModel=Both\n"), std::string::npos)
        << text;
}

TEST(RegistryTree, createKeyMakesItsParentsAndSubkeysListsOnlyDirectChildren)
{
    RegistryTree tree;
    tree.createKey("A\\B\\C");
    tree.createKey("A\\B2");
    tree.createKey("A\\B\\C\\D");
    // Resolves to A\E: the leading, doubled and trailing backslashes add no components.
    tree.createKey("\\A\\\\E\\"); // empty components do not count
    EXPECT_TRUE(tree.keyExists("A"));
    EXPECT_TRUE(tree.keyExists("a\\b"));
    EXPECT_TRUE(tree.keyExists("A\\E"));
    // B2 shares its first letter with B but is a sibling, so children must be told apart by whole
    // components and not by text prefix.
    EXPECT_EQ(tree.subkeys("A"), (std::vector<std::string>{"B", "B2", "E"}));
    EXPECT_EQ(tree.subkeys("A\\B"), std::vector<std::string>{"C"});
    EXPECT_TRUE(tree.subkeys("A\\B\\C\\D").empty());
    EXPECT_TRUE(tree.subkeys("Nowhere").empty());
    // The empty path can be listed, which gives the top-level keys, but it does not itself count
    // as a key.
    EXPECT_FALSE(tree.keyExists(""));
}

TEST(RegistryTree, deleteTreeRemovesTheKeyAndEverythingBelowButNotItsNeighbours)
{
    RegistryTree tree;
    tree.setValue("CLSID\\{A}", "", "a");
    tree.setValue("CLSID\\{A}\\InprocServer32", "", "/a.so");
    tree.setValue("CLSID\\{A}\\MiscStatus\\1", "", "131473");
    tree.setValue("CLSID\\{A}X", "", "neighbour sharing a prefix");
    // In plain character order a space (0x20) comes before a backslash (0x5C), so this key falls
    // between {A} and its children. A removal that walked sorted paths and stopped at the first
    // one not below {A} would leave the children behind.
    tree.setValue("CLSID\\{A} Y", "", "neighbour sorting before the children");

    EXPECT_TRUE(tree.deleteTree("clsid\\{a}"));
    EXPECT_FALSE(tree.keyExists("CLSID\\{A}"));
    EXPECT_FALSE(tree.keyExists("CLSID\\{A}\\MiscStatus\\1"));
    EXPECT_EQ(tree.value("CLSID\\{A}X"), "neighbour sharing a prefix");
    EXPECT_EQ(tree.value("CLSID\\{A} Y"), "neighbour sorting before the children");
    EXPECT_TRUE(tree.keyExists("CLSID"));
    // Nothing is left to remove the second time, and the result says so. The empty path is refused
    // as well, so it cannot be used to clear the whole tree.
    EXPECT_FALSE(tree.deleteTree("CLSID\\{A}"));
    EXPECT_FALSE(tree.deleteTree(""));
}

TEST(RegistryTree, anyTextRoundTripsAsValueNameAndKeyName)
{
    // These strings collide with the file syntax: separators, line ends, comment signs, brackets,
    // the "@" of the default value and the percent escape. "%41" has to come back as three
    // characters, not as "A". The entry with a NUL byte is given its length, as a plain literal
    // would end at "nul".
    const std::vector<std::string> odd = {
        "", "a=b", "=", "==x", "line\nbreak", "cr\r", "\r\n", "100%", "%41", "%", "\\back\\slash\\", "[bracket]",
        "]", "#hash", ";semicolon", "@", "@home", " lead and trail ", "tab\there", std::string("nul\0byte", 8),
        "\x7f\x01", "\xC3\xBC\xC2\xA9 UTF-8", "C:\\PELTAVOX.OCX, 1"};
    RegistryTree tree;
    for (std::size_t i = 0; i < odd.size(); ++i) {
        tree.setValue("Values", "v" + std::to_string(i), odd[i]);
        // An empty name means the default value, so it is left out of the named ones.
        if (!odd[i].empty())
            tree.setValue("Names", odd[i], std::to_string(i));
        // A key name is anything but a backslash, which separates keys.
        const std::string component = odd[i].find('\\') == std::string::npos ? odd[i] : "x";
        // Both entries that contain a backslash become "kx" here, and the later index, 22,
        // replaces the earlier. That is why the keys are compared below as a list and as whole
        // text, not index by index.
        if (!component.empty())
            tree.setValue("Keys\\k" + component, "", std::to_string(i));
    }
    const std::optional<RegistryTree> back = RegistryTree::parse(tree.serialize());
    ASSERT_TRUE(back) << tree.serialize();
    for (std::size_t i = 0; i < odd.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->value("Values", "v" + std::to_string(i)), odd[i]);
        if (!odd[i].empty()) {
            EXPECT_EQ(back->value("Names", odd[i]), std::to_string(i));
        }
    }
    EXPECT_EQ(back->subkeys("Keys"), tree.subkeys("Keys"));
    // Serializing the parsed tree again must give the same text, so repeated reading and writing
    // does not alter a file.
    EXPECT_EQ(back->serialize(), tree.serialize());
}

TEST(RegistryTree, parseAcceptsCommentsBlankLinesAndCrLf)
{
    // Line ends are mixed on purpose. The key [A\B] appears twice: the second block adds to the
    // first, so the default value survives while name ends up as "z".
    const std::optional<RegistryTree> tree =
        RegistryTree::parse("# a comment\r\n; another\n\n[A\\B]\r\n@=default\r\nname=x=y\n\n[A\\B]\nname=z\n");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->value("A\\B"), "default");
    EXPECT_EQ(tree->value("A\\B", "name"), "z");
    EXPECT_TRUE(tree->keyExists("A"));
    // Empty text is a valid tree without keys, which differs from the nullopt of a refusal.
    EXPECT_TRUE(RegistryTree::parse(""));
}

TEST(RegistryTree, parseRefusesWhatItCannotReadWhole)
{
    // One bad line is enough to refuse the whole text, even below a good key line. A default value
    // must be written with "@", not with an empty name, and a key line must start at its first
    // column, so " [A]" fails.
    for (const char* text : {"name=value\n", "[A]\nno equals sign\n", "[A]\n=x\n", "[]\n", "[\\]\n", "[A\n",
                             "[A]\nn=%4\n", "[A]\nn=%GG\n", "[A]\nn=%\n", "[A]\n%zz=1\n", "[%4]\n", " [A]\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(RegistryTree::parse(text));
    }
}

// A key path of `depth` components "k", as a key line.
std::string nestedKeyLine(std::size_t depth)
{
    // The path starts with one component, so the loop adds depth - 1 more: a depth of 3 gives
    // "[k\k\k]". A depth of 0 also gives one component.
    std::string path = "k";
    for (std::size_t level = 1; level < depth; ++level)
        path += "\\k";
    return "[" + path + "]\n";
}

TEST(RegistryTree, keysNestUpToTheLimitAndADeeperOneIsRefusedWithItsLine)
{
    const std::optional<RegistryTree> deepest =
        RegistryTree::parse(nestedKeyLine(RegistryTree::kMaxDepth) + "name=deepest\n");
    ASSERT_TRUE(deepest);
    EXPECT_EQ(RegistryTree::parse(deepest->serialize())->serialize(), deepest->serialize());

    // The kind of file that once took seconds and gigabytes to read: 32,000 deep.
    for (const std::size_t depth : {RegistryTree::kMaxDepth + 1, std::size_t{32000}}) {
        SCOPED_TRACE(depth);
        std::string why;
        EXPECT_FALSE(RegistryTree::parse("# servers\n" + nestedKeyLine(depth) + "name=x\n", &why));
        EXPECT_EQ(why, "line 2: a key nested deeper than 64 levels");
    }

    // Nor is such a key made, so that a file written always reads back.
    RegistryTree tree;
    const std::string tooDeep = nestedKeyLine(RegistryTree::kMaxDepth + 1);
    // Strips the "[" in front and the "]" and line feed behind, three characters in all, which
    // leaves the bare path.
    tree.setValue(tooDeep.substr(1, tooDeep.size() - 3), "name", "x");
    // Not even the topmost ancestor may exist: the depth has to be checked before parents are
    // created.
    EXPECT_FALSE(tree.keyExists("k"));
}

TEST(RegistryTree, parseTellsWhyAFileIsRefused)
{
    // Exact wording is compared, so rewording a message in the parser breaks this table. Lines
    // count from 1 and include comments.
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"[A]\nno equals sign\n", "line 2: neither a key line nor a NAME=VALUE line"},
        {"# c\nname=value\n", "line 2: a value before the first key"},
        {"[A]\nn=%GG\n", "line 2: a bad %XX escape"},
        {"[\\]\n", "line 1: a key without a name"},
        {"[A\n", "line 1: a key line must end in \"]\""},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(RegistryTree::parse(c.text, &why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(ClassRegistryPath, followsXdgDataHomeAndIgnoresItWhenEmptyOrRelative)
{
    testenv::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    const std::string fallback = home / ".local/share/veldoran/classes.reg";
    const struct {
        const char* dataHome; // null: unset
        std::string expected;
    } cases[] = {
        {"/srv/data", "/srv/data/veldoran/classes.reg"},
        {nullptr, fallback},
        {"", fallback},
        {"relative/data", fallback},
    };
    // The environment changes between rounds while the process stays the same, so the path must be
    // worked out anew on each call and not remembered from the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "(unset)");
        if (c.dataHome)
            ::setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(ClassRegistry::defaultPath(), c.expected);
        EXPECT_EQ(ClassRegistry().path(), c.expected);
    }
}

using ClassRegistryFile = testenv::PrivateHome;

TEST_F(ClassRegistryFile, editCreatesTheFolderAndAnotherReaderSeesTheChange)
{
    ClassRegistry registry;
    ASSERT_EQ(registry.path(), registryPath());
    // No file exists yet, and that reads as an empty tree, not as a failure.
    const std::optional<RegistryTree> empty = registry.read();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->subkeys("").empty());

    ASSERT_TRUE(registry.edit([](RegistryTree& tree) {
        tree.setValue("TOLVENCO.Recorder\\CLSID", "", "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
        tree.setValue("Odd", "text", "a\nb=c%");
    }));
    // A fresh object is used for each lookup, so the value has to come from the file and not from
    // the state of the registry that wrote it.
    EXPECT_EQ(ClassRegistry(registryPath()).value("tolvenco.recorder\\clsid"), "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
    EXPECT_EQ(ClassRegistry(registryPath()).value("Odd", "text"), "a\nb=c%");
    EXPECT_NE(readFile(registryPath()).find("[TOLVENCO.Recorder\\CLSID]\n@={FF7B37E0"), std::string::npos);

    ASSERT_TRUE(registry.edit([](RegistryTree& tree) { tree.deleteTree("TOLVENCO.Recorder"); }));
    EXPECT_FALSE(registry.value("TOLVENCO.Recorder\\CLSID"));
    // The second edit starts from what the file holds, so values it does not touch are carried
    // over.
    EXPECT_EQ(registry.value("Odd", "text"), "a\nb=c%");

    // Only the file and its lock file remain: no temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(registryPath()).parent_path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"classes.reg", "classes.reg.lock"}));
}

TEST_F(ClassRegistryFile, unparseableFileIsNeitherReadNorOverwritten)
{
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    // The first two lines are sound, yet nothing of them may be returned. An edit that went ahead
    // from a partial or empty tree would wipe out whatever it could not parse.
    const std::string damaged = "[CLSID\\{A}]\n@=ok\nthis line was damaged\n";
    writeFile(registryPath(), damaged);
    ClassRegistry registry;
    EXPECT_FALSE(registry.read());
    EXPECT_FALSE(registry.value("CLSID\\{A}"));
    EXPECT_FALSE(registry.edit([](RegistryTree& tree) { tree.setValue("New", "", "x"); }));
    EXPECT_EQ(readFile(registryPath()), damaged);
}

TEST_F(ClassRegistryFile, failedOrThrowingEditChangesNothing)
{
    ClassRegistry registry;
    ASSERT_TRUE(registry.edit([](RegistryTree& tree) { tree.setValue("Kept", "", "1"); }));
    const std::string before = readFile(registryPath());
    // The change is made on the tree before the throw, so nothing may be written until the
    // callback has returned. The exception stays inside edit and shows up as false.
    EXPECT_FALSE(registry.edit([](RegistryTree& tree) {
        tree.setValue("Lost", "", "2");
        throw std::runtime_error("change failed half way");
    }));
    EXPECT_EQ(readFile(registryPath()), before);

    // A file where the registry's folder should be: the folder cannot be made.
    writeFile(home_ / "blocker", "not a folder");
    ClassRegistry blocked(home_ / "blocker/veldoran/classes.reg");
    EXPECT_FALSE(blocked.edit([](RegistryTree& tree) { tree.setValue("A", "", "1"); }));
    // A path that runs through a regular file is an error, unlike a file that is simply absent,
    // which would read as an empty tree.
    EXPECT_FALSE(blocked.read());
    // A folder where the file should be cannot be read.
    std::filesystem::create_directories(home_ / "dir/classes.reg");
    EXPECT_FALSE(ClassRegistry(home_ / "dir/classes.reg").read());
}

constexpr int kWriters = 4;
// With four writers this makes 100 edits, each to a key of its own.
constexpr int kEditsEach = 25;

void registerMany(const std::string& path, int writer)
{
    // Each writer has its own ClassRegistry, so nothing but the file is shared between them.
    // Failure is thrown, not asserted, because this also runs in a forked child, where a test
    // failure would not reach the parent; callers turn the exception into a count or an exit
    // status.
    ClassRegistry registry(path);
    for (int i = 0; i < kEditsEach; ++i) {
        const std::string key = "CLSID\\{W" + std::to_string(writer) + "-" + std::to_string(i) + "}";
        if (!registry.edit([&](RegistryTree& tree) { tree.setValue(key, "", std::to_string(writer)); }))
            throw std::runtime_error("edit failed");
    }
}

void expectEveryEditKept(const std::string& path)
{
    const std::optional<RegistryTree> tree = ClassRegistry(path).read();
    ASSERT_TRUE(tree);
    // A lost update, where two writers read the same tree and the later write drops the other's
    // key, would leave fewer than 100 subkeys. The loop below then names the missing ones.
    EXPECT_EQ(tree->subkeys("CLSID").size(), static_cast<std::size_t>(kWriters * kEditsEach));
    for (int writer = 0; writer < kWriters; ++writer)
        for (int i = 0; i < kEditsEach; ++i)
            EXPECT_EQ(tree->value("CLSID\\{W" + std::to_string(writer) + "-" + std::to_string(i) + "}"),
                      std::to_string(writer));
}

TEST_F(ClassRegistryFile, concurrentThreadsLoseNoEdit)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            // An exception that left the thread function would end the whole process through
            // std::terminate.
            try {
                registerMany(registryPath(), w);
            } catch (...) {
                ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    expectEveryEditKept(registryPath());
}

// Same load as with threads, but a lock held only in memory would not be seen by the other
// processes, so this one needs exclusion that works through the file system.
TEST_F(ClassRegistryFile, concurrentProcessesLoseNoEdit)
{
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must never return from this block: it would go on to run the rest of the test
        // as a second copy. Exceptions are therefore caught, and _exit leaves without the exit
        // handlers inherited from the parent.
        if (pid == 0) {
            int status = 0;
            try {
                registerMany(registryPath(), w);
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit status, so a normal exit is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectEveryEditKept(registryPath());
}

} // namespace

TEST_F(ClassRegistryFile, aFifoAtTheRegistryOrItsLockIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    for (const std::string& planted : {registryPath(), registryPath() + ".lock"}) {
        SCOPED_TRACE(planted);
        // mkfifo fails on an existing name, so the path has to be free.
        std::filesystem::remove(planted); // the lock file the first round made
        ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
        // Made anew in each round, so the last line examined below belongs to this round's
        // refusal.
        debug::ScopedCapture debug;
        ClassRegistry registry;
        // A blocking open of a FIFO without a writer would never return.
        EXPECT_FALSE(registry.edit([](RegistryTree& tree) { tree.setValue("New", "", "x"); }));
        if (planted == registryPath()) {
            EXPECT_FALSE(registry.read());
        }
        // back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(debug.lines().empty());
        EXPECT_NE(debug.lines().back().find("not a regular file"), std::string::npos) << debug.lines().back();
        // Takes the FIFO off the registry path, so that in the second round only the lock file can
        // cause the refusal.
        std::filesystem::remove(planted);
    }
}
