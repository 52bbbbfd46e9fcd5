// The compact array of the catalogue, in the order of recording.

#include "core/LogCatalogStore.h"

#include "platform/ascii/AsciiText.h"

#include <algorithm>
#include <stdexcept>

namespace core {

LogCatalogStore::LogCatalogStore(std::initializer_list<LogEntry> entries)
{
    for (const LogEntry& entry : entries) {
        auto drive = std::find(drives_.begin(), drives_.end(), entry.drive);
        if (drive == drives_.end())
            drive = drives_.insert(drives_.end(), entry.drive);
        push_back(static_cast<std::size_t>(drive - drives_.begin()), entry.name);
    }
}

std::string_view LogCatalogStore::name(std::size_t k) const
{
    return nameOf(entries_[k]);
}

std::string LogCatalogStore::path(std::size_t k) const
{
    const std::string_view log = name(k);
    std::string text = drive(k);
    text.reserve(text.size() + 20 + log.size());
    return text.append(kLogFolder).append(1, '\\').append(log);
}

void LogCatalogStore::clear()
{
    names_.clear();
    entries_.clear();
    runs_.clear();
    unused_ = 0;
}

void LogCatalogStore::setDrives(std::vector<std::string> drives)
{
    clear();
    // A selection is at most 26 letters; a hand-edited one may repeat them.
    if (drives.size() > kMaxDrives)
        drives.resize(kMaxDrives);
    drives_ = std::move(drives);
}

void LogCatalogStore::reserveLike(const LogCatalogStore& other)
{
    entries_.reserve(other.entries_.size());
    names_.reserve(other.names_.size() - other.unused_);
}

namespace {

// Room for a name in the shared buffer, or the reason there is none.
void checkRoom(std::size_t used, std::string_view name)
{
    if (name.size() >= (1u << 24) || used + name.size() > UINT32_MAX)
        throw std::length_error("a log name that the catalogue cannot hold");
}

} // namespace

void LogCatalogStore::push_back(std::size_t drive, std::string_view name, std::int64_t modified)
{
    if (drive >= drives_.size())
        return;
    checkRoom(names_.size(), name);
    entries_.push_back({modified, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()),
                        static_cast<std::uint32_t>(drive)});
    names_.append(name);
    if (startsRun(entries_.size() - 1))
        runs_.push_back(entries_.size() - 1);
}

std::size_t LogCatalogStore::insert(std::size_t drive, std::string_view name, std::int64_t modified)
{
    if (drive >= drives_.size())
        return size();
    checkRoom(names_.size(), name);
    const Entry entry{modified, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()),
                      static_cast<std::uint32_t>(drive)};
    names_.append(name);
    // The newest log goes at the end: found there without a search.
    const auto place = !entries_.empty() && before(entries_.back(), entry)
                           ? entries_.end()
                           : std::lower_bound(entries_.begin(), entries_.end(), entry,
                                              [this](const Entry& a, const Entry& b) { return before(a, b); });
    const auto at = static_cast<std::size_t>(place - entries_.begin());
    entries_.insert(place, entry);
    // The entries at and after `at` moved on by one; the neighbours of the new
    // one decide whether a run starts at it or after it.
    auto run = std::lower_bound(runs_.begin(), runs_.end(), at);
    if (run != runs_.end() && *run == at)
        run = runs_.erase(run);
    for (auto later = run; later != runs_.end(); ++later)
        ++*later;
    if (startsRun(at + 1))
        run = runs_.insert(run, at + 1);
    if (startsRun(at))
        runs_.insert(run, at);
    return at;
}

void LogCatalogStore::erase(std::size_t at)
{
    unused_ += entries_[at].length;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Runs starting at the entry or after it lose it; its neighbours meet.
    auto run = std::lower_bound(runs_.begin(), runs_.end(), at);
    while (run != runs_.end() && *run <= at + 1)
        run = runs_.erase(run);
    for (auto later = run; later != runs_.end(); ++later)
        --*later;
    if (startsRun(at))
        runs_.insert(run, at);
    // The oldest log goes at every rollover: its name stays in the buffer
    // until half of it is unused, then the buffer is written again.
    if (unused_ > 4096 && unused_ * 2 > names_.size())
        compact();
}

void LogCatalogStore::compact()
{
    std::string kept;
    kept.reserve(names_.size() - unused_);
    for (Entry& entry : entries_) {
        const auto offset = static_cast<std::uint32_t>(kept.size());
        kept.append(names_, entry.offset, entry.length);
        entry.offset = offset;
    }
    names_.swap(kept);
    unused_ = 0;
}

