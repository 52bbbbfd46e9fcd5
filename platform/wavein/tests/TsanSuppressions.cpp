// Reports the thread sanitizer must not make in this test program.
//
// ALSA's "pulse" plugin brings in libpulse, which hands its mutexes from thread
// to thread through atomics compiled into the library, where the sanitizer
// cannot see them; it then reports a race inside pa_mutex_lock that is not one.
// Only frames of libpulse are excused: the capture thread's own hand-off stays
// checked. The runtime looks this function up in the executable.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:pa_mutex_lock\n";
}
#endif
