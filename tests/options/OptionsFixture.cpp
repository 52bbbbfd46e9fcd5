/*
 * Opens the main window's modal options dialog for a test, runs the test's body inside it, and
 * reads back the settings file. start() has to come first, because withOptions() works on the
 * window it makes. The readers go to the file anew at each call, so a body can check what is saved
 * while the dialog is still open.
 */
#include "tests/options/OptionsFixture.h"

#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cctype>
#include <fstream>
#include <sstream>

shell::MainWindow& OptionsFixture::start()
{
    window_ = makeWindow();
    window_->load();
    return *window_;
}

void OptionsFixture::withOptions(const std::function<void(options::Setup&)>& body, Closing closing)
{
    bool ran = false;
    // Queued before the menu command because trigger() returns only after the modal dialog has
    // closed; the body therefore runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* setup = window_->findChild<options::Setup*>();
        ASSERT_NE(setup, nullptr) << "no options dialog is open";
        ASSERT_TRUE(setup->isModal());
        ASSERT_TRUE(runUntil([&] { return !setup->loading(); }, 10000)) << "the dialog was never painted";
        body(*setup);
        ran = true;
        if (!setup->isVisible())
            return;
        if (closing == Closing::Done)
            setup->Done->click();
        else if (closing == Closing::CloseBox)
            setup->close();
    });
    window_->setupAction()->trigger();
    // An ASSERT that fails in the lambda leaves only the lambda, so this flag reports a body that
    // was never reached.
    EXPECT_TRUE(ran);
    EXPECT_EQ(window_->findChild<options::Setup*>(), nullptr) << "the dialog outlives its closing";
}

void OptionsFixture::mapDrives(const std::string& letters)
{
    // For "C" the folder is "c", and the map gets the lines "C=<folder>" and "C.Type=3".
    std::string map;
    for (const char letter : letters) {
        std::filesystem::create_directories(folderOf(letter));
        map += std::string(1, letter) + "=" + folderOf(letter) + "\n" + std::string(1, letter) + ".Type=3\n";
    }
    testsupport::writeFile(path("config/Veldoran/drives.ini"), map);
    drives_ = std::make_unique<drives::MappedDriveService>(path("config/Veldoran/drives.ini"));
}

std::string OptionsFixture::folderOf(char letter) const
{
    return path(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))));
}

settings::KeyValues OptionsFixture::section(const std::string& name) const
{
    return settings::IniSettingsStore(path("config/Veldoran/Veldoran.ini")).getAllSettings(name);
}

std::string OptionsFixture::settingsText() const
{
    return testsupport::readFile(path("config/Veldoran/Veldoran.ini"));
}

std::vector<std::string> OptionsFixture::sectionNames() const
{
    std::vector<std::string> names;
    std::istringstream lines(settingsText());
    // "[Limits]" has 8 characters, so the 6 after the bracket are taken; "[]" is passed over.
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            names.push_back(line.substr(1, line.size() - 2));
    return names;
}
