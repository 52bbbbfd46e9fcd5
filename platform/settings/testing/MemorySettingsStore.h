#pragma once
// A settings store in memory that a test reads and counts: the same four
// operations and listing order as the file store, nothing saved anywhere.

#include "platform/settings/SettingsStore.h"

#include <string>
#include <utility>
#include <vector>

namespace settings {

class MemorySettingsStore : public SettingsStore {
public:
    std::string getSetting(const std::string& section, const std::string& key) override;
    void saveSetting(const std::string& section, const std::string& key, const std::string& value) override;
    KeyValues getAllSettings(const std::string& section) override;
    void deleteSection(const std::string& section) override;

    int writes() const { return writes_; } // saveSetting and deleteSection calls

private:
    std::vector<std::pair<std::string, KeyValues>> sections_;
    int writes_ = 0;
};

} // namespace settings
