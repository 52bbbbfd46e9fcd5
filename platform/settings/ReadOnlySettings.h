#pragma once
// A store seen read-only: the tools beside the program (veldoran-clip,
// veldoran-web) read the program's settings as the program reads them, and a
// change asked of them (none is expected of a reader) is dropped, so that a
// reader never rewrites the operator's file.

#include "platform/settings/SettingsStore.h"

namespace settings {

class ReadOnlySettings : public SettingsStore {
public:
    explicit ReadOnlySettings(SettingsStore& store) : store_(store) {}
    std::string getSetting(const std::string& section, const std::string& key) override
    {
        return store_.getSetting(section, key);
    }
    void saveSetting(const std::string&, const std::string&, const std::string&) override {}
    KeyValues getAllSettings(const std::string& section) override { return store_.getAllSettings(section); }
    void deleteSection(const std::string&) override {}

private:
    SettingsStore& store_;
};

} // namespace settings
