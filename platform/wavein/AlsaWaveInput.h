#pragma once
// The wave input's Linux backend: ALSA capture on a named PCM device. Its
// source is the only place of the capture side that names ALSA (playback has
// its own backend, in platform/playback).

#include "platform/wavein/WaveInput.h"

#include <memory>
#include <string>

namespace wavein {

std::unique_ptr<WaveInput> makeAlsaWaveInput(std::string deviceName = "default");

} // namespace wavein
