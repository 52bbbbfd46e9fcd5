#pragma once
// An ALSA wave input of a test's own, installed for the capture control while
// it lives: the control takes over no device that another test kept for its
// continuation, and no device of the test outlives it.
//
// Made before the control is created (the control takes the wave input in
// force when it opens a device); gone after the control, which restores the
// input in force before it.

#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/WaveInput.h"

#include <memory>

class OwnAlsaInput {
public:
    explicit OwnAlsaInput(const wavein::ReopenPolicy& policy = {})
        : input_(wavein::makeAlsaWaveInput("default", wavein::kContinuationGrace, policy)),
          previous_(wavein::setWaveInputForTesting(input_.get()))
    {
    }
    ~OwnAlsaInput() { wavein::setWaveInputForTesting(previous_); }

    OwnAlsaInput(const OwnAlsaInput&) = delete;
    OwnAlsaInput& operator=(const OwnAlsaInput&) = delete;

private:
    std::unique_ptr<wavein::WaveInput> input_;
    wavein::WaveInput* previous_;
};
