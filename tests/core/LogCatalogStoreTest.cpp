// The compact catalogue array: entries read back as they were put in, through
// the sort into the order of recording, insertions and the deletions of the
// oldest log at every rollover (which rewrite its name buffer from time to
// time), and its look-ups by name whatever runs of names the order makes.

#include "core/LogCatalogStore.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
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
    EXPECT_EQ(store.find("b", 1), 3u);
    EXPECT_EQ(store.find("b", 0), 2u);
    EXPECT_EQ(store.find("z", 0), store.size());
}

TEST(LogCatalogStoreTest, theEndOfAPrefixIsTheFirstNameFromTheStartThatDoesNotBeginWithIt)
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
                 {"260103", 6, 7}, {"26", 0, 7},     {"260104", 0, 0}, {"260100", 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(store.endOfPrefix(c.prefix, c.from), c.end) << c.prefix << " from " << c.from;
}

// Times in the tests below: whole minutes.
constexpr std::int64_t kMinute = 60'000'000'000;

std::vector<std::string> namesWithTimes(const LogCatalogStore& store)
{
    std::vector<std::string> out;
    for (std::size_t k = 0; k < store.size(); ++k)
        out.push_back(std::string(store.drive(k)) + " " + std::string(store.name(k)) + " @" +
                      std::to_string(store.modified(k) / kMinute));
    return out;
}

TEST(LogCatalogStoreTest, sortsByModificationTimeThenNameThenDrive)
{
    LogCatalogStore store;
    store.setDrives({"C:", "D:"});
    // The clock went back an hour after "1200": "1100" was recorded after it.
    for (const auto& [drive, name, minute] : std::vector<std::tuple<int, std::string, int>>{
             {0, "1100", 61}, {1, "1000", 60}, {0, "1200", 60}, {0, "1000", 60}, {0, "0900", 0}})
        store.push_back(static_cast<std::size_t>(drive), name, minute * kMinute);
    store.sort();
    EXPECT_EQ(namesWithTimes(store), (std::vector<std::string>{"C: 0900 @0", "C: 1000 @60", "D: 1000 @60",
                                                               "C: 1200 @60", "C: 1100 @61"}));
}

// Entries put in at their place one by one, some going again, read back as a
// sort of the same entries gives them; and every look-up by name finds what a
// scan of the whole array finds, across the runs a clock set back makes.
TEST(LogCatalogStoreTest, lookUpsByNameFindEveryEntryWhateverTheClockDid)
{
    struct Log {
        std::size_t drive;
        std::string name;
        std::int64_t minute;
    };
    const struct {
        const char* what;
        std::vector<Log> logs;
    } cases[] = {
        {"a steady clock", {{0, "271030235900", 0}, {0, "271031000000", 1}, {1, "271031000100", 2},
                            {0, "271031000200", 3}}},
        {"set back an hour across midnight", {{0, "271030233000", 0}, {0, "271031000000", 30}, {0, "271031001500", 45},
                                              {1, "271030233100", 61}, {0, "271030234500", 75}, {0, "271031000001", 90}}},
        {"summer time ends, an hour named twice", {{0, "271031005900", 0}, {0, "271031010000", 1}, {0, "271031015900", 60},
                                                   {1, "271031010000", 61}, {0, "271031010001", 62}, {0, "271031015900 ", 121}}},
        {"set back twice", {{0, "2603", 0}, {0, "2604", 1}, {0, "2601", 2}, {1, "2602", 3}, {0, "2601 ", 4}, {0, "2600", 5}}},
        {"equal times", {{1, "b", 7}, {0, "b", 7}, {0, "a", 7}, {1, "c", 7}}},
    };
    for (const auto& c : cases) {
        LogCatalogStore inserted;
        LogCatalogStore sorted;
        inserted.setDrives({"C:", " D: "});
        sorted.setDrives({"C:", " D: "});
        for (const Log& log : c.logs) {
            inserted.insert(log.drive, log.name, log.minute * kMinute);
            sorted.push_back(log.drive, log.name, log.minute * kMinute);
        }
        sorted.sort();
        EXPECT_EQ(namesWithTimes(inserted), namesWithTimes(sorted)) << c.what;
        // The oldest goes, as at a rollover, and one in the middle, as the
        // operator's Delete takes it.
        for (LogCatalogStore* store : {&inserted, &sorted}) {
            store->erase(0);
            store->erase(store->size() / 2);
        }
        EXPECT_EQ(namesWithTimes(inserted), namesWithTimes(sorted)) << c.what;
        for (const Log& log : c.logs)
            for (std::size_t drive : {0, 1}) {
                std::size_t scanned = inserted.size();
                bool stamped = false;
                for (std::size_t k = 0; k < inserted.size(); ++k) {
                    if (inserted.name(k) == log.name && inserted.driveNumber(k) == drive)
                        scanned = k;
                    stamped = stamped || (inserted.name(k).starts_with(log.name.substr(0, 4)) &&
                                          inserted.driveNumber(k) == drive);
                }
                EXPECT_EQ(inserted.find(log.name, drive), scanned) << c.what << ": " << log.name << " on " << drive;
                EXPECT_EQ(inserted.hasStamp(log.name.substr(0, 4), drive == 0 ? "C:" : "D:"), stamped)
                    << c.what << ": " << log.name.substr(0, 4) << " on " << drive;
            }
        for (std::size_t from = 0; from < inserted.size(); ++from)
            for (const std::size_t length : {4, 6}) {
                const std::string prefix(inserted.name(from).substr(0, length));
                std::size_t end = from;
                while (end < inserted.size() && inserted.name(end).starts_with(prefix))
                    ++end;
                EXPECT_EQ(inserted.endOfPrefix(prefix, from), end) << c.what << ": " << prefix << " from " << from;
            }
    }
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
