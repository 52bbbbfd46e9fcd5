#pragma once
// An archive of a test's own for veldoran-clip run as a child process: a home
// with a drive map (C: and D: at folders of the test's), the program's
// settings selecting both drives, logs written with libsndfile under the
// names the program gives them, and an index filled through
// archive::ArchiveIndex. Times are UTC: the child runs with TZ=UTC.

#include "archive/ArchiveIndex.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cliptest {

// Every log is 8000 Hz, 16 bits, mono; each holds one sample value throughout,
// so that what a clip took from which log shows in its runs of values.
inline constexpr int kRate = 8000;

// A clip's audio as runs of equal sample values, in order: {value, frames}.
using Runs = std::vector<std::pair<int, std::int64_t>>;

struct ChildRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ClipArchive {
public:
    // `mount`: the folder to hold the archive; a new temporary folder when empty.
    explicit ClipArchive(const std::filesystem::path& mount = {});

    // A finished log on `drive` ('C' or 'D') named for `start` ("2027-01-01
    // 14:28:00", UTC) and `seconds` long, every sample `value`. Its path.
    std::string writeLog(char drive, const std::string& start, int seconds, int value);
    // Its row in the index, with its first frame at `firstFrame` ("2027-01-01
    // 14:28:00.250", UTC) as the sound input's time stamps give it.
    void indexLog(const std::string& path, char drive, const std::string& firstFrame, std::int64_t chain,
                  std::int64_t chainFrame, const std::string& chainOrigin);

    // veldoran-clip with `args`, run in the work folder.
    ChildRun run(const std::vector<std::string>& args) const;
    // The same, its standard output piped into `reader` (a program and its arguments).
    ChildRun runInto(const std::vector<std::string>& args, const std::vector<std::string>& reader) const;

    // Every file of the drives, the configuration and the data folder, with its bytes.
    std::map<std::string, std::string> snapshot() const;

    std::filesystem::path work() const { return root_ / "work"; }
    std::filesystem::path indexPath() const { return root_ / "data/veldoran/archive.db"; }
    std::filesystem::path mapPath() const { return root_ / "config/Veldoran/drives.ini"; }
    std::filesystem::path logFolder(char drive) const;

private:
    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path root_;
};

// Microseconds of a UTC text ("2027-01-01 14:28:00.250").
std::int64_t utcUs(const std::string& text);
// The audio of a clip file (WAV or FLAC) as runs, read with libsndfile;
// nullopt when it cannot be read as 8000 Hz mono.
std::optional<Runs> runsOf(const std::filesystem::path& file);
std::string runsText(const Runs& runs);

} // namespace cliptest
