#include "platform/playback/AudioOutput.h"

#include <atomic>

namespace playback {
namespace {

std::atomic<AudioOutput*>& installedForTesting()
{
    static std::atomic<AudioOutput*> output{nullptr};
    return output;
}

AudioOutput& alsaOutput()
{
    // Made on first use, so a process that never plays never opens ALSA.
    static const std::unique_ptr<AudioOutput> output = makeAlsaAudioOutput("default");
    return *output;
}

} // namespace

AudioOutput& audioOutput()
{
    if (AudioOutput* installed = installedForTesting().load(std::memory_order_acquire))
        return *installed;
    return alsaOutput();
}

// Returns null when the ALSA output was in force, so that handing the result
// back restores whatever was there before.
AudioOutput* setAudioOutputForTesting(AudioOutput* output)
{
    return installedForTesting().exchange(output, std::memory_order_acq_rel);
}

} // namespace playback
