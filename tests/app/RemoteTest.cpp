// The remote inputs in the main window: commands from other programs over a
// private session bus, and the trigger inputs, each reaching the same start,
// stop and player commands as the buttons, with the real capture control and
// player on the private sound server.

#include "tests/support/program/AppFixture.h"

#include "library/MciPlayer.h"
#include "library/PlaybackList.h"
#include "remote/bus/CommandBus.h"
#include "remote/triggers/TriggerHandler.h"
#include "tests/support/bus/PrivateBus.h"

#include <QDBusMessage>

namespace {

using library::MciPlayer;

class Remote : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        if (!haveSoundServer())
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    }
    std::size_t namesOfLength(std::size_t length) const
    {
        const auto names = logNames();
        return static_cast<std::size_t>(
            std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.size() == length; }));
    }
};

TEST_F(Remote, commandsOverTheSessionBusStartStopAndPlay)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    writeLog("960612100200  - 100203.wav", 3);
    auto window = makeWindow();
    window->load();
    remote::CommandBus service(*window);
    ASSERT_TRUE(service.serve(bus.connect(), [] {}));
    QDBusConnection client = bus.connect();
    auto execute = [&](const QString& command) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.veldoran.VELDORAN", "/VELDORAN", "org.veldoran.Dde",
                                                           "Execute");
        call << command;
        const QDBusMessage reply = callWhileServing(client, call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command.toStdString();
    };

    // Right after start-up the newest log is loaded: STARTPLAY plays it.
    execute("STARTPLAY");
    EXPECT_EQ(window->player().mode(), MciPlayer::Playing);
    execute("stopplay");
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);
    execute("STARTPLAY"); // the log was released: nothing plays
    EXPECT_EQ(window->player().mode(), MciPlayer::NotOpen);

    for (const char* ignored : {"STARTRECORD\r\n", "START RECORD", "[STARTRECORD]"})
        execute(ignored);
    EXPECT_FALSE(window->captureControl().recording());
    execute("  startRecord ");
    EXPECT_TRUE(window->captureControl().recording());
    execute("STARTRECORD"); // the drive choice runs; no second log
    EXPECT_EQ(namesOfLength(17), 1u);
    runFor(1000);
    execute("STOPRECORD");
    EXPECT_FALSE(window->captureControl().recording());
    EXPECT_EQ(namesOfLength(17), 0u);
    EXPECT_EQ(namesOfLength(26), 2u);
    EXPECT_EQ(window->playbackList().count(), 4); // the new log is listed, under a heading of today
}

TEST_F(Remote, triggersWithTheDefaultAssignmentStartStopPlayAndStop)
{
    auto window = makeWindow();
    window->load();
    auto& actions = window->state().triggerActions;
    actions = {1, 2, 3, 4};
    remote::TriggerHandler triggers(actions, *window);

    triggers.onTrigger(1);
    EXPECT_TRUE(window->captureControl().recording());
    triggers.onTrigger(1); // a start while recording starts no second log
    EXPECT_EQ(namesOfLength(17), 1u);
    runFor(1500);
    triggers.onTrigger(2);
    EXPECT_FALSE(window->captureControl().recording());
    ASSERT_EQ(namesOfLength(26), 1u); // finished, listed and loaded
    EXPECT_EQ(window->playbackList().count(), 2);

    MciPlayer& player = window->player();
    triggers.onTrigger(3);
    EXPECT_EQ(player.mode(), MciPlayer::Playing);
    runFor(600);
    triggers.onTrigger(4);
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
    const int kept = player.position();
    EXPECT_GT(kept, 200);
    runFor(300);
    triggers.onTrigger(3); // continues from where it stopped
    runFor(100);
    EXPECT_GE(player.position(), kept - 100);
    triggers.onTrigger(4);

    actions = {0, 0, 0, 0}; // "[INACTIVE]": nothing, whatever the state
    for (int input = 1; input <= 4; ++input)
        triggers.onTrigger(input);
    EXPECT_FALSE(window->captureControl().recording());
    EXPECT_EQ(player.mode(), MciPlayer::Stopped);
}

} // namespace
