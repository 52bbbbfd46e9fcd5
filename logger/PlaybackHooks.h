#pragma once
// What the record side asks of the playback side, which lives above it: the
// drive choice and the stop of a log refresh the playback list and load the
// newest log. The shell connects these to the log library.

namespace logger {

class PlaybackHooks {
public:
    virtual ~PlaybackHooks() = default;
    // Rescans the log folders and refills the list; true when it shows a log.
    virtual bool rescanLogList() = 0;
    // Loads the selected (newest) log into the player; plays it when asked.
    virtual void loadSelectedLog(bool startPlaying) = 0;
};

} // namespace logger
