// Runs the log library's tests inside a headless Qt application with a private
// home and US English time formats, so list texts can be compared as written.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

void setFolder(const char* variable, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veldoran-library-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 2;
    const std::filesystem::path home(pattern);
    setFolder("HOME", home / "home");
    setFolder("XDG_CONFIG_HOME", home / "config");
    setFolder("XDG_DATA_HOME", home / "data");
    setFolder("XDG_CACHE_HOME", home / "cache");
    setFolder("XDG_RUNTIME_DIR", home / "runtime");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The system locale is read once, from the environment, when Qt first asks
    // for it; the default locale covers formatting that follows QLocale().
    setenv("LC_ALL", "en_US.UTF-8", 1);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