bool LogCatalogStore::byName(const Entry& a, const Entry& b) const
{
    if (const int order = nameOf(a).compare(nameOf(b)); order != 0)
        return order < 0;
    return a.drive < b.drive;
}

bool LogCatalogStore::before(const Entry& a, const Entry& b) const
{
    return a.modified != b.modified ? a.modified < b.modified : byName(a, b);
}

void LogCatalogStore::findRuns()
{
    runs_.clear();
    for (std::size_t k = 1; k < entries_.size(); ++k)
        if (startsRun(k))
            runs_.push_back(k);
}

void LogCatalogStore::sort()
{
    // Sorted with each name's first eight bytes beside its entry: among equal
    // times most comparisons end there, without reaching into the names, which
    // a folder listing gives in no order and a million of which do not fit a
    // cache.
    struct Keyed {
        std::uint64_t key; // the first eight bytes, big-endian, zeros after a short name
        Entry entry;
    };
    std::vector<Keyed> keyed(entries_.size());
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        std::uint64_t key = 0;
        const std::string_view text = name(k);
        for (std::size_t i = 0; i < 8; ++i)
            key = key << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        keyed[k] = {key, entries_[k]};
    }
    std::sort(keyed.begin(), keyed.end(), [this](const Keyed& a, const Keyed& b) {
        if (a.entry.modified != b.entry.modified)
            return a.entry.modified < b.entry.modified;
        return a.key != b.key ? a.key < b.key : byName(a.entry, b.entry);
    });
    for (std::size_t k = 0; k < entries_.size(); ++k)
        entries_[k] = keyed[k].entry;
    findRuns();
}

std::size_t LogCatalogStore::runEnd(std::size_t k) const
{
    const auto next = std::upper_bound(runs_.begin(), runs_.end(), k);
    return next == runs_.end() ? entries_.size() : *next;
}

std::size_t LogCatalogStore::lowerBoundIn(std::size_t first, std::size_t last, std::string_view name,
                                          std::size_t drive) const
{
    const auto at = std::lower_bound(entries_.begin() + static_cast<std::ptrdiff_t>(first),
                                     entries_.begin() + static_cast<std::ptrdiff_t>(last), 0,
                                     [&](const Entry& entry, int) {
                                         if (const int order = nameOf(entry).compare(name); order != 0)
                                             return order < 0;
                                         return entry.drive < drive;
                                     });
    return static_cast<std::size_t>(at - entries_.begin());
}

std::size_t LogCatalogStore::find(std::string_view name, std::size_t drive) const
{
    for (std::size_t first = 0; first < entries_.size();) {
        const std::size_t last = runEnd(first);
        const std::size_t at = lowerBoundIn(first, last, name, drive);
        if (at < last && nameOf(entries_[at]) == name && entries_[at].drive == drive)
            return at;
        first = last;
    }
    return entries_.size();
}

bool LogCatalogStore::hasStamp(std::string_view stamp, std::string_view drive) const
{
    const std::string_view wanted = ascii::trim(drive, " ");
    for (std::size_t first = 0; first < entries_.size();) {
        const std::size_t last = runEnd(first);
        // Within a run the names that begin with the stamp stand together,
        // one for each drive and end time that has it: a few.
        for (std::size_t k = lowerBoundIn(first, last, stamp, 0); k < last && name(k).starts_with(stamp); ++k)
            if (ascii::trim(this->drive(k), " ") == wanted)
                return true;
        first = last;
    }
    return false;
}

std::size_t LogCatalogStore::endOfPrefix(std::string_view prefix, std::size_t from) const
{
    const auto within = [&](std::size_t k) { return name(k).starts_with(prefix); };
    std::size_t low = from;
    while (low < entries_.size() && within(low)) {
        // Within a run, the names from `low` on that begin with the prefix
        // stand together, first. Galloping from `low`: a day's logs are a
        // short run, and the steps stay near it in memory where a search of
        // the whole array would not. Entries before `low` are within; the
        // entry at `probe`, when inside the run, is not.
        const std::size_t start = low;
        const std::size_t last = runEnd(start);
        std::size_t probe = start;
        for (std::size_t step = 1; probe < last && within(probe); step *= 2) {
            low = probe + 1;
            probe = start + step;
        }
        std::size_t high = std::min(probe, last);
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (within(middle))
                low = middle + 1;
            else
                high = middle;
        }
        if (low < last)
            return low;
        // The run ended within the prefix: the next run may go on with it.
    }
    return low;
}

void LogCatalogStore::swap(LogCatalogStore& other) noexcept
{
    drives_.swap(other.drives_);
    names_.swap(other.names_);
    entries_.swap(other.entries_);
    runs_.swap(other.runs_);
    std::swap(unused_, other.unused_);
}

} // namespace core
