#pragma once
// The wave input's Linux backend: ALSA capture on a named PCM device. Its
// sources (AlsaWaveInput.cpp, AlsaCapture.cpp and their AlsaDevice.h) are the
// only place of the capture side that names ALSA (playback has its own
// backend, in platform/playback).

#include "platform/wavein/WaveInput.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace wavein {

// How long a device closed right after a reset keeps capturing for an open of
// the same format to go on with: longer than the slowest rollover from one log
// to the next (a stop, a drive choice that may delete logs, a start).
constexpr std::chrono::milliseconds kContinuationGrace{5000};

// How a started capture whose device failed is mended (see WaveInput.h). The
// defaults are the product's; tests scale them down.
struct ReopenPolicy {
    // The wait before each attempt to reopen, from the failure or the attempt
    // before; the last one repeats for as long as the device stays away.
    std::vector<std::chrono::milliseconds> retryDelays{std::chrono::milliseconds{500},
                                                       std::chrono::milliseconds{1000},
                                                       std::chrono::milliseconds{2000},
                                                       std::chrono::milliseconds{5000}};
    // A device that has delivered audio and then delivers none this long has
    // failed; one that hands its audio over in longer blocks (a sound
    // server's generator source delivers 2 s at a time) is given half its
    // longest block more, up to `firstAudio`, so that the quiet between its
    // blocks is no failure. One (re)opened that has delivered nothing yet is
    // given `firstAudio`: an idle sound server's source may take up to 2 s to
    // begin.
    std::chrono::milliseconds silence{1000};
    std::chrono::milliseconds firstAudio{3000};
    // While reopening keeps failing, a reminder at most this often after the
    // failure itself, so that the debug channel gets one line a minute.
    std::chrono::milliseconds reminder{60000};
};

std::unique_ptr<WaveInput> makeAlsaWaveInput(std::string deviceName = "default",
                                             std::chrono::milliseconds grace = kContinuationGrace,
                                             ReopenPolicy policy = {});

} // namespace wavein
