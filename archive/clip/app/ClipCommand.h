#pragma once
// What veldoran-clip does with a request read from its command line: finds the
// logs (the settings' GoodDrives through the drive map, with what the index
// knows of them), plans the clip and writes it, all through the clip engine.
//
// Nothing of the archive is written: the settings and the drive map are read
// only (a missing map is said, never made), the index is opened for reading
// (missing or unreadable: a warning line, times from the logs' names), and an
// output in a drive's log folder, or the index, is refused.
//
// Standard output carries the clip itself with "-", else the name of the file
// written, once done; everything else is on standard error: the warnings, one
// line per gap ("gap 14:30:02.113 to 14:30:05.000 (2.887 s): no log", each
// time with its date when the range spans days), and why no clip was made.
//
// Exit status: 0 complete; 3 complete with gaps; 1 no clip (no log covers
// the range, a gap with --strict, writing failed), no file left; 2 bad input
// (an output folder that cannot be written, a WAV too long for RIFF).

#include "archive/clip/app/ClipCommandLine.h"

namespace clip {

inline constexpr int kClipComplete = 0;
inline constexpr int kNoClip = 1;
inline constexpr int kBadInput = 2;
inline constexpr int kClipWithGaps = 3;

int runClip(const ClipRequest& request);

} // namespace clip
