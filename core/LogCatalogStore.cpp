// The compact array of the catalogue.

#include "core/LogCatalogStore.h"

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
    const Entry& entry = entries_[k];
    return std::string_view(names_).substr(entry.offset, entry.length);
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

void LogCatalogStore::insert(std::size_t at, std::size_t drive, std::string_view name)
{
    if (drive >= drives_.size())
        return;
    if (name.size() >= (1u << 24) || names_.size() + name.size() > UINT32_MAX)
        throw std::length_error("a log name that the catalogue cannot hold");
    const Entry entry{static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()),
                      static_cast<std::uint32_t>(drive)};
    names_.append(name);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

void LogCatalogStore::erase(std::size_t at)
{
    unused_ += entries_[at].length;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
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

bool LogCatalogStore::before(const Entry& a, const Entry& b) const
{
    const std::string_view all(names_);
    if (const int order = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length)); order != 0)
        return order < 0;
    return a.drive < b.drive;
}

void LogCatalogStore::sort()
{
    // Sorted with each name's first eight bytes beside its entry: most
    // comparisons end there, without reaching into the names, which a folder
    // listing gives in no order and a million of which do not fit a cache.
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
        return a.key != b.key ? a.key < b.key : before(a.entry, b.entry);
    });
    for (std::size_t k = 0; k < entries_.size(); ++k)
        entries_[k] = keyed[k].entry;
}

std::size_t LogCatalogStore::lowerBound(std::string_view name, std::size_t drive) const
{
    const std::string_view all(names_);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), 0, [&](const Entry& entry, int) {
        if (const int order = all.substr(entry.offset, entry.length).compare(name); order != 0)
            return order < 0;
        return entry.drive < drive;
    });
    return static_cast<std::size_t>(at - entries_.begin());
}

std::size_t LogCatalogStore::endOfPrefix(std::string_view prefix, std::size_t from) const
{
    const std::string_view all(names_);
    const auto within = [&](std::size_t k) {
        const Entry& entry = entries_[k];
        return all.substr(entry.offset, std::min<std::size_t>(entry.length, prefix.size())) <= prefix;
    };
    // Galloping from `from`: a day's logs are a short run, and the steps stay
    // near it in memory where a search of the whole array would not. Entries
    // before `low` are within; the entry at `probe`, when there, is not.
    std::size_t low = from;
    std::size_t probe = from;
    for (std::size_t step = 1; probe < entries_.size() && within(probe); step *= 2) {
        low = probe + 1;
        probe = from + step;
    }
    std::size_t high = std::min(probe, entries_.size());
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (within(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void LogCatalogStore::swap(LogCatalogStore& other) noexcept
{
    drives_.swap(other.drives_);
    names_.swap(other.names_);
    entries_.swap(other.entries_);
    std::swap(unused_, other.unused_);
}

} // namespace core
