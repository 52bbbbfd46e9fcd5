#pragma once
// Waiting on the event loop, a record of the player's completion events with
// when they arrived, and the fake sound output installed for a test.

#include "library/MciPlayer.h"
#include "platform/playback/AudioOutput.h"
#include "platform/playback/testing/FakeAudioOutput.h"
#include "tests/support/EventLoop.h"

#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace player_test {

using testsupport::runFor;
using testsupport::runUntil;

// Every done() of a player, with the milliseconds since the record was made
// (or since restart()), and the mode the player had when it came.
class DoneRecord {
public:
    struct Event {
        int code;
        qint64 atMs;
        int modeThen;
    };

    explicit DoneRecord(library::MciPlayer& player)
    {
        clock_.start();
        QObject::connect(&player, &library::MciPlayer::done, &context_, [this, &player](int code) {
            events_.push_back({code, clock_.elapsed(), player.mode()});
        });
    }

    void restart() { clock_.restart(); }
    qint64 elapsed() const { return clock_.elapsed(); }
    const std::vector<Event>& events() const { return events_; }
    std::vector<int> codes() const
    {
        std::vector<int> codes;
        for (const Event& e : events_)
            codes.push_back(e.code);
        return codes;
    }
    bool has(int code) const
    {
        for (const Event& e : events_)
            if (e.code == code)
                return true;
        return false;
    }
    // Waits up to ms for a done(code).
    bool waitFor(int code, int ms) const
    {
        return runUntil([this, code] { return has(code); }, ms);
    }

private:
    QObject context_; // disconnects when the record goes first
    QElapsedTimer clock_;
    std::vector<Event> events_;
};

// The fake sound output, in place of ALSA for as long as this lives.
class FakeOutputInstalled {
public:
    FakeOutputInstalled() : before_(playback::setAudioOutputForTesting(&device)) {}
    ~FakeOutputInstalled() { playback::setAudioOutputForTesting(before_); }
    FakeOutputInstalled(const FakeOutputInstalled&) = delete;
    FakeOutputInstalled& operator=(const FakeOutputInstalled&) = delete;

    playback::FakeAudioOutput device;

private:
    playback::AudioOutput* before_;
};

} // namespace player_test
