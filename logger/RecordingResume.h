#pragma once
// A recording that the program stopped, not the operator, resumed as soon as
// it can be.
//
// The operator's intent is the last request of the one command path: a start
// (the Start button, a trigger, STARTRECORD, --record) wants recording, a stop
// (the Stop button, a trigger, STOPRECORD) or the window's closing does not.
// When the recorder settles idle while recording is wanted (no sound input, no
// room on any selected drive, a log folder that cannot be made, a rollover
// whose next log could not start), that is an outage: one warning line says
// why recording stopped, and a start is tried again every 10 s (at once, within
// a second, when the cause was room and a selected drive has room again). The
// first log that starts ends the outage with one warning line. A stop request
// ends it silently: the operator's stop is never undone.
//
// The outage begins where the recorder settles idle, or earlier, as soon as
// a failure is noted while recording is wanted and the control records no log:
// a start or rollover that found no room says so with a "NO MORE SPACE" box,
// which waits for the operator, and the outage (its line, its tries, its
// alarm) does not wait with it. While it lasts, outageReason() says why, and
// outageBegan and outageEnded tell a monitor when it begins and ends (a stop
// request ends it as well).
//
// Within an outage "NO MORE SPACE" is shown once, not once per try, and the
// lines that the tries write (the drive choice's, the capture control's, the
// start's) go through a RepeatLimit: a retry that keeps failing writes at most
// one line a minute after the first failure's.

#include "logger/DriveChoice.h"
#include "platform/debug/RepeatLimit.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <string>

class QTimer;

namespace logger {

struct LoggerContext;

class RecordingResume : public QObject {
    Q_OBJECT
public:
    // Why the last start did not record.
    enum class Cause { NoRoom, Other };

    explicit RecordingResume(LoggerContext& ctx, QObject* parent = nullptr);

    // The operator's last request: true for a start, false for a stop or the
    // window's closing (which also ends an outage, without a line).
    void setWanted(bool wanted);
    bool wanted() const { return wanted_; }
    bool inOutage() const { return outage_; }
    // Why recording stopped, as the outage's line says it; "" outside an outage.
    std::string outageReason() const;

    // The reason of a start that did not record, for the outage's line; it
    // begins the outage when recording is wanted and no log runs.
    void noteFailure(Cause cause, std::string why);
    // The recorder has settled (no path under way): a log runs, or not.
    void settle(bool recording);

    // How the drive choice of a start may say that no drive has room: the box
    // once per outage (noteBoxShown after it), then only the debug line.
    WhenNoRoom whenNoRoom() const { return boxShown_ ? WhenNoRoom::SayNothing : WhenNoRoom::SayNoMoreSpace; }
    void noteBoxShown() { boxShown_ = true; }

    // The limit the recorder's paths write through while recording is wanted:
    // noting lines outside an outage, holding repeats back within one.
    debug::RepeatLimit& lines() { return lines_; }

    QTimer* retryTimer() const { return retry_; }
    QTimer* roomTimer() const { return room_; }

signals:
    // Time to try again: the recorder answers with a start, if it is idle.
    void retryDue();
    // An outage has begun (`why` as outageReason() gives it), or has ended,
    // by a log that started or by a stop request.
    void outageBegan(const QString& why);
    void outageEnded();

private:
    void checkRoom();
    void beginOutage();
    void endOutage();

    LoggerContext& ctx_;
    QTimer* retry_; // every 10 s during an outage
    QTimer* room_;  // every second while the outage's cause is room
    debug::RepeatLimit lines_;
    bool wanted_ = false;
    bool outage_ = false;
    bool boxShown_ = false;
    Cause cause_ = Cause::Other;
    std::string why_;
    std::chrono::steady_clock::time_point since_;
};

} // namespace logger
