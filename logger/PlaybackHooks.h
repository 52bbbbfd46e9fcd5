#pragma once
// What the record side asks of the playback side, which lives above it: the
// drive choice and the stop of a log refresh the playback list and load the
// newest log, and auto-delete releases the log the player holds. The shell
// connects these to the log library.

#include <cstddef>

namespace logger {

class PlaybackHooks {
public:
    virtual ~PlaybackHooks() = default;
    // Rescans the log folders and refills the list; true when it shows a log.
    virtual bool rescanLogList() = 0;
    // Loads the selected (newest) log into the player; plays it when asked.
    virtual void loadSelectedLog(bool startPlaying) = 0;
    // Closes the player, so that the log it holds open is released: deleting a
    // log that is still open would free none of its space. A side without a
    // player has nothing to release.
    virtual void closePlayer() {}
    // The logs the list holds: the catalogue's size, or 0 when its last
    // refresh found none (the catalogue then still holds the last ones found).
    // A side without a list holds none.
    virtual std::size_t logCount() const { return 0; }
};

} // namespace logger
