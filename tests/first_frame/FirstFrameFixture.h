#pragma once
// The capture control as the program has it, for the tests of its first
// frame's time: registered into a private class registry, created by class
// identifier, sited and loaded with the main window's state, and seen both
// through the logger's typed proxy (logger::CaptureControl) and as a
// container's raw dispatch calls (the property's text, a put).

#include "logger/CaptureControl.h"
#include "platform/automation/Interfaces.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FirstFrameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // 44100 Hz, 16 bits, stereo, into `file` of the test's folder.
    void recordInto(const std::string& file, int rate = 44100, int bits = 16, int channels = 2);

    // FirstFrameTime's text, and the code a put of it gets.
    std::string firstFrameText();
    automation::HRESULT putFirstFrameText(const std::string& text);

    std::string path(const std::string& name) const;
    static void processEvents(int forMs = 0);

    QTemporaryDir dir_;
    automation::ComPtr<automation::IDispatch> dispatch_;
    std::unique_ptr<logger::CaptureControl> control_;
};

// The frames of a 16-bit log as libsndfile reads them, interleaved.
struct LogAudio {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return channels ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};
LogAudio readLog(const std::string& path);
