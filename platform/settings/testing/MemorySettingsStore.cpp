// The settings store in memory: the same four operations and listing order as
// the file store, with a count of the changes asked for.

#include "platform/settings/testing/MemorySettingsStore.h"

#include <algorithm>

namespace settings {

// Keeps sections and their keys in vectors and finds them by linear search, so listing order is
// simply the order of insertion. saveSetting adds a section or key only when the search finds
// none, which keeps names unique and lets the readers return at the first match.
std::string MemorySettingsStore::getSetting(const std::string& section, const std::string& key)
{
    for (const auto& [name, keys] : sections_)
        if (name == section)
            for (const auto& [k, value] : keys)
                if (k == key)
                    return value;
    return {};
}

void MemorySettingsStore::saveSetting(const std::string& section, const std::string& key, const std::string& value)
{
    // Counted before any lookup, so storing an unchanged value counts as well.
    ++writes_;
    auto it = std::find_if(sections_.begin(), sections_.end(), [&](const auto& s) { return s.first == section; });
    // insert returns the new pair's position; the old end iterator could not be dereferenced.
    if (it == sections_.end())
        it = sections_.insert(sections_.end(), {section, {}});
    KeyValues& keys = it->second;
    const auto entry = std::find_if(keys.begin(), keys.end(), [&](const auto& kv) { return kv.first == key; });
    if (entry == keys.end())
        keys.emplace_back(key, value);
    else
        entry->second = value;
}

KeyValues MemorySettingsStore::getAllSettings(const std::string& section)
{
    for (const auto& [name, keys] : sections_)
        if (name == section)
            return keys;
    return {};
}

void MemorySettingsStore::deleteSection(const std::string& section)
{
    ++writes_;
    std::erase_if(sections_, [&](const auto& s) { return s.first == section; });
}

} // namespace settings
