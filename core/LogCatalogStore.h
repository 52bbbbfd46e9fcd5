#pragma once
// The catalogue's array of logs, kept compact: a year of one-minute logs is
// half a million entries, so an entry is its name's bytes in one shared buffer
// and sixteen bytes besides. Each entry reads as a LogEntry, made when asked
// for: the path is always the drive, the log folder and the name.
//
// The catalogue's order is the order of recording: by the files' modification
// times (nanoseconds since 1970 UTC, see drives::DriveService), equal times by
// name (bytes compared as unsigned char), equal names by drive number. Names
// follow that order while the wall clock that names the logs runs steadily; a
// clock set back (by hand, by NTP, at the end of summer time) starts a run of
// names that sort before the last ones. Look-ups by name (find, hasStamp,
// endOfPrefix) search each such run of ascending names, so they cost a binary
// search per time the clock went back, whatever the array holds.
//
// push_back keeps entries in the order they are put in (the builders sort
// after); insert puts an entry at its place. Drives are numbered by setDrives
// (their order is the builder's), at most kMaxDrives of them: an entry of a
// drive past those is not kept. A name holds at most 16 MB, a store at most
// 4 GB of names.

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The folder of the logs on every selected drive.
inline constexpr const char* kLogFolder = "\\Veldoran Log Data";

struct LogEntry {
    std::string name;  // the file name as listed, without folder
    std::string path;  // drive + "\Veldoran Log Data\" + name
    std::string drive; // the GoodDrives entry it was found under, unchanged
};

class LogCatalogStore {
public:
    static constexpr std::size_t kMaxDrives = 256;

    LogCatalogStore() = default;
    // Entries as given, each under its own drive (the path is not kept: it
    // follows from the drive and the name).
    LogCatalogStore(std::initializer_list<LogEntry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    std::string_view name(std::size_t k) const;
    const std::string& drive(std::size_t k) const { return drives_[entries_[k].drive]; }
    std::size_t driveNumber(std::size_t k) const { return entries_[k].drive; }
    std::string path(std::size_t k) const;
    LogEntry operator[](std::size_t k) const { return {std::string(name(k)), path(k), drive(k)}; }
    LogEntry front() const { return (*this)[0]; }
    LogEntry back() const { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LogEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = LogEntry;
        const_iterator(const LogCatalogStore* store, std::size_t at) : store_(store), at_(at) {}
        LogEntry operator*() const { return (*store_)[at_]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        const LogCatalogStore* store_;
        std::size_t at_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The entry's modification time, nanoseconds since 1970 UTC.
    std::int64_t modified(std::size_t k) const { return entries_[k].modified; }

    // Writing, for the catalogue's builders.
    void clear();
    // The drives that entries are numbered by (the first kMaxDrives); clears
    // the entries.
    void setDrives(std::vector<std::string> drives);
    const std::vector<std::string>& drives() const { return drives_; }
    // Appends, in no order: a builder sorts when it has put every entry in.
    void push_back(std::size_t drive, std::string_view name, std::int64_t modified = 0);
    // Room for as many entries and names as `other` holds, so that a store
    // built again at the same size grows without copies of itself.
    void reserveLike(const LogCatalogStore& other);
    // In a sorted store: puts the entry at its place in the order; its index,
    // or size() when its drive is past the numbered ones (not kept).
    std::size_t insert(std::size_t drive, std::string_view name, std::int64_t modified);
    void erase(std::size_t at);
    // Reorders the entries into the catalogue's order.
    void sort();

    // Look-ups by name, in any order of the entries.
    // The index of the entry of that name on that drive; size() when none is.
    std::size_t find(std::string_view name, std::size_t drive) const;
    // True when an entry whose name begins with `stamp` is on `drive`: a
    // drive whose entry in drives() is `drive`, blanks around either ignored.
    bool hasStamp(std::string_view stamp, std::string_view drive) const;
    // The end of the entries from `from` on whose names begin with `prefix`:
    // the index of the first entry at or after `from` whose name does not
    // (`from` itself when its name does not begin with it).
    std::size_t endOfPrefix(std::string_view prefix, std::size_t from) const;

    void swap(LogCatalogStore& other) noexcept;

private:
    struct Entry {
        std::int64_t modified;
        std::uint32_t offset;
        std::uint32_t length : 24;
        std::uint32_t drive : 8;
    };
    std::string_view nameOf(const Entry& entry) const
    {
        return std::string_view(names_).substr(entry.offset, entry.length);
    }
    // The catalogue's order, and the order of names alone (then drives).
    bool before(const Entry& a, const Entry& b) const;
    bool byName(const Entry& a, const Entry& b) const;
    // Where the run of ascending names that holds entry k ends.
    std::size_t runEnd(std::size_t k) const;
    // The lower bound of (name, drive) by name within [first, last).
    std::size_t lowerBoundIn(std::size_t first, std::size_t last, std::string_view name, std::size_t drive) const;
    // Whether entry k starts a run: its name sorts before the one before it.
    bool startsRun(std::size_t k) const { return k > 0 && k < entries_.size() && byName(entries_[k], entries_[k - 1]); }
    void findRuns();
    void compact();

    std::vector<std::string> drives_;
    std::string names_;          // every entry's name, one after another
    std::vector<Entry> entries_;
    // Every index k whose name sorts before that of k - 1, ascending: the runs
    // of ascending names are [0, runs_[0]), [runs_[0], runs_[1]), ...
    std::vector<std::size_t> runs_;
    std::size_t unused_ = 0;     // bytes of names_ that no entry uses any more
};

} // namespace core
