// A log being recorded at the logger's defaults (8000 Hz 8-bit mono, 20000-byte
// buffers) through the real control and the private sound server grows with
// each second of audio, so that a crash costs at most about a second of it.

#include "logger/CaptureControl.h"
#include "logger/RecordPanel.h"
#include "shell/MainWindow.h"
#include "tests/support/program/AppFixture.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using LogGrowth = AppFixture;
using Clock = std::chrono::steady_clock;

TEST_F(LogGrowth, theRecordingLogGrowsWithEachSecondOfAudio)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    auto window = makeWindow();
    window->load();
    window->recordPanel().btnStart->click();
    ASSERT_TRUE(window->captureControl().recording());
    const auto started = Clock::now();
    const auto names = logNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string log = logFolder() + "/" + names[0];

    // Each change of the file's size, as it is seen.
    struct Growth {
        Clock::time_point at;
        std::uintmax_t size;
    };
    std::vector<Growth> growths;
    std::uintmax_t size = std::filesystem::file_size(log);
    EXPECT_EQ(size, 44u) << "the header is there from the start";
    runUntil([&] {
        if (const std::uintmax_t now = std::filesystem::file_size(log); now != size) {
            growths.push_back({Clock::now(), now});
            size = now;
        }
        return Clock::now() - started > std::chrono::milliseconds(4500);
    }, 10000);
    window->recordPanel().btnStop->click();

    ASSERT_GE(growths.size(), 3u) << "a second of audio at a time";
    std::string gaps;
    auto previous = Growth{started, 44};
    for (const Growth& g : growths) {
        EXPECT_EQ(g.size - previous.size, 8000u) << "a second of audio, not a 2.5 s buffer";
        const double gap = std::chrono::duration<double>(g.at - previous.at).count();
        // A second apart, give or take a device period and the server's
        // latency; the first after the stream has started.
        EXPECT_LT(gap, previous.size == 44 ? 2.0 : 1.5);
        gaps += " " + std::to_string(gap);
        previous = g;
    }
    RecordProperty("secondsBetweenGrowths", gaps);
    std::printf("seconds between growths:%s\n", gaps.c_str());
}

} // namespace
