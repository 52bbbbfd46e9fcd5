#pragma once
// The capture control over a wave-input device that the test drives: 8-bit mono
// at 8000 samples a second with 1024-byte buffers, recording into log.wav of
// the test's folder; every debug line and message box is collected.

#include "capture/tests/ControlFixture.h"
#include "capture/tests/WavReader.h"

#include "platform/debug/DebugOutput.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "ui/MessageBox.h"

#include <string>
#include <vector>

// Bytes of a known pattern, different for each seed.
inline std::string pattern(std::size_t n, unsigned seed = 0)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed) % 251);
    return s;
}

class CaptureEngine : public ControlFixture {
protected:
    void SetUp() override
    {
        previous_ = wavein::setWaveInputForTesting(&fake_);
        ControlFixture::SetUp();
        file_ = tempPath("log.wav");
        put("FileName", automation::Variant::bstr(file_));
        put("BufferSize", automation::Variant::i4(1024));
        // 8-bit mono at 8000, as the logger sets it.
        put("SamplesPerSec", automation::Variant::i4(8000));
        put("BitsPerSample", automation::Variant::i4(8));
        put("Channels", automation::Variant::i4(1));
        previousPresenter_ = ui::setMessageBoxPresenter([this](const ui::MessageBoxRequest& r) {
            boxes_.push_back(r);
            return ui::MessageResult::Ok;
        });
    }
    void TearDown() override
    {
        ControlFixture::TearDown();
        ui::setMessageBoxPresenter(previousPresenter_);
        wavein::setWaveInputForTesting(previous_);
    }

    std::vector<std::uint8_t> recordedAudio()
    {
        auto wav = readWav(file_);
        EXPECT_TRUE(wav) << "libsndfile cannot read " << file_;
        return wav ? wav->audio : std::vector<std::uint8_t>{};
    }
    static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

    wavein::FakeWaveInput fake_;
    wavein::WaveInput* previous_ = nullptr;
    ui::MessageBoxPresenter previousPresenter_;
    std::vector<ui::MessageBoxRequest> boxes_;
    std::string file_;
    debug::ScopedCapture debug_;
};
