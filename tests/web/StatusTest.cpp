// The live status: what a running logger serves on the session bus, as the
// server reads it once a second and pushes it to the page as server-sent
// events, and {"running":false} while no logger answers.

#include "tests/web/EventStream.h"
#include "tests/web/ServedArchive.h"
#include "tests/web/ServedStatus.h"

#include <QJsonArray>
#include <QJsonObject>

namespace webtest {
namespace {

using namespace std::chrono_literals;

// What the program serves while it records, its log in the archive's folder.
core::LoggerStatus recording(const std::filesystem::path& logFolder)
{
    core::LoggerStatus status;
    status.recording = true;
    status.currentLog = (logFolder / "270102143000 .wav").string();
    status.recordingDrive = "C:";
    status.logStarted = 1798900200;
    status.secondsAvailable = 123456;
    status.framesLost = 0;
    status.logCount = 812;
    status.peak = -12.5;
    status.silentSeconds = 0;
    status.inputOk = true;
    status.alarms = {"silence"};
    return status;
}

TEST_F(ServedArchive, theEventsFollowTheLoggersStatusOnTheBus)
{
    const QJsonObject notRunning{{"running", false}};
    EventStream stream(client(), withToken());
    EXPECT_EQ(stream.waitFor([](const QJsonObject&) { return true; }, 5s), notRunning) << stream.text();
    EXPECT_EQ(stream.status(), 200);
    EXPECT_EQ(stream.contentType().rfind("text/event-stream", 0), 0u) << stream.contentType();
    const httplib::Result none = get("/api/status");
    ASSERT_TRUE(none);
    EXPECT_EQ(jsonOf(none->body).object(), notRunning) << none->body;

    core::LoggerStatus status = recording(archive().logFolder());
    const QJsonObject expected{
        {"running", true},        {"recording", true},   {"drive", "C:"},
        {"log", "270102143000 .wav"}, {"logStarted", 1798900200}, {"secondsAvailable", 123456},
        {"framesLost", 0},        {"logCount", 812},     {"peak", -12.5},
        {"silentSeconds", 0},     {"inputOk", true},     {"alarms", QJsonArray{"silence"}},
    };
    {
        ServedStatus served(bus());
        ASSERT_EQ(served.problem(), "");
        served.publish(status);
        const QJsonObject seen = stream.waitFor([](const QJsonObject& data) { return data.value("running").toBool(); }, 5s);
        EXPECT_EQ(seen, expected) << stream.text();
        const httplib::Result now = get("/api/status");
        ASSERT_TRUE(now);
        EXPECT_EQ(jsonOf(now->body).object(), expected) << now->body;

        // A change reaches the page within two seconds: the server reads the
        // bus once a second.
        status.peak = -6.25;
        status.silentSeconds = 3;
        status.logCount = 813;
        status.alarms = {};
        served.publish(status);
        QJsonObject changed = expected;
        changed["peak"] = -6.25;
        changed["silentSeconds"] = 3;
        changed["logCount"] = 813;
        changed["alarms"] = QJsonArray{};
        EXPECT_EQ(stream.waitFor([](const QJsonObject& data) { return data.value("peak").toDouble() == -6.25; }, 2s),
                  changed)
            << stream.text();
    }
    EXPECT_EQ(stream.waitFor([](const QJsonObject& data) { return !data.value("running").toBool(); }, 5s), notRunning)
        << "the logger gone: " << stream.text();
}

} // namespace
} // namespace webtest
