#pragma once
// The settings store of the program: one INI file per application.

#include "platform/settings/SettingsStore.h"

#include <memory>
#include <string>

namespace settings {

// The per-user configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ~/.config (the home folder from $HOME, else the password
// database).
std::string configHome();

// The store of an application as an INI file, by default
// $XDG_CONFIG_HOME/<application>/<application>.ini ($XDG_CONFIG_HOME defaults to
// ~/.config).
//
// What must hold:
//   - every change is saved at once and atomically (a temporary file renamed
//     over the old one), so a crash never leaves a half-written store;
//   - a file that cannot be parsed reads as empty and is never overwritten: the
//     first change after such a read is refused (and written to the debug
//     channel), so an operator's hand-edited file is not lost;
//   - sections and keys are compared exactly (case-sensitive); values are kept
//     byte for byte (line breaks and other control characters escaped).
class IniSettingsStore : public SettingsStore {
public:
    static std::string defaultPath(const std::string& application);
    explicit IniSettingsStore(std::string path);
    ~IniSettingsStore() override;

    std::string getSetting(const std::string& section, const std::string& key) override;
    void saveSetting(const std::string& section, const std::string& key, const std::string& value) override;
    KeyValues getAllSettings(const std::string& section) override;
    void deleteSection(const std::string& section) override;

    const std::string& path() const { return path_; }

private:
    struct Data;
    void refresh();
    bool mayChange();
    void save();

    std::string path_;
    std::unique_ptr<Data> data_;
};

} // namespace settings
