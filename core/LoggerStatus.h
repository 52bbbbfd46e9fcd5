#pragma once
// The running logger's status as monitoring reads it: what the logger makes of
// its state once a second (logger/StatusWatch.h) and the command service
// serves on the session bus (remote/bus/CommandBus.h, interface
// org.veldoran.Status, properties of the same names).

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct LoggerStatus {
    // A log is being recorded: the capture control records into its file.
    bool recording = false;
    // The native path of the file being recorded, under its recording name
    // ("/home/ann/Veldoran Log Data/960612143005 .wav"; it gets its finished
    // name at the stop); "" when no log is recorded.
    std::string currentLog;
    // The drive of the log being recorded ("C:"); "" when none is.
    std::string recordingDrive;
    // Unix time (seconds) of the start of the log being recorded; 0 when none is.
    std::int64_t logStarted = 0;
    // The recording time the selected drives still hold, in whole seconds, as
    // the record panel's "Available time" has it; never below 0.
    std::int64_t secondsAvailable = 0;
    // Audio frames lost since the program started (wavein/LostAudio.h).
    std::uint64_t framesLost = 0;
    // Logs in the catalogue; 0 when the last refresh of the list found none.
    std::uint32_t logCount = 0;
    // dBFS of the loudest sample of the last second of recorded audio, in
    // hundredths; -144 for digital silence and when no log is recorded.
    double peak = -144.0;
    // Seconds of recorded audio since the input last rose above -60 dBFS (or
    // since the recording began, when it has not); 0 when no log is recorded.
    // A rollover goes on counting: the next log goes on with the same input.
    std::uint32_t silentSeconds = 0;
    // Audio reaches the log: false once a log being recorded has received no
    // audio for two seconds (its audio data stopped growing; the first two
    // seconds of a recording count as received), true again with the next
    // audio that reaches it; true when no log is recorded. A rollover carries
    // it on: the next log goes on with the same input.
    bool inputOk = true;
    // The names of the alarms raised now, in the order they were raised
    // ("silence", "stopped", "audio-lost", "space", "clipping"; see
    // alarms/Alarm.h); empty when none is.
    std::vector<std::string> alarms;

    bool operator==(const LoggerStatus&) const = default;
};

} // namespace core
