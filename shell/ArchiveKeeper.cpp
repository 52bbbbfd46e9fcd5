/*
 * Turns log events, rises in the lost-frame count and alarm changes into calls on one shared index
 * writer, with times as Unix microseconds. The only state that changes here is the lost-frame
 * count last seen, which watchStatus() sets and its handler moves along. A catalogue change goes
 * over as a function instead of a finished list: drive folders are resolved first, and the
 * function builds the paths later from its own copies.
 */
#include "shell/ArchiveKeeper.h"

#include "logger/StatusWatch.h"
#include "platform/ascii/AsciiText.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace shell {
namespace {

class IndexAlarmChannel : public alarms::AlarmChannel {
public:
    IndexAlarmChannel(archive::IndexWriter& writer) : writer_(writer) {}

    void deliver(const alarms::AlarmChange& change) override
    {
        // The change brings its own time in milliseconds, so the index gets the moment of the
        // change, not of this call: 1500 ms becomes 1500000 us.
        writer_.alarmChanged(change.raised, alarms::alarmName(change.kind), change.text, change.log, change.drive,
                             change.unixMs * 1000);
    }

private:
    archive::IndexWriter& writer_;
};

} // namespace

ArchiveKeeper::ArchiveKeeper(archive::IndexWriter& writer, drives::DriveService& drives, clk::Clock& clock,
                             QObject* parent)
    : QObject(parent), writer_(writer), drives_(drives), clock_(clock)
{
}

void ArchiveKeeper::watchStatus(logger::StatusWatch& watch)
{
    // Taken before connecting, so frames lost earlier are not reported as a new loss.
    framesLost_ = watch.status().framesLost;
    connect(&watch, &logger::StatusWatch::changed, this, [this](const core::LoggerStatus& status) {
        // The counts are unsigned, so a fall must not reach the subtraction below, where it would
        // wrap to a huge loss. From 100, a status of 130 reports 30; a fall to 0 reports nothing,
        // and a later 5 reports 5.
        if (status.framesLost <= framesLost_) {
            framesLost_ = status.framesLost; // a count that started again
            return;
        }
        const std::uint64_t lost = status.framesLost - framesLost_;
        framesLost_ = status.framesLost;
        writer_.audioLost(static_cast<std::int64_t>(lost), status.currentLog, status.recordingDrive, nowUs());
    });
}

std::unique_ptr<alarms::AlarmChannel> ArchiveKeeper::alarmChannel()
{
    return std::make_unique<IndexAlarmChannel>(writer_);
}

std::int64_t ArchiveKeeper::nowUs()
{
    return clock_.now().toMSecsSinceEpoch() * 1000;
}

archive::LogEnding ArchiveKeeper::endingOf(logger::LogEnd end)
{
    switch (end) {
    case logger::LogEnd::RolledOver:
        return archive::LogEnding::Rollover;
    case logger::LogEnd::Stopped:
        return archive::LogEnding::Stop;
    case logger::LogEnd::Closed:
        return archive::LogEnding::Exit;
    }
    // With no default above, a value outside the named ends comes here.
    return archive::LogEnding::Unknown;
}

void ArchiveKeeper::logStarted(const std::string& drive, const std::string& nativePath, int samplesPerSec,
                               int bitsPerSample, int channels)
{
    writer_.logStarted({drive, nativePath, samplesPerSec, bitsPerSample, channels}, nowUs());
}

void ArchiveKeeper::firstFrameKnown(const std::string& nativePath, std::int64_t unixMicros, std::uint64_t stream,
                                    std::uint64_t streamFrame)
{
    writer_.firstFrameKnown(nativePath, unixMicros, stream, streamFrame);
}

void ArchiveKeeper::logFinished(const std::string& recordingPath, const std::string& finishedPath,
                                logger::LogEnd end, std::optional<std::uint64_t> frames)
{
    // An absent frame count is passed as 0, the same as a log with no frames.
    writer_.logFinished(recordingPath, finishedPath, endingOf(end), frames ? static_cast<std::int64_t>(*frames) : 0,
                        nowUs());
}

void ArchiveKeeper::logRecovered(const std::string& drive, const std::string& finishedPath)
{
    writer_.logRecovered(drive, finishedPath, nowUs());
}

void ArchiveKeeper::logDeleted(const std::string& nativePath, bool byOperator, const std::string& why)
{
    writer_.logDeleted(nativePath, byOperator, why, nowUs());
}

void ArchiveKeeper::catalogueChanged(const core::LogCatalogStore& logs)
{
    // Each drive's folder is mapped here, once; the paths of the logs are made
    // on the writer's thread from a copy of the compact catalogue (a year of
    // one-minute logs is half a million entries, and a refresh comes with
    // every rollover).
    std::vector<std::optional<std::string>> folders;
    std::vector<std::string> driveNames;
    for (const std::string& drive : logs.drives()) {
        driveNames.emplace_back(ascii::trim(drive, " "));
        const auto native = drives_.nativePath(driveNames.back() + core::kLogFolder);
        // A drive without a native path still takes a slot, so that folders and driveNames keep
        // the same positions as logs.drives().
        folders.push_back(native ? std::optional<std::string>(native->string()) : std::nullopt);
    }
    // Everything is captured by value and `this` is not, so the function needs neither the keeper
    // nor the caller's catalogue when it runs.
    writer_.catalogueChangedFrom([logs, folders = std::move(folders), driveNames = std::move(driveNames)] {
        std::vector<archive::ListedLog> listed;
        listed.reserve(logs.size());
        for (std::size_t k = 0; k < logs.size(); ++k) {
            const std::size_t number = logs.driveNumber(k);
            // Logs on an unresolved drive are left out: with folders {"/a", none}, a log of drive
            // 0 named "x" is listed as "/a/x", and one of drive 1 is skipped.
            if (number >= folders.size() || !folders[number])
                continue;
            std::string path = *folders[number];
            path += '/';
            path += logs.name(k);
            listed.push_back({driveNames[number], std::move(path)});
        }
        return listed;
    });
}

} // namespace shell
