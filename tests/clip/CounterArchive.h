#pragma once
// An archive of a test's own for the clip engine, in the process: two drives
// (C: and D:) mapped by a drive map to folders of the test's, the settings
// selecting both, logs written with libsndfile under the names the program
// gives them, and a real index file. Times are UTC (the tests' main sets TZ).
//
// The logs hold a counter: at 44100/16/2 frame n of a chain holds n, the low
// 16 bits on the left, the high on the right, so that a clip's frames say
// which chain frame each came from, and a step, a repeat or a lost frame shows.

#include "archive/ArchiveIndex.h"
#include "archive/clip/ClipEngine.h"
#include "archive/clip/ClipSources.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cliptest {

inline constexpr int kRate = 44100;

struct LogAudio {
    int samplesPerSec = kRate;
    int bitsPerSample = 16;
    int channels = 2;
    // Another format than 44100/16/2: frame n holds level + n * step (16-bit,
    // wrapping), so that a frame's place shows there too when step is not 0.
    int step = 0;
};

class CounterArchive {
public:
    CounterArchive();

    // A finished log on `drive` ('C' or 'D') named for its start `start`
    // (UTC, "2027-01-02 14:30:00") and `frames` long, holding the counter from
    // `firstValue`; another format than 44100/16/2 holds `level` (a 16-bit
    // sample value; an 8-bit log holds its top byte), stepped by audio.step.
    // Its path.
    std::string writeLog(char drive, const std::string& start, std::int64_t frames, std::int64_t firstValue,
                         LogAudio audio = {}, int level = 0);
    // Its row in the index, as the program writes it for a log of a chain
    // whose frame 0 came at `originUs`.
    void indexLog(const std::string& path, char drive, std::int64_t chain, std::int64_t chainFrame,
                  std::int64_t originUs);

    // The settings' GoodDrives in place of C: and D:, as given ("" too).
    void selectDrives(const std::vector<std::string>& drives);

    // The sources as veldoran-clip and the program find them: the settings
    // file, the drive map (read only), the index read only when it exists;
    // for a range when one is given.
    clip::ClipSources sources(std::int64_t fromUs = INT64_MIN, std::int64_t toUs = INT64_MAX);
    // The sources of a range as the web archive finds them: the index read
    // only, with the settings and the drive map as sources() reads them.
    clip::ClipSources indexedSources(std::int64_t fromUs, std::int64_t toUs);

    // Every file of the drives, with its bytes.
    std::map<std::string, std::string> logBytes() const;

    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path logFolder(char drive) const;
    std::filesystem::path indexPath() const { return root() / "archive.db"; }

private:
    testsupport::TempFolder folder_;
};

// Microseconds since 1970 of a UTC text ("2027-01-02 14:30:00.250").
std::int64_t utcUs(const std::string& text);

struct ClipAudio {
    clip::ClipFormat format;
    std::vector<std::int32_t> samples; // as libsndfile's int frames, interleaved
    std::int64_t frames() const { return format.channels ? std::int64_t(samples.size()) / format.channels : 0; }
    // The counter a 44100/16/2 frame holds.
    std::uint32_t counter(std::int64_t frame) const;
};
// A clip file (WAV or FLAC, also one whose length is not in its header) read
// with libsndfile to its end; frames 0 when unreadable.
ClipAudio readClip(const std::filesystem::path& file);

// The frame where `audio`'s counter, expected to run from `first` one by one,
// first differs (frames() when it never does), from frame `from` up to `to`.
std::int64_t firstCounterStep(const ClipAudio& audio, std::int64_t from, std::int64_t to, std::uint32_t first);

} // namespace cliptest
