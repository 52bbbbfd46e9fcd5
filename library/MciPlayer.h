#pragma once
// The player `MCI1` of the playback panel: plays one log at a time on the sound
// output (platform/playback), with its own button bar.
//
// Driven by string commands: "Open" opens fileName (the file is held open,
// so a log cannot vanish under a play, until "close"); "play" starts at
// from() and returns at once; "stop" keeps the position; "close" releases the
// file. Commands are compared without regard to case; any other text is
// ignored. A play or stop on a closed player does nothing.
//
// Audio goes out on a playback thread (FilePlayback); every signal is emitted
// on the thread that owns the widget. Commands never wait for a play to finish
// whatever wait() says: wait is kept only for the callers that set it. A
// command that ends a play (stop, pause, close, another play) still returns at
// once: the device's remaining audio is dropped, not played out.
//
// done(code) reports how every play ended: 1 when it reached the end of the
// file, 2 when another play superseded it, 4 when a stop, pause or close
// aborted it, 8 when the device or the file failed (with a line on the debug
// channel). The codes for superseded and aborted plays are posted, so a
// handler never runs inside the command that caused them.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

class QSocketNotifier;
class QToolButton;

namespace library {

class FilePlayback;
class PlayerFile;

class MciPlayer : public QWidget {
    Q_OBJECT
public:
    enum Mode {
        NotOpen = 524,
        Stopped = 525,
        Playing = 526,
        Paused = 529,
    };
    enum NotifyCode {
        Successful = 1,
        Superseded = 2,
        Aborted = 4,
        Failure = 8,
    };
    // The button bar from left to right; buttonClicked() carries these, and
    // is emitted before the button acts, by every button but Play, Pause and
    // Stop (which act on the play where it stands). Prev, Next, Back and Step move
    // the position and from() to the start, the end, one second back or on (a
    // play goes on from there; from the end it ends at once); Play is the
    // command "play", Pause stops keeping the position in mode 529, Stop is
    // "stop", Eject is "close". Record is always disabled: this player only
    // plays.
    enum Button { Prev, Next, PlayButton, Pause, Back, Step, StopButton, Record, Eject, ButtonCount };

    explicit MciPlayer(QWidget* parent = nullptr);
    ~MciPlayer() override;

    // Only "waveaudio" (or nothing) opens: a log is wave audio.
    void setDeviceType(const QString& type) { deviceType_ = type; }
    QString deviceType() const { return deviceType_; }
    // The file as the file system names it, byte for byte.
    void setFileName(const std::filesystem::path& path) { fileName_ = path; }
    // A name given as text is the file system's encoding of that text.
    void setFileName(const QString& name);
    const std::filesystem::path& fileName() const { return fileName_; }

    void command(const QString& text);

    // Milliseconds from the start of the file at which the next play starts;
    // past the end, the play ends at once (as having reached the end).
    void setFrom(int ms) { from_ = ms; }
    int from() const { return from_; }
    void setWait(bool wait) { wait_ = wait; }
    bool wait() const { return wait_; }
    void setTag(const QString& tag) { tag_ = tag; }
    QString tag() const { return tag_; }
    // Kept and returned as set; it changes nothing.
    void setNotify(int notify) { notify_ = notify; }
    int notify() const { return notify_; }

    Mode mode() const { return mode_; }
    // Milliseconds from the start of the file to what the listener hears now
    // while playing; where playing stopped or paused; the file's length after a
    // play reached the end; 0 after an open and while closed.
    int position() const;
    // Of the open file; 0 while closed.
    int length() const;

    // Milliseconds between statusUpdate() signals, open or closed; 0 stops them.
    void setUpdateInterval(int ms);
    int updateInterval() const { return updateInterval_; }

    void SetFocus();

    QToolButton* button(Button which) const { return buttons_[which]; }

signals:
    void done(int notifyCode);
    void statusUpdate();
    void buttonClicked(int button);

private:
    void open();
    void close();
    void play();
    void stop(Mode after);
    // Moves the position (and from()) while open; a play goes on from there.
    void seekTo(std::int64_t frame);
    // Ends the running play, keeping where it was heard; reports code if any.
    void endPlay(int code);
    // The running play has ended by itself (its end descriptor is readable).
    void playEnded();
    void postDone(int code);
    void pressed(Button which);
    void setMode(Mode mode);
    void updateButtons();
    void updateStatusTimer();

    QString deviceType_ = QStringLiteral("waveaudio");
    std::filesystem::path fileName_;
    QString tag_;
    int from_ = 0;
    bool wait_ = false;
    int notify_ = 0;
    int updateInterval_ = 200;
    Mode mode_ = NotOpen;

    std::unique_ptr<PlayerFile> file_;
    std::unique_ptr<FilePlayback> playback_;
    // Watches the running play's end descriptor; goes before the play does.
    std::unique_ptr<QSocketNotifier> endWatch_;
    // The heard frame while no play runs.
    std::int64_t positionFrame_ = 0;

    QTimer statusTimer_;
    std::array<QToolButton*, ButtonCount> buttons_{};
};

} // namespace library
