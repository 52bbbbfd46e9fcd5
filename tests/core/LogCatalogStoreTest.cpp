// The compact catalogue array: entries read back as they were put in, through
// the sort, insertions and the deletions of the oldest log at every rollover
// (which rewrite its name buffer from time to time).

#include "core/LogCatalogStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using core::LogCatalogStore;

namespace {

std::string logName(int k)
{
    char text[32];
    std::snprintf(text, sizeof text, "26%04d120000  - 120100.wav", k);
    return text;
}

std::vector<std::string> names(const LogCatalogStore& store)
{
    std::vector<std::string> out;
    for (const core::LogEntry& entry : store)
        out.push_back(entry.drive + " " + entry.name);
    return out;
}

TEST(LogCatalogStoreTest, entriesReadAsLogEntriesWithTheirPath)
{
    LogCatalogStore store;
    store.setDrives({"C:", "d:"});
    store.push_back(1, "b.wav");
    store.push_back(0, "a.wav");
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0].name, "b.wav");
    EXPECT_EQ(store[0].drive, "d:");
    EXPECT_EQ(store[0].path, "d:\\Veldoran Log Data\\b.wav");
    EXPECT_EQ(store.back().path, "C:\\Veldoran Log Data\\a.wav");
}

TEST(LogCatalogStoreTest, aSelectionPastTheDriveNumbersKeepsTheFirstDrives)
{
    // A hand-edited selection may name one letter hundreds of times.
    LogCatalogStore store;
    store.setDrives(std::vector<std::string>(300, "C:"));
    EXPECT_EQ(store.drives().size(), LogCatalogStore::kMaxDrives);
    store.push_back(255, "kept.wav");
    store.push_back(299, "past the numbers.wav");
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.name(0), "kept.wav");
}

TEST(LogCatalogStoreTest, sortsByNameBytesThenByDrive)
{
    LogCatalogStore store;
    store.setDrives({"C:", "D:"});
    for (const auto& [drive, name] : std::vector<std::pair<int, std::string>>{
             {1, "b"}, {0, "\xE9"}, {1, "a"}, {0, "b"}, {0, "B"}, {1, "\xE9"}})
        store.push_back(static_cast<std::size_t>(drive), name);
    store.sort();
    EXPECT_EQ(names(store),
              (std::vector<std::string>{"C: B", "D: a", "C: b", "D: b", "C: \xE9", "D: \xE9"}));
    EXPECT_EQ(store.lowerBound("b", 1), 3u);
    EXPECT_EQ(store.lowerBound("b", 0), 2u);
    EXPECT_EQ(store.lowerBound("z", 0), 4u);
}

TEST(LogCatalogStoreTest, theEndOfAPrefixIsTheFirstNameAfterEveryNameThatBeginsWithIt)
{
    LogCatalogStore store;
    store.setDrives({"C:"});
    for (const char* name : {"260101a", "260101b", "260101c", "260102a", "260102b", "2601020", "260103"})
        store.push_back(0, name);
    store.sort(); // 260101a b c, 2601020, 260102a b, 260103
    const struct {
        const char* prefix;
        std::size_t from;
        std::size_t end;
    } cases[] = {{"260101", 0, 3}, {"260101", 2, 3}, {"260102", 3, 6}, {"260102", 5, 6},
                 {"260103", 6, 7}, {"26", 0, 7},     {"260104", 0, 7}, {"260100", 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(store.endOfPrefix(c.prefix, c.from), c.end) << c.prefix << " from " << c.from;
}

TEST(LogCatalogStoreTest, aYearOfRolloversKeepsEveryOtherEntryIntact)
{
    // Each rollover adds the newest log and deletes the oldest; now and then
    // a log in the middle goes (the operator's deletion).
    LogCatalogStore store;
    store.setDrives({"C:"});
    std::vector<std::string> expected;
    for (int k = 0; k < 2000; ++k) {
        store.push_back(0, logName(k));
        expected.push_back("C: " + logName(k));
    }
    for (int k = 2000; k < 12000; ++k) {
        store.push_back(0, logName(k));
        expected.push_back("C: " + logName(k));
        store.erase(0);
        expected.erase(expected.begin());
        if (k % 97 == 0) {
            store.erase(store.size() / 2);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
        }
    }
    EXPECT_EQ(names(store), expected);
}

} // namespace
