#pragma once
// The index writer's worker runs below everything else the program does: at
// nice 19, its disk I/O of the lowest best-effort level, and of the idle class
// while it reads audio to measure it, so that a busy disk serves the recording
// first. Linux keeps these per thread: each call sets the calling thread's
// only, and a thread lowered to nice 19 is never raised again (that would take
// a privilege the program does not have).

namespace archive {

// Nice 19 and best-effort I/O at its lowest level (7), for the calling thread.
void lowerThreadPriority();
// I/O of the idle class: served only when no other I/O waits.
void ioPriorityIdle();
// Back to best-effort I/O at its lowest level.
void ioPriorityLow();

} // namespace archive
