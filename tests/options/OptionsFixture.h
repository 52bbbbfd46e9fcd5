#pragma once
// The whole program with its options dialog: the main window over a private
// class registry, settings file and drive map (AppFixture), the dialog opened
// from "&Options" and closed by "Done" or its close box.

#include "options/Setup.h"
#include "tests/support/program/AppFixture.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class OptionsFixture : public AppFixture {
protected:
    enum class Closing { Done, CloseBox, Left };

    // The main window, loaded as at start-up.
    shell::MainWindow& start();
    // Chooses "&Options", runs `body` on the dialog once it is painted, then
    // closes it (unless the body did, or `closing` is Left) and returns when
    // the menu command has returned.
    void withOptions(const std::function<void(options::Setup&)>& body, Closing closing = Closing::Done);

    // The drive map of the test's own: each letter with a folder under the
    // test's folder, typed as a fixed disk; the drive service is made anew.
    void mapDrives(const std::string& letters);
    std::string folderOf(char letter) const;

    // The settings file as a fresh store reads it, section by section, and the
    // sections its text names.
    settings::KeyValues section(const std::string& name) const;
    std::vector<std::string> sectionNames() const;
    std::string settingsText() const;

    std::unique_ptr<shell::MainWindow> window_;
};
