/*
 * Carries a clip request through to a file or a stream on standard output, and to an exit status.
 * runClip works in one direction: it checks the output, opens the settings, drive map and index,
 * finds the logs, refuses an output that would land among them, plans, then writes. The refusals
 * that need no audio come before writeClip, so they leave no output behind. Under --strict gaps
 * are judged twice, first from the plan and then from what writing found. Messages go to standard
 * error through say and printGaps, because standard output may be carrying the clip.
 */
#include "archive/clip/app/ClipCommand.h"

#include "archive/ArchiveIndex.h"
#include "archive/clip/ClipEngine.h"
#include "archive/clip/ClipSources.h"
#include "archive/clip/ClipTime.h"
#include "core/LogCatalogStore.h"
#include "core/SettingsKeys.h"
#include "platform/debug/DebugOutput.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/ReadOnlySettings.h"
#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace clip {
namespace {

namespace fs = std::filesystem;

// The most a RIFF file's sizes can describe, less room for its header and the
// LIST chunk that names the range and the source logs.
constexpr std::uint64_t kLargestWavData = 0xFFFFFFFFull - 64 * 1024;

void say(std::string_view line)
{
    // Trailing newlines go because the format below adds its own; a debug line that ends in one
    // would otherwise leave an empty line.
    while (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    // The length is passed along because a string_view need not end in a null byte.
    std::fprintf(stderr, "veldoran-clip: %.*s\n", int(line.size()), line.data());
}

// The debug channel's warnings and errors, which say what the operator must
// learn (a drive map that cannot be read), on standard error; its other lines
// only with --verbose.
class DebugToStandardError {
public:
    explicit DebugToStandardError(bool verbose)
    {
        // The sink that was there is kept for the destructor. `verbose` is captured by value, so
        // the sink does not depend on the constructor's argument living on.
        previous_ = debug::setDebugPrioritySink([verbose](std::string_view line, debug::Priority priority) {
            if (!verbose && priority != debug::Priority::Warning && priority != debug::Priority::Error)
                return;
            say(line);
        });
    }
    ~DebugToStandardError() { debug::setDebugPrioritySink(previous_); }
    DebugToStandardError(const DebugToStandardError&) = delete;
    DebugToStandardError& operator=(const DebugToStandardError&) = delete;

private:
    debug::PrioritySink previous_;
};

// Why a file cannot be written at `path`, or "" when it can.
std::string unwritable(const fs::path& path)
{
    std::error_code ec;
    // The error_code overloads do not throw: a path that cannot be examined counts as not a
    // folder.
    if (fs::is_directory(path, ec))
        return path.string() + " is a folder";
    // A bare name such as "a.wav" has no parent path, and an empty path would fail the folder
    // test, so "." stands in for it.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        return "the folder " + folder.string() + " is not there";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder.string() + " cannot be written (" + std::strerror(errno) + ")";
    return "";
}

// Compares the files themselves, not their spelling, so a relative path or a symbolic link to the
// same place matches. A path that does not exist gives an error and so false, which is the usual
// case for a new clip.
bool sameFile(const fs::path& a, const std::string& b)
{
    std::error_code ec;
    return !b.empty() && fs::equivalent(a, b, ec);
}

// "14:30:02.113", or "2027-01-02 14:30:02.113" when `withDate`.
std::string shownTime(std::int64_t us, bool utc, bool withDate)
{
    const std::string text = clipTimeText(us, utc);
    // Position 11 is just past the ten characters of the date and the space after it.
    return withDate ? text : text.substr(11);
}

void printGaps(const std::vector<ClipGap>& gaps, const ClipRequest& request)
{
    // The end of the range is exclusive, so its last microsecond decides the day: 23:00 to the
    // next midnight ends at 23:59:59.999999, is one day, and its gaps are shown without dates.
    const bool spansDays =
        clipTimeText(request.fromUs, request.utc).compare(0, 10, clipTimeText(request.toUs - 1, request.utc), 0, 10)
        != 0;
    for (const ClipGap& gap : gaps) {
        // Rounds to the nearest millisecond: 1499 us gives 1 and 1500 us gives 2. The remainder is
        // printed with three digits, so 2007 ms reads "2.007".
        const std::int64_t ms = (gap.toUs - gap.fromUs + 500) / 1000;
        std::fprintf(stderr, "gap %s to %s (%" PRId64 ".%03d s): %s\n",
                     shownTime(gap.fromUs, request.utc, spansDays).c_str(),
                     shownTime(gap.toUs, request.utc, spansDays).c_str(), ms / 1000, int(ms % 1000),
                     gap.why.c_str());
    }
}

std::string rangeText(const ClipRequest& request)
{
    return clipTimeText(request.fromUs, request.utc) + " to " + clipTimeText(request.toUs, request.utc)
           + (request.utc ? " UTC" : "");
}

} // namespace

int runClip(const ClipRequest& request)
{
    // Declared first so that it is in place before the settings, drive map and index are opened,
    // and is destroyed after them on every return.
    DebugToStandardError debugLines(request.verbose);

    // Checked before the search for logs, so that a mistyped folder is reported at once.
    if (!request.toStdout)
        if (const std::string why = unwritable(request.output); !why.empty()) {
            say("the clip cannot be written to " + request.output + ": " + why);
            return kBadInput;
        }

    settings::IniSettingsStore store(settings::IniSettingsStore::defaultPath(core::keys::kApplication));
    settings::ReadOnlySettings readOnly(store);
    drives::MappedDriveService drives(drives::MappedDriveService::defaultMapPath(),
                                      drives::MappedDriveService::Access::ReadOnly);
    archive::ArchiveIndex index(archive::ArchiveIndex::defaultPath(), archive::ArchiveIndex::Mode::Read);
    ClipSources sources = findClipSources(readOnly, drives, &index, request.fromUs, request.toUs);
    bool indexSaid = false;
    for (const std::string& warning : sources.warnings) {
        say(warning);
        // A warning that holds the index's path has already told of its trouble; the line after
        // the loop then stays out, so that it is not said twice.
        indexSaid = indexSaid || warning.find(index.path()) != std::string::npos;
    }
    if (!index.isOpen() && !indexSaid)
        say(index.problem() + "; times are taken from the logs' names");

    if (!request.toStdout) {
        if (sameFile(request.output, index.path())) {
            say(request.output + " is the archive index; the clip must go elsewhere");
            return kBadInput;
        }
        // Not beside the logs of any drive, selected or not: a clip there could
        // take a log's place, and the folder is the archive's.
        const fs::path folder = fs::path(request.output).has_parent_path() ? fs::path(request.output).parent_path()
                                                                           : fs::path(".");
        // Taken by value because the trailing backslash is cut off the copy.
        for (std::string drive : drives.logicalDrives()) {
            drive.pop_back(); // "C:\" -> "C:"
            const auto logFolder = drives.nativePath(drive + core::kLogFolder);
            // A drive with no native path for its log folder has nothing to compare and is passed
            // over.
            if (logFolder && sameFile(folder, logFolder->string())) {
                say(request.output + " is in the log folder of " + drive + "; the clip must go elsewhere");
                return kBadInput;
            }
        }
    }

    // The logs move into the plan here; from now on they are read from plan.logs, not from
    // sources.
    const ClipPlan plan = planClip(std::move(sources.logs), request.fromUs, request.toUs);
    if (plan.empty()) {
        say("no log covers " + rangeText(request) + "; no clip is made");
        return kNoClip;
    }
    // Decided before writeClip, so an existing file at the output path is left as it was.
    if (request.strict && !plan.gaps.empty()) {
        printGaps(plan.gaps, request);
        say("with --strict a range that logs do not cover whole makes no clip");
        return kNoClip;
    }
    // Widened to 64 bits before multiplying, with sample bits rounded up to whole bytes. At 48000
    // Hz, stereo and 16 bits a second takes 192000 bytes, so 22369 s (about 6 h 12 min) still fits
    // under kLargestWavData and 22370 s does not.
    const std::uint64_t dataBytes = std::uint64_t(plan.frames) * std::uint64_t(plan.format.channels)
                                    * std::uint64_t((plan.format.bitsPerSample + 7) / 8);
    if (request.format == OutputFormat::Wav && dataBytes > kLargestWavData) {
        say("the clip of " + rangeText(request) + " would hold " + std::to_string(dataBytes)
            + " bytes of audio, more than a WAV file can describe; use --format flac");
        return kBadInput;
    }
    if (request.verbose)
        for (const archive::IndexedLog& log : plan.logs)
            say("taking " + log.nativePath + " (" + log.drive + ", from "
                + clipTimeText(log.firstFrameUs, request.utc)
                + (log.precision == archive::TimePrecision::Second ? ", known to the second)" : ")"));

    ClipTarget target;
    target.format = request.format;
    if (request.toStdout)
        target.fd = STDOUT_FILENO;
    else
        target.path = request.output;
    const ClipResult result = writeClip(plan, target);
    if (!result.ok) {
        say("the clip of " + rangeText(request) + " could not be written: " + result.error);
        return kNoClip;
    }
    // These are the gaps after writing, which can be more than the plan's when a log gives less
    // audio than expected.
    printGaps(result.gaps, request);
    // The plan had no gaps if --strict got this far, so a gap here came up during writing. The
    // file is removed; bytes sent to standard output cannot be taken back, and there only the exit
    // status tells.
    if (request.strict && !result.gaps.empty()) {
        std::error_code ec;
        if (!request.toStdout)
            fs::remove(request.output, ec);
        say("with --strict a range that logs do not cover whole makes no clip");
        return kNoClip;
    }
    // Printed only after success, so a script that reads the name can rely on the clip having been
    // written.
    if (!request.toStdout)
        std::printf("%s\n", request.output.c_str());
    return result.gaps.empty() ? kClipComplete : kClipWithGaps;
}

} // namespace clip
