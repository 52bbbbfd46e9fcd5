// The player widget: commands, state, position and the button bar.

#include "library/MciPlayer.h"

#include "library/FilePlayback.h"
#include "library/PlayerFile.h"
#include "platform/debug/DebugOutput.h"
#include "platform/playback/AudioOutput.h"

#include <QFile>
#include <QHBoxLayout>
#include <QSocketNotifier>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <string>

namespace library {
namespace {

// How far back and step move the position.
constexpr std::int64_t kStepMs = 1000;

struct ButtonLook {
    const char* name;
    const char* text;
    const char* toolTip;
    QStyle::StandardPixmap icon; // SP_CustomBase: none, the text is shown
};

// Row i describes the Button whose value is i: the constructor walks this table and buttons_ with
// one index and passes it on to pressed(), so a change in the order of the enum must be made here
// as well.
constexpr ButtonLook kButtonLooks[MciPlayer::ButtonCount] = {
    {"prevButton", "|<", "Back to the start", QStyle::SP_MediaSkipBackward},
    {"nextButton", ">|", "To the end", QStyle::SP_MediaSkipForward},
    {"playButton", ">", "Play", QStyle::SP_MediaPlay},
    {"pauseButton", "||", "Pause", QStyle::SP_MediaPause},
    {"backButton", "<<", "Back one second", QStyle::SP_MediaSeekBackward},
    {"stepButton", ">>", "On one second", QStyle::SP_MediaSeekForward},
    {"stopButton", "[]", "Stop", QStyle::SP_MediaStop},
    {"recordButton", "o", "Record (this player only plays)", QStyle::SP_CustomBase},
    {"ejectButton", "^", "Eject (close the log)", QStyle::SP_CustomBase},
};

// File names go into the line as the bytes they are.
void writeDebugLine(const std::string& text)
{
    debug::write("Player MCI1: " + text + "\n");
}

} // namespace

MciPlayer::MciPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MCI1"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < ButtonCount; ++i) {
        const ButtonLook& look = kButtonLooks[i];
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(look.name));
        button->setText(QLatin1String(look.text));
        button->setToolTip(QLatin1String(look.toolTip));
        button->setAccessibleName(QLatin1String(look.toolTip));
        if (look.icon != QStyle::SP_CustomBase)
            button->setIcon(style()->standardIcon(look.icon, nullptr, this));
        button->setIconSize(QSize(16, 16));
        // A click leaves the keyboard focus where it was; the bar's buttons never take it from the
        // list or the slider.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] { pressed(static_cast<Button>(i)); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    connect(&statusTimer_, &QTimer::timeout, this, &MciPlayer::statusUpdate);
    // This has to follow the loop, since it dereferences entries of buttons_. The timer then
    // starts with no file open and ticks at the default 200 ms.
    updateButtons();
    updateStatusTimer();
}

// A play cut off here reports no done(), because endPlay() is bypassed. The notifier goes first,
// as it watches a descriptor obtained from the play.
MciPlayer::~MciPlayer()
{
    // The playback thread is gone before the file it reads.
    endWatch_.reset();
    playback_.reset();
}

void MciPlayer::setFileName(const QString& name)
{
    fileName_ = QFile::encodeName(name).toStdString();
}

void MciPlayer::command(const QString& text)
{
    const auto is = [&text](const char* name) { return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("open"))
        open();
    else if (is("close"))
        close();
    else if (is("play"))
        play();
    else if (is("stop"))
        stop(Stopped);
}

int MciPlayer::position() const
{
    if (!file_)
        return 0;
    // While a play exists its own count is the current one; positionFrame_ catches up when the
    // play ends.
    const std::int64_t frame = playback_ ? playback_->heardFrame() : positionFrame_;
    return static_cast<int>(std::min<std::int64_t>(file_->frameToMs(frame), INT_MAX));
}

int MciPlayer::length() const
{
    return file_ ? static_cast<int>(std::min<std::int64_t>(file_->frameToMs(file_->frames()), INT_MAX)) : 0;
}

void MciPlayer::setUpdateInterval(int ms)
{
    updateInterval_ = std::max(ms, 0);
    updateStatusTimer();
}

void MciPlayer::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void MciPlayer::open()
{
    // Any running play is aborted and the mode becomes NotOpen, so both failure returns below
    // leave a closed player. from_ is not touched: a later play still starts where setFrom() put
    // it.
    close();
    if (!deviceType_.isEmpty() && deviceType_.compare(QLatin1String("waveaudio"), Qt::CaseInsensitive) != 0) {
        writeDebugLine("the device type " + deviceType_.toStdString() + " cannot be opened; only waveaudio plays");
        return;
    }
    std::string why;
    file_ = PlayerFile::open(fileName_.native(), why);
    if (!file_) {
        writeDebugLine("the file " + fileName_.native() + " cannot be opened: " + why);
        return;
    }
    positionFrame_ = 0;
    setMode(Stopped);
}

void MciPlayer::close()
{
    if (!file_)
        return;
    // The play was built on *file_, so it must end before the file is released.
    endPlay(Aborted);
    file_.reset();
    positionFrame_ = 0;
    setMode(NotOpen);
}

