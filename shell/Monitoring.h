#pragma once
// The running logger's alarms, fed from what the logger knows, and the status
// for monitoring with its Alarms filled in.
//
// Owns the alarm centre (alarms/AlarmCentre.h) and its channels, the command
// and the webhook of [Alarms] (alarms/AlarmCommand.h, WebhookSender.h). Feeds it one
// reading (alarms::Reading) after every update of the status watch (once a
// second, the level measured, and after each change of the recorder's
// state), and one at once when an outage of the recording begins or ends, so
// `stopped` is raised within a second of the outage even while a "NO MORE
// SPACE" box waits for the operator; a log whose file went while it recorded
// is told to the centre as an interruption. While an outage lasts the reading
// records no log, whatever the status last measured: the recorder has found
// that none runs.
//
// [Alarms] is read at the construction and again whenever the settings file
// changes: its folder and the file are watched (the store replaces the file by
// a rename, which ends a watch of the file alone), changes a quarter of a
// second apart are taken as one, and the section is put into force only when
// its values differ from those in force. A value refused is one warning line
// (see alarms/AlarmSettings.h) when the file has changed and that refusal was
// not among those of the file as read before; an unchanged file, or a value
// refused again, says nothing again. The silence
// level goes to the status watch, which measures quietSeconds against it.
//
// statusChanged carries the watch's status with the names of the alarms raised
// now, whenever either differs from what was published last: what the command
// service serves on the bus (remote::CommandBus::publishStatus).
//
// Everything here runs on the user-interface thread and waits for nothing: a
// reading is a few copies, and the channels hand their work elsewhere.

#include "alarms/AlarmCentre.h"
#include "alarms/AlarmSettings.h"
#include "core/LoggerStatus.h"
#include "platform/clock/Clock.h"
#include "platform/settings/SettingsStore.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace alarms {
class AlarmCommand;
class WebhookSender;
}
namespace logger {
class LogRecorder;
class StatusWatch;
}

namespace shell {

class Monitoring : public QObject {
    Q_OBJECT
public:
    // `settingsPath`: the file `store` keeps (IniSettingsStore::path()).
    Monitoring(settings::SettingsStore& store, std::string settingsPath, clk::Clock& clock,
               logger::LogRecorder& recorder, logger::StatusWatch& watch, QObject* parent = nullptr);
    ~Monitoring() override;

    alarms::AlarmCentre& centre() { return *centre_; }
    // The status last published.
    const core::LoggerStatus& status() const { return published_; }

    // The logger's start-up is over (its drives measured, its settings in
    // force): readings are taken from here on. Before, the status is
    // published as the watch has it and no alarm is raised on figures not yet
    // measured (no recording time before the drives are). The settings file
    // is read again, and watched from here on if the start-up made it.
    void start();

    // [Alarms] read again from the store and put into force when it differs
    // (what a change of the file does, after its quarter of a second).
    void readSettings();

signals:
    void statusChanged(const core::LoggerStatus& status);

private:
    void observe(bool levelMeasured);
    void publish();
    void watchSettingsFile();
    void apply(const alarms::AlarmSettings& settings);
    // The context clock's counter, carried past its wraps.
    std::uint64_t steadyMs();

    settings::SettingsStore& store_;
    std::string settingsPath_;
    clk::Clock& clock_;
    logger::LogRecorder& recorder_;
    logger::StatusWatch& watch_;
    alarms::AlarmCentre* centre_;
    alarms::AlarmCommand* command_ = nullptr; // owned by the centre
    alarms::WebhookSender* webhook_ = nullptr; // owned by the centre
    QFileSystemWatcher* watcher_;
    QTimer* settle_; // the quarter of a second that gathers a file's changes
    bool haveSettings_ = false;
    bool started_ = false;
    // What the file was when last read (its size, times and inode, as text),
    // and the refusals last said.
    std::string fileStamp_;
    std::vector<std::string> refusalsSaid_;
    core::LoggerStatus published_;
    bool publishedOnce_ = false;
    std::uint32_t lastCounter_ = 0;
    std::uint64_t steady_ = 0;
    bool counterRead_ = false;
};

} // namespace shell
