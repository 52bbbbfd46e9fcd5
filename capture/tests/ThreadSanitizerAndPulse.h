#pragma once
// Whether a test that reads the sound server through ALSA's pulse plugin runs
// in this build.
//
// In a process that reads a sound server through ALSA's pulse plugin, and
// opens and closes its streams while it records, the thread sanitizer loses
// the order of accesses made under one lock on different threads (in
// libpulse's own frames, pa_xfree on its mainloop thread against the calloc of
// the open, and then in the wave input's queue and the message loop, both
// guarded by one std::mutex): its reports there say nothing of this system.
// The capture queue is checked under it from a thread of its own by
// CaptureStressTest, and the device's failures and reopens by the fake
// device's tests; these tests run in every other build.

#include <cstdlib>

namespace capturetests {

#if defined(__SANITIZE_THREAD__)
constexpr bool kReadsThroughPulseUnderThreadSanitizer = true;
#else
constexpr bool kReadsThroughPulseUnderThreadSanitizer = false;
#endif

constexpr const char* kNotUnderThreadSanitizer =
    "not under the thread sanitizer: its reports in libpulse's frames say nothing of this system "
    "(capture/tests/ThreadSanitizerAndPulse.h)";

// Why a test that records from the private test sound server does not run
// here; nullptr when it does.
inline const char* whyNotThroughTestSoundServer()
{
    if (kReadsThroughPulseUnderThreadSanitizer)
        return kNotUnderThreadSanitizer;
    const char* server = std::getenv("PULSE_SERVER");
    if (!server || !*server)
        return "no private sound server: run the tests through scripts/test.sh";
    return nullptr;
}

} // namespace capturetests
