// The catalogue sort: byte order of the names, whole entries moving together,
// only the given range touched, and inputs that trouble a quicksort.

#include "library/catalog/LogCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using library::SortLogCatalog;

namespace {

// An entry whose path and drive are derived from its name, so a test can see
// that the three fields moved together.
core::LogEntry entryNamed(const std::string& name) { return {name, "path of " + name, "drive of " + name}; }

std::vector<core::LogEntry> entriesNamed(const std::vector<std::string>& names)
{
    std::vector<core::LogEntry> entries;
    entries.reserve(names.size());
    for (const auto& name : names)
        entries.push_back(entryNamed(name));
    return entries;
}

// Zero padding to twelve digits makes the byte order of the names the numeric order of n, as long
// as n is not negative. The text is 26 characters plus the terminator, so it fits the buffer.
std::string logName(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%012d  - 000000.wav", n);
    return text;
}

// std::sort on the bare names serves as the reference. Equal names get equal paths and drives, so
// the order in which the sort leaves duplicates cannot fail the check.
void expectSortedLikeStdSort(const std::vector<std::string>& names, const std::string& what)
{
    auto entries = entriesNamed(names);
    // The upper bound is the index of the last entry, not one past it.
    SortLogCatalog(entries, 0, static_cast<int>(entries.size()) - 1);
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(entries.size(), expected.size()) << what;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // A fatal assertion leaves this helper at the first mismatch, so a badly sorted large case
        // prints one failure rather than thousands; the caller still goes on to its next case.
        ASSERT_EQ(entries[k].name, expected[k]) << what << " at " << k;
        ASSERT_EQ(entries[k].path, "path of " + expected[k]) << what << " at " << k;
        ASSERT_EQ(entries[k].drive, "drive of " + expected[k]) << what << " at " << k;
    }
}

TEST(SortLogCatalogTest, sortsByNameWhateverTheInputOrder)
{
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(1996);
    struct Case {
        const char* what;
        int size;
        std::function<int(int k, int size)> value;
    };
    // The large ordered, equal and patterned inputs are those where a poor pivot splits off one
    // entry at a time, making a quicksort quadratic and its recursion deep. The rotation starts at
    // 33333, climbs to 99999 and goes on from 0 to 33332.
    const std::vector<Case> cases = {
        {"one", 1, [](int, int) { return 7; }},
        {"two in order", 2, [](int k, int) { return k; }},
        {"two reversed", 2, [](int k, int) { return -k; }},
        {"three reversed", 3, [](int k, int) { return -k; }},
        {"random", 1000, [&](int, int) { return static_cast<int>(random() % 100000); }},
        {"random with many equal", 1000, [&](int, int) { return static_cast<int>(random() % 5); }},
        {"sorted", 100000, [](int k, int) { return k; }},
        {"reversed", 100000, [](int k, int size) { return size - k; }},
        {"all equal", 100000, [](int, int) { return 42; }},
        {"organ pipe", 100000, [](int k, int size) { return std::min(k, size - k); }},
        {"sorted then a rotation", 100000, [](int k, int size) { return (k + size / 3) % size; }},
        {"sawtooth", 100000, [](int k, int) { return k % 1000; }},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // Adding 100000 keeps each number positive: the reversed cases go down to -2, which
        // becomes 99998. With a minus sign, -1 would sort before -2 and the input would no longer
        // be reversed.
        for (int k = 0; k < c.size; ++k)
            names.push_back(logName(c.value(k, c.size) + 100000));
        expectSortedLikeStdSort(names, c.what);
    }
}

TEST(SortLogCatalogTest, namesCompareByteByByteWithoutLocaleRules)
{
    // Bytes count as unsigned, so C3 and E9 come after z; as signed chars they would come before
    // A. The space (20 hex) puts "a " ahead of "aa".
    auto entries = entriesNamed({"\xE9t\xE9", "b", "", "B", "a", "z", "\xC3\xA9", "A", "aa", "a "});
    SortLogCatalog(entries, 0, static_cast<int>(entries.size()) - 1);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "A", "B", "a", "a ", "aa", "b", "z", "\xC3\xA9", "\xE9t\xE9"}));
}

TEST(SortLogCatalogTest, onlyTheGivenRangeIsSorted)
{
    auto entries = entriesNamed({"9", "8", "7", "6", "5", "4", "3", "2", "1"});
    // Both bounds are inclusive: indices 2 to 6 hold 7 down to 3 and are turned round, while 9, 8,
    // 2 and 1 would move if the sort strayed outside.
    SortLogCatalog(entries, 2, 6);
    std::vector<std::string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"9", "8", "3", "4", "5", "6", "7", "2", "1"}));
}

TEST(SortLogCatalogTest, boundsOutsideTheArrayAreKeptInside)
{
    struct Case {
        int low;
        int high;
        std::vector<std::string> expected;
    };
    // Bounds are cut to 0..3, so -5..1 sorts just c and b. The extreme int values would overflow
    // in arithmetic such as high + 1 or high - low made before the cut.
    const std::vector<Case> cases = {
        {3, 1, {"c", "b", "a", "d"}},           // nothing to sort
        {-5, 1, {"b", "c", "a", "d"}},          // from the first entry
        {1, 99, {"c", "a", "b", "d"}},          // to the last entry
        {-1, 2147483647, {"a", "b", "c", "d"}}, // the whole array
        {-2147483647 - 1, -1, {"c", "b", "a", "d"}},
    };
    for (const Case& c : cases) {
        auto entries = entriesNamed({"c", "b", "a", "d"});
        SortLogCatalog(entries, c.low, c.high);
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.name);
        EXPECT_EQ(names, c.expected) << c.low << ".." << c.high;
    }
    // An empty array has no valid index, so even 0..5 must touch nothing.
    std::vector<core::LogEntry> none;
    SortLogCatalog(none, 0, -1);
    SortLogCatalog(none, 0, 5);
    EXPECT_TRUE(none.empty());
}

} // namespace
