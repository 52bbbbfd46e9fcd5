// The catalogue's rule for finished logs' names and its sorted store.
//
// The input is names, one a line; each line's first byte picks the drive the
// name is found on. Checked: the name rule against a plain reading of UTF-8
// (each valid, shortest-form sequence one character, each other byte one);
// the store's sort against its order, and its find and endOfPrefix
// against a scan of the whole store; the list sort against the same order.
// Every entry has one modification time here, so the order is the names'
// (tests/core/LogCatalogStoreTest shows the order of times).

#include "fuzz/FuzzCheck.h"
#include "core/LogCatalogStore.h"
#include "library/catalog/LogCatalog.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The code point of the sequence at `at`, its length in `length`; -1 when the
// bytes there are no valid, shortest-form sequence of a scalar value.
long decodeAt(std::string_view s, std::size_t at, std::size_t& length)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(at);
    length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || at + length > s.size())
        return -1;
    if (length == 1)
        return lead;
    long code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(at + k) & 0xC0) != 0x80)
            return -1;
        code = code << 6 | (b(at + k) & 0x3F);
    }
    const long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return -1;
    return code;
}

std::size_t characters(std::string_view s)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < s.size(); ++count) {
        std::size_t length = 0;
        at += decodeAt(s, at, length) < 0 ? 1 : length;
    }
    return count;
}

bool catalogued(std::string_view name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (name.size() < 4)
        return false;
    std::string end(name.substr(name.size() - 4));
    std::transform(end.begin(), end.end(), end.begin(), lower);
    std::string_view trimmed = name;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);
    return end == ".wav" && characters(trimmed) > 24 && name.find_first_of(std::string_view("\\/\0", 3)) == std::string_view::npos;
}

bool entryBefore(std::string_view a, std::size_t da, std::string_view b, std::size_t db)
{
    return a != b ? a < b : da < db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    core::LogCatalogStore store;
    store.setDrives({"C:", "D:", "E:", "F:"});
    std::vector<core::LogEntry> list;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty())
            continue;
        const std::size_t drive = static_cast<unsigned char>(line[0]) % 4;
        const std::string_view name = line.substr(1);
        FUZZ_CHECK(library::IsCataloguedName(name) == catalogued(name));
        store.push_back(drive, name);
        list.push_back({std::string(name), std::string(), store.drives()[drive]});
    }

    store.sort();
    for (std::size_t k = 1; k < store.size(); ++k)
        FUZZ_CHECK(!entryBefore(store.name(k), store.driveNumber(k), store.name(k - 1), store.driveNumber(k - 1)));

    // Every name in the store, and each of its prefixes, as a probe.
    for (std::size_t k = 0; k < store.size(); ++k) {
        const std::string_view name = store.name(k);
        for (const std::string_view probe : {name, name.substr(0, name.size() / 2), name.substr(0, 1)}) {
            for (std::size_t drive = 0; drive < 4; ++drive) {
                std::size_t linear = 0;
                while (linear < store.size() && !(store.name(linear) == probe && store.driveNumber(linear) == drive))
                    ++linear;
                FUZZ_CHECK(store.find(probe, drive) == linear);
            }
            for (const std::size_t from : {std::size_t{0}, k / 2, k}) {
                std::size_t linear = from;
                while (linear < store.size() && store.name(linear).starts_with(probe))
                    ++linear;
                FUZZ_CHECK(store.endOfPrefix(probe, from) == linear);
            }
        }
    }

    // The list sort gives the same order of names.
    library::SortLogCatalog(list, 0, static_cast<int>(list.size()) - 1);
    FUZZ_CHECK(list.size() == store.size());
    for (std::size_t k = 0; k < list.size(); ++k)
        FUZZ_CHECK(list[k].name == store.name(k));
    return 0;
}
