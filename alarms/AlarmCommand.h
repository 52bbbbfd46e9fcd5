#pragma once
// The channel of `[Alarms] Command=`: a program of the administrator's, run at
// each change of an alarm (to send a mail, page someone, open a ticket).
//
// How it is run:
//   - with exactly three arguments: "raised" or "cleared", the alarm's name
//     ("silence"), and the change's one line of text. No shell ever reads
//     them or the path: quotes, ';', '$()' or spaces in the text reach the
//     program as they are, inside its third argument;
//   - with the logger's environment, less NOTIFY_SOCKET, WATCHDOG_PID and
//     WATCHDOG_USEC (a child must never speak to the service manager in the
//     logger's name), plus VELDORAN_ALARM, VELDORAN_STATE, VELDORAN_TEXT,
//     VELDORAN_LOG, VELDORAN_DRIVE, VELDORAN_TIME (ISO 8601 UTC with
//     milliseconds, "2027-01-02T14:30:05.123Z"), VELDORAN_SEQUENCE and one
//     VELDORAN_<FIGURE> per figure (VELDORAN_PEAK_DBFS=-72.1,
//     VELDORAN_SILENT_SECONDS=31), each number written the same in every
//     locale;
//   - standard input /dev/null, standard output /dev/null, standard error a
//     pipe read as it comes (never left to fill and hold the program up), of
//     which the first line is kept for a warning and the rest dropped; no
//     other descriptor of the logger's (a log being written, a socket) is
//     passed on;
//   - in a process group of its own, with every signal at its default and
//     none blocked, so that a script and whatever it starts can be killed as
//     one and behave as they would from a terminal;
//   - one at a time, in the order of the changes: a mail never overtakes the
//     one before. Up to 100 changes wait while one runs; a change beyond that
//     drops the oldest waiting one, with a warning line that names it.
//
// A run that fails is one warning line on the debug channel, and the next
// change runs as usual: the program could not be started (errno's reason),
// it ended with an exit status other than 0 or by a signal (with the first
// line of its standard error, cut to about 200 characters, control
// characters shown as '?'), or it still ran after the time limit (30 s) and
// its process group was killed.
//
// Why posix_spawn and not QProcess: it puts the child in its own process
// group and resets its signals before exec, which QProcess of Qt 6.4 can only
// do through a modifier run between fork and exec, and it returns exec's own
// errno. glibc's posix_spawn holds the caller only until the child has called
// exec (clone with CLONE_VFORK), never while the program runs; its end, its
// standard error and its time limit are then followed by the event loop (a
// pidfd, the pipe, a timer), so deliver() and all of this return at once.
//
// Lives on the user-interface thread. When it goes, a command still running
// is left to finish (the service manager's stop ends what is left of a
// stopped service), and the changes waiting are not run.

#include "alarms/Alarm.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

namespace alarms {

class AlarmCommand : public QObject, public AlarmChannel {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeLimit = std::chrono::seconds(30);
    static constexpr std::size_t kMaxWaiting = 100;

    explicit AlarmCommand(QObject* parent = nullptr);
    // The same with another time limit (a test's second).
    explicit AlarmCommand(std::chrono::milliseconds timeLimit, QObject* parent = nullptr);
    ~AlarmCommand() override;

    // The program to run at each change; "" for none. Checked at once: an
    // absolute path to an executable regular file, else one warning line
    // saying why (not absolute, missing, not executable, a folder) and no
    // command. Another path replaces it; the same path again says nothing
    // again (it is checked again, and only a new reason is a new line).
    // A command running goes on; the changes waiting run the new program.
    void setProgram(const std::string& path);
    // The program that runs now; "" when there is none.
    const std::string& program() const { return program_; }

    // Returns at once: the change runs when those before it have.
    void deliver(const AlarmChange& change) override;

private:
    struct Run;

    void startNext();
    void start(const AlarmChange& change);
    void readStandardError();
    void ended();
    void timedOut();

    std::chrono::milliseconds timeLimit_;
    std::string given_;   // the path last given, usable or not
    std::string refusal_; // why it is not used; "" when it is
    std::string program_;
    std::deque<AlarmChange> waiting_;
    std::unique_ptr<Run> run_;
};

} // namespace alarms
