#pragma once
// The catalogue's array of logs, kept compact: a year of one-minute logs is
// half a million entries, so an entry is its name's bytes in one shared buffer
// and eight bytes besides. Each entry reads as a LogEntry, made when asked for:
// the path is always the drive, the log folder and the name.
//
// Entries are kept in the order they are put in; the catalogue's builders keep
// it sorted. Drives are numbered by setDrives (their order is the builder's),
// at most kMaxDrives of them: an entry of a drive past those is not kept. A name
// holds at most 16 MB, a store at most 4 GB of names.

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

    // Writing, for the catalogue's builders.
    void clear();
    // The drives that entries are numbered by (the first kMaxDrives); clears
    // the entries.
    void setDrives(std::vector<std::string> drives);
    const std::vector<std::string>& drives() const { return drives_; }
    void push_back(std::size_t drive, std::string_view name) { insert(size(), drive, name); }
    // Room for as many entries and names as `other` holds, so that a store
    // built again at the same size grows without copies of itself.
    void reserveLike(const LogCatalogStore& other);
    void insert(std::size_t at, std::size_t drive, std::string_view name);
    void erase(std::size_t at);
    // Reorders the entries by name (bytes compared as unsigned char), equal
    // names by drive number.
    void sort();
    // Index of the first entry not before (name, drive) in that order.
    std::size_t lowerBound(std::string_view name, std::size_t drive) const;
    // In a sorted store: index of the first entry from `from` on whose name
    // sorts after every name that begins with `prefix`.
    std::size_t endOfPrefix(std::string_view prefix, std::size_t from) const;
    void swap(LogCatalogStore& other) noexcept;

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length : 24;
        std::uint32_t drive : 8;
    };
    bool before(const Entry& a, const Entry& b) const;
    void compact();

    std::vector<std::string> drives_;
    std::string names_;          // every entry's name, one after another
    std::vector<Entry> entries_;
    std::size_t unused_ = 0;     // bytes of names_ that no entry uses any more
};

} // namespace core
