#pragma once
// What every test process that touches the user's environment needs: a private
// folder of its own with HOME and the XDG folders pointing into it, and a sound
// server — the one PULSE_SERVER names, or a private one started with
// scripts/sound-server.sh and stopped by its pid when the sandbox goes.

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <string>

namespace testsupport {

class TestSandbox {
public:
    // `name` names the temporary folder (veldoran-<name>-XXXXXX).
    explicit TestSandbox(const std::string& name);
    ~TestSandbox();
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    // Empty when the folder could not be made (problem() says why).
    const std::filesystem::path& folder() const { return folder_.path(); }

    // Makes sure a sound server is there; false (with problem()) when none is.
    bool startSoundServer();
    const std::string& problem() const { return problem_; }

    // Points ALSA at a configuration of the test's own, so that no system or
    // user configuration takes part; returns the file's path.
    std::filesystem::path useAlsaConfig(const std::string& text);
    // A configuration whose default device captures the raw bytes of `input`
    // from its first, in place of what the sound server captures and paced by
    // it; every open starts at the first byte again.
    std::filesystem::path useAlsaCaptureOf(const std::filesystem::path& input);

private:
    std::string problem_;
    TempFolder folder_; // removed after the sound server has stopped
    bool startedServer_ = false;
};

} // namespace testsupport
