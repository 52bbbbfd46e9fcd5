// Building the catalogue from the log folders, and the sort of a list by name.

#include "library/catalog/LogCatalog.h"

#include "platform/ascii/AsciiText.h"
#include "platform/ascii/Utf8Sequence.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

namespace library {
namespace {

// A log being recorded has 17 characters, a finished one 26: only names longer
// than this are finished logs.
constexpr std::size_t kLongestUnfinishedName = 24;

std::string_view trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Characters of a file name read as UTF-8: each valid, shortest-form sequence
// is one character, and each byte that is not part of one is a character of
// its own, so a name in another encoding still counts every byte.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        at += std::max<std::size_t>(ascii::utf8SequenceLength(text, at), 1);
    return count;
}

// The middle of low..high (both non-negative), a half going to the even neighbour.
int middleIndex(int low, int high)
{
    const std::int64_t sum = std::int64_t{low} + high;
    std::int64_t middle = sum / 2;
    if (sum % 2 != 0 && middle % 2 != 0)
        ++middle;
    return static_cast<int>(middle);
}

// Sorts low..high (inside the array, low < high). Each pass partitions the
// range around its middle entry's name. Of the two parts, the smaller is sorted
// by a recursive call and the larger by the next pass: the parts are disjoint,
// so the result is that of sorting both in turn, while the stack never holds
// more than log2(n) calls. The middle entry is a good pivot for the orders a
// listing gives (sorted, reversed, shuffled, runs of equal names), but a few
// orders defeat it (ascending then descending takes n passes); a chain that has
// used `passes` without getting small is finished by heap sort, which gives the
// same order of names.
// `pivot` holds a copy of the pivot's name while a pass partitions (the entry
// itself may move); one string serves every pass, as none needs it after.
void sortRange(std::vector<core::LogEntry>& entries, int low, int high, int passes, std::string& pivot)
{
    while (low < high) {
        if (passes-- == 0) {
            const auto first = entries.begin() + low;
            const auto last = entries.begin() + high + 1;
            const auto byName = [](const core::LogEntry& a, const core::LogEntry& b) { return a.name < b.name; };
            std::make_heap(first, last, byName);
            std::sort_heap(first, last, byName);
            return;
        }
        pivot.assign(entries[static_cast<std::size_t>(middleIndex(low, high))].name);
        int i = low;
        int j = high;
        while (i <= j) {
            while (entries[static_cast<std::size_t>(i)].name < pivot && i < high)
                ++i;
            while (pivot < entries[static_cast<std::size_t>(j)].name && j > low)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(entries[static_cast<std::size_t>(i)], entries[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j - low < high - i) {
            if (low < j)
                sortRange(entries, low, j, passes, pivot);
            low = i;
        } else {
            if (i < high)
                sortRange(entries, i, high, passes, pivot);
            high = j;
        }
    }
}

} // namespace

bool IsCataloguedName(std::string_view name)
{
    // A name that the drive path would not carry as it is (a backslash read as
    // a separator) would have the log played and deleted as another file: the
    // logger never writes one, and it is left out.
    return name.size() >= 4 && ascii::equalNoCase(name.substr(name.size() - 4), ".wav") &&
           characterCount(trimBlanks(name)) > kLongestUnfinishedName && drives::carriesFileName(name);
}

bool BuildLogCatalog(core::ProgramState& state, drives::DriveService& drives)
{
    // Every drive is listed before the catalogue is touched: a build that finds
    // nothing leaves it as it was.
    core::LogCatalogStore built;
    built.setDrives(state.goodDrives);
    built.reserveLike(state.logCatalog);
    for (std::size_t d = 0; d < state.goodDrives.size(); ++d)
        drives.visitFileTimes(state.goodDrives[d] + core::kLogFolder, ".wav",
                              [&](std::string_view name, std::int64_t modified) {
                                  if (IsCataloguedName(name))
                                      built.push_back(d, name, modified);
                                  return true;
                              });
    if (built.empty())
        return false;
    built.sort();
    state.logCatalog.swap(built);
    return true;
}

void SortLogCatalog(std::vector<core::LogEntry>& entries, int low, int high)
{
    if (entries.empty())
        return;
    low = std::max(low, 0);
    high = static_cast<int>(std::min<std::int64_t>(high, static_cast<std::int64_t>(entries.size()) - 1));
    std::string pivot;
    if (low < high)
        sortRange(entries, low, high, 2 * std::bit_width(static_cast<unsigned>(high - low)) + 4, pivot);
}

} // namespace library
