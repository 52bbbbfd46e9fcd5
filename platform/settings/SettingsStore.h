#pragma once
// The per-user settings store: text values addressed by section and key, for
// one application.
//
// Exactly four operations, which is all the program uses. A section lists its
// keys in the order they were first created (so "Drive10" follows "Drive9"),
// and readers of whole sections rely on that order.

#include <string>
#include <utility>
#include <vector>

namespace settings {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value, or the empty text when the key (or its section) is missing.
    virtual std::string getSetting(const std::string& section, const std::string& key) = 0;
    // Creates the section and the key as needed; an existing key keeps its place.
    virtual void saveSetting(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Every key and value of the section in creation order; empty when missing.
    virtual KeyValues getAllSettings(const std::string& section) = 0;
    // Removes the section and all its keys; nothing when it is missing.
    virtual void deleteSection(const std::string& section) = 0;
};

} // namespace settings
