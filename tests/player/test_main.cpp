// Runs the player's tests inside a headless Qt application, after the sound
// setup (which must come before anything opens a sound device).

#include "tests/player/PlayerTestSetup.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    player_test::setup();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
