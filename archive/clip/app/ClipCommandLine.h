#pragma once
// veldoran-clip's command line:
//
//   veldoran-clip [--output FILE|-] [--format wav|flac] [--utc] [--strict] [--verbose] FROM (TO | +DURATION)
//   veldoran-clip --help | --version
//
// FROM and TO as readClipTime reads them (archive/clip/ClipTime.h), DURATION
// as readClipLength does. A date and its clock may also come as two
// arguments (2027-01-01 14:28, yesterday 14:28), as a shell splits them
// unquoted. The range [FROM, TO) is at least a microsecond and at most
// kMaxClipDays long.
//
// Without --format the output's name decides (".flac": FLAC), else WAV.
// Without --output the clip is a file in the current folder named after its
// range ("clip 2027-01-01 142800-143500.wav"); "-" is standard output.

#include "archive/clip/ClipEngine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace clip {

// The longest range a clip may span: a month of audio, far beyond a day's
// question, short of a typing error's ten years.
inline constexpr int kMaxClipDays = 31;

struct ClipRequest {
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    OutputFormat format = OutputFormat::Wav;
    std::string output;       // the file; empty with toStdout
    bool toStdout = false;
    bool utc = false;         // times read and shown in UTC
    bool strict = false;      // a gap fails the clip
    bool verbose = false;     // the source logs and the index's state on standard error
};

struct CommandLineReading {
    std::optional<ClipRequest> request;
    // Set when the program is to end at once with this status: 0 after --help
    // or --version (printed to standard output), 2 after a usage error or a
    // time that cannot be read (the reason on standard error).
    std::optional<int> endWith;
};

// `nowUs` gives "today" and "yesterday".
CommandLineReading readClipCommandLine(int argc, char** argv, std::int64_t nowUs);

// "clip 2027-01-01 142800-143500.wav": the range in the clock the times were
// read by, the second date only when the range ends on another day, and
// milliseconds only where a time has them.
std::string defaultClipName(std::int64_t fromUs, std::int64_t toUs, bool utc, OutputFormat format);

} // namespace clip