void MciPlayer::play()
{
    if (!file_)
        return;
    // Does nothing after a stop or pause, where no play exists. Otherwise the old play's code 2 is
    // posted and arrives once the new play is already set up.
    endPlay(Superseded);
    const std::int64_t start = file_->msToFrame(from_);
    positionFrame_ = start;
    playback_ = std::make_unique<FilePlayback>(*file_, start, playback::audioOutput());
    if (playback_->endDescriptor() < 0) {
        writeDebugLine("playing " + fileName_.native() + " failed: no descriptor to learn its end");
        // Drops the play just made and posts code 8. The mode is set explicitly because it may
        // still be Playing from the play that was superseded above.
        endPlay(Failure);
        setMode(Stopped);
        return;
    }
    endWatch_ = std::make_unique<QSocketNotifier>(playback_->endDescriptor(), QSocketNotifier::Read);
    connect(endWatch_.get(), &QSocketNotifier::activated, this, &MciPlayer::playEnded);
    setMode(Playing);
}

// From Playing, the play ends with code 4 and the mode becomes the one given. From Paused, a stop
// changes just the mode: no play exists, so no done() follows. In the other modes nothing happens.
void MciPlayer::stop(Mode after)
{
    if (mode_ == Playing) {
        endPlay(Aborted);
        setMode(after);
    } else if (mode_ == Paused && after == Stopped) {
        setMode(Stopped);
    }
}

void MciPlayer::seekTo(std::int64_t frame)
{
    if (!file_)
        return;
    frame = std::clamp<std::int64_t>(frame, 0, file_->frames());
    // Set before the branch because play() takes its start from from_. During a play, a seek is
    // therefore a new play, and the old one reports Superseded.
    from_ = static_cast<int>(std::min<std::int64_t>(file_->frameToMs(frame), INT_MAX));
    if (mode_ == Playing) {
        play();
    } else {
        // At a whole millisecond, so that position() and from() agree.
        positionFrame_ = file_->msToFrame(from_);
    }
}

void MciPlayer::endPlay(int code)
{
    if (!playback_)
        return;
    // The order matters: the notifier goes while its descriptor still exists, the heard frame is
    // read once the play has stopped and can no longer advance, and only then is the play
    // destroyed.
    endWatch_.reset();
    playback_->stop();
    positionFrame_ = playback_->heardFrame();
    playback_.reset();
    postDone(code);
}

void MciPlayer::playEnded()
{
    // A copy, so it can still be read after playback_ is reset below. Without an outcome the play
    // is left running and nothing is reported.
    const auto outcome = playback_ ? playback_->outcome() : std::nullopt;
    if (!outcome)
        return;
    endWatch_.reset();
    positionFrame_ = outcome->finished ? file_->frames() : playback_->heardFrame();
    playback_.reset();
    setMode(Stopped);
    if (!outcome->finished)
        writeDebugLine("playing " + fileName_.native() + " failed: " + outcome->why);
    // Emitted directly, not posted, and as the last step: mode and position are settled by now, so
    // a handler may open another file or start the next play from inside it.
    emit done(outcome->finished ? Successful : Failure);
}

void MciPlayer::postDone(int code)
{
    // Runs from the event loop, so mode() in a handler may already belong to a later command. With
    // this as the context object, a call still pending when the player is destroyed is dropped.
    QMetaObject::invokeMethod(this, [this, code] { emit done(code); }, Qt::QueuedConnection);
}

void MciPlayer::pressed(Button which)
{
    // Play, Pause and Stop act on the play at its position: the button event,
    // on which the panel takes the position back to the start, is not theirs.
    if (which != PlayButton && which != Pause && which != StopButton)
        emit buttonClicked(which);
    // Where the position-moving buttons lead; nothing moves while closed.
    const auto shifted = [this](std::int64_t ms) {
        // Counts from position(), not from(), so a buttonClicked() handler that sets from() to 0
        // does not disturb it. At 400 ms, Back gives max(-600, 0), the start; a Step beyond the
        // end is cut to the last frame by seekTo().
        return file_ ? file_->msToFrame(std::max<std::int64_t>(position() + ms, 0)) : 0;
    };
    switch (which) {
    case Prev: seekTo(0); break;
    case Next: seekTo(file_ ? file_->frames() : 0); break;
    case PlayButton: play(); break;
    case Pause: stop(Paused); break;
    case Back: seekTo(shifted(-kStepMs)); break;
    case Step: seekTo(shifted(kStepMs)); break;
    case StopButton: stop(Stopped); break;
    case Record: break;
    case Eject: close(); break;
    case ButtonCount: break;
    }
}

void MciPlayer::setMode(Mode mode)
{
    mode_ = mode;
    updateButtons();
    updateStatusTimer();
}

void MciPlayer::updateButtons()
{
    const bool open = mode_ != NotOpen;
    const bool playing = mode_ == Playing;
    for (Button b : {Prev, Next, Back, Step, Eject})
        buttons_[b]->setEnabled(open);
    // Play is available when stopped or paused. While paused the Stop button is off, though the
    // command "stop" still turns Paused into Stopped.
    buttons_[PlayButton]->setEnabled(open && !playing);
    buttons_[Pause]->setEnabled(playing);
    buttons_[StopButton]->setEnabled(playing);
    buttons_[Record]->setEnabled(false);
}

void MciPlayer::updateStatusTimer()
{
    if (updateInterval_ == 0) {
        statusTimer_.stop();
        return;
    }
    // Restarting a running timer begins its interval anew, and setMode() comes through here at
    // each change of mode, so an unchanged interval is left to run on.
    if (!statusTimer_.isActive() || statusTimer_.interval() != updateInterval_)
        statusTimer_.start(updateInterval_);
}

} // namespace library
