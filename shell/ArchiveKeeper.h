#pragma once
// The program's archive index kept up to date: what the logger and the log
// library tell (logger::ArchiveEvents), the audio lost as the status shows it,
// and each alarm change, handed to the index's writer (archive::IndexWriter),
// whose worker does the writing.
//
// Everything here runs on the user-interface thread and waits for nothing: a
// call is a few copies and the writer's queue. The times of the events are the
// context clock's wall clock when they are told. What the writer makes of it
// (a missing, locked or corrupt database) is its own: recording, listing and
// deleting never depend on it.
//
// Audio lost: each rise of the status's FramesLost (logger::StatusWatch) is one
// event with the frames lost since the last, the log being recorded and its
// drive.

#include "alarms/Alarm.h"
#include "archive/IndexWriter.h"
#include "logger/ArchiveEvents.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace logger {
class StatusWatch;
}

namespace shell {

class ArchiveKeeper : public QObject, public logger::ArchiveEvents {
    Q_OBJECT
public:
    ArchiveKeeper(archive::IndexWriter& writer, drives::DriveService& drives, clk::Clock& clock,
                  QObject* parent = nullptr);

    // Audio lost from here on, as `watch` shows it.
    void watchStatus(logger::StatusWatch& watch);
    // A channel for the alarm centre (alarms::AlarmCentre::addChannel) that
    // tells each change to the index; it must not outlive the keeper.
    std::unique_ptr<alarms::AlarmChannel> alarmChannel();

    archive::IndexWriter& writer() { return writer_; }

    void logStarted(const std::string& drive, const std::string& nativePath, int samplesPerSec, int bitsPerSample,
                    int channels) override;
    void firstFrameKnown(const std::string& nativePath, std::int64_t unixMicros, std::uint64_t stream,
                         std::uint64_t streamFrame) override;
    void logFinished(const std::string& recordingPath, const std::string& finishedPath, logger::LogEnd end,
                     std::optional<std::uint64_t> frames) override;
    void logRecovered(const std::string& drive, const std::string& finishedPath) override;
    void logDeleted(const std::string& nativePath, bool byOperator, const std::string& why) override;
    void catalogueChanged(const core::LogCatalogStore& logs) override;

    // How the index names a log's end.
    static archive::LogEnding endingOf(logger::LogEnd end);

private:
    std::int64_t nowUs();

    archive::IndexWriter& writer_;
    drives::DriveService& drives_;
    clk::Clock& clock_;
    std::uint64_t framesLost_ = 0; // as the status last showed them
};

} // namespace shell
