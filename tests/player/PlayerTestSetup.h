#pragma once
// The player tests' process-wide setup, made once before the application.
//
// HOME and the XDG folders point into a temporary folder. The sound server is
// the one named by PULSE_SERVER; when none is named, a private one is started
// with scripts/sound-server.sh and stopped when the process ends. ALSA reads a
// configuration of the tests' own (ALSA_CONFIG_PATH), where "default" is the
// sound server's "pulse" device seen through ALSA's file plugin: the server
// plays in real time, and every byte written to the device is also kept in
// tapFile, which each open of the device empties. So a test hears real timing
// and can read back exactly what the player sent.

#include <filesystem>
#include <string>

namespace player_test {

struct Setup {
    std::filesystem::path folder; // temporary, removed at the end
    bool soundReady = false;
    std::string soundProblem;     // why there is no sound server, when there is none
    std::filesystem::path tapFile;
};

// Made on the first call; call it before anything opens a sound device.
const Setup& setup();

} // namespace player_test

// Skips the current test when there is no sound server to play to.
#define REQUIRE_SOUND_SERVER()                                                  \
    do {                                                                        \
        if (!::player_test::setup().soundReady)                                 \
            GTEST_SKIP() << ::player_test::setup().soundProblem;                \
    } while (0)
