#pragma once
// The wave input's Linux backend: ALSA capture on a named PCM device. Its
// source is the only place of the capture side that names ALSA (playback has
// its own backend, in platform/playback).

#include "platform/wavein/WaveInput.h"

#include <chrono>
#include <memory>
#include <string>

namespace wavein {

// How long a device closed right after a reset keeps capturing for an open of
// the same format to go on with: longer than the slowest rollover from one log
// to the next (a stop, a drive choice that may delete logs, a start).
constexpr std::chrono::milliseconds kContinuationGrace{5000};

std::unique_ptr<WaveInput> makeAlsaWaveInput(std::string deviceName = "default",
                                             std::chrono::milliseconds grace = kContinuationGrace);

} // namespace wavein
