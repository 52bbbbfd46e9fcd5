#pragma once
// A test with HOME and XDG_CONFIG_HOME in a temporary folder of its own, so no
// test reads or changes the user's real settings or drive map; both are put
// back after the test.

#include "platform/settings/IniSettingsStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace testsupport {

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PrivateHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<TempFolder>("home");
        std::filesystem::create_directories(home());
        remember("HOME");
        remember("XDG_CONFIG_HOME");
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        folder_.reset();
    }

    const std::filesystem::path& root() const { return folder_->path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path configHome() const { return root() / "config"; }
    // A new folder under the test's root.
    std::filesystem::path folder(const std::string& name) const
    {
        std::filesystem::create_directories(root() / name);
        return root() / name;
    }

private:
    void remember(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::unique_ptr<TempFolder> folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace testsupport
