#pragma once
// The real sound input for the ALSA tests, prepared once per test process.
//
// ALSA's device "default" is made to capture a file of known bytes in real
// time: a configuration of the tests' own (ALSA_CONFIG_PATH, so that no system
// or user configuration takes part) puts ALSA's file plugin, reading that file
// as its input, over the "pulse" device. The sound server is the one named by
// PULSE_SERVER; when none is named, a private one is started with
// scripts/sound-server.sh and stopped when the process ends. HOME and the XDG
// folders point into a temporary folder so the user's setup is never touched.
//
// ALSA reads its configuration once per process, so the input file is the same
// for every test in a process, and every open of "default" reads it from its
// first byte.

#include <string>

namespace wavein::test {

struct SoundSetup {
    bool ready = false;
    std::string problem;   // why the sound input is not there, when it is not
    std::string inputFile; // the bytes that capture delivers, from the first
};

const SoundSetup& soundSetup();

} // namespace wavein::test

// Skips the current test when there is no sound input to test with.
#define REQUIRE_SOUND_INPUT()                                                   \
    do {                                                                        \
        if (!::wavein::test::soundSetup().ready)                                \
            GTEST_SKIP() << ::wavein::test::soundSetup().problem;               \
    } while (0)
