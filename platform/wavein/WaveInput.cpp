#include "platform/wavein/WaveInput.h"

#include "platform/wavein/AlsaWaveInput.h"

#include <atomic>

namespace wavein {
namespace {

std::atomic<WaveInput*>& installedForTesting()
{
    static std::atomic<WaveInput*> input{nullptr};
    return input;
}

WaveInput& alsaService()
{
    // Made on first use, so a process that never records never opens ALSA.
    static const std::unique_ptr<WaveInput> service = makeAlsaWaveInput("default");
    return *service;
}

} // namespace

WaveInput& waveInput()
{
    if (WaveInput* installed = installedForTesting().load(std::memory_order_acquire))
        return *installed;
    return alsaService();
}

// Returns null when the ALSA service was in force, so that handing the result
// back restores whatever was there before.
WaveInput* setWaveInputForTesting(WaveInput* input)
{
    return installedForTesting().exchange(input, std::memory_order_acq_rel);
}

} // namespace wavein
