// How the server starts, stops and shares itself out: a port already taken is
// said and ends it, at most 64 status streams are open at once, and a stop
// ends the open streams and the program with status 0. Each test but the
// first starts a server of its own over the same archive.

#include "tests/web/EventStream.h"
#include "tests/web/RawConnection.h"
#include "tests/web/ServedArchive.h"

#include <thread>

namespace webtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OwnServer : public ServedArchive {
protected:
    // A second server over the archive, its streams' files in a folder of its own.
    std::unique_ptr<WebServer> startOwn(const std::string& name)
    {
        fs::create_directories(work() / name);
        auto own = std::make_unique<WebServer>(work() / name, environment());
        const std::string problem = own->start();
        EXPECT_EQ(problem, "");
        return problem.empty() ? std::move(own) : nullptr;
    }
    std::string eventsRequest() const
    {
        return "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() + "\r\n\r\n";
    }
};

TEST_F(ServedArchive, aPortAlreadyTakenIsSaidAndEndsTheProgram)
{
    const std::string port = std::to_string(server().port());
    const ProgramRun run = runWeb({"--listen", QString::fromStdString("127.0.0.1:" + port)}, environment());
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(port), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
    EXPECT_TRUE(answers());
}

TEST_F(OwnServer, atMostSixtyFourStatusStreamsAreOpenAtOnce)
{
    const std::unique_ptr<WebServer> own = startOwn("streams");
    ASSERT_TRUE(own);
    std::vector<std::unique_ptr<RawConnection>> streams;
    for (int i = 0; i < 64; ++i) {
        streams.push_back(std::make_unique<RawConnection>(own->port()));
        ASSERT_TRUE(streams.back()->send(eventsRequest())) << "stream " << i + 1;
        const std::string first = streams.back()->receive(5s, 1 << 16, "event: status\n");
        ASSERT_EQ(statusOf(first), 200) << "stream " << i + 1 << ": " << first;
    }
    const auto tryOneMore = [&] {
        RawConnection more(own->port());
        more.send(eventsRequest());
        return statusOf(more.receive(5s, 1 << 16, "\r\n\r\n"));
    };
    EXPECT_EQ(tryOneMore(), 503);
    EXPECT_TRUE(answers()) << "the server's other routes answer still";

    // A page that goes gives its place to the next, once the server has
    // found it gone (at the latest when it next writes to it).
    streams.pop_back();
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        if ((status = tryOneMore()) != 503)
            break;
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(own->running());
}

TEST_F(OwnServer, aStopEndsTheOpenStreamsAndTheProgramWithStatusZero)
{
    const std::unique_ptr<WebServer> own = startOwn("stop");
    ASSERT_TRUE(own);
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < 2; ++i) {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", own->port());
        streams.push_back(std::make_unique<EventStream>(std::move(client), withToken()));
        EXPECT_FALSE(streams.back()->waitFor([](const QJsonObject&) { return true; }, 5s).isEmpty());
    }
    // A download held by a client that does not read is ended too.
    RawConnection stalled(own->port(), 4096);
    ASSERT_TRUE(stalled.send("GET " + audioPath("2027-01-01 10:00:00", "2027-01-01 20:00:00") +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token() + "\r\n\r\n"));
    std::this_thread::sleep_for(500ms);

    // Within 10 s: far beyond what ending a few connections takes, well short
    // of the 20 s a write to the stalled client may wait.
    EXPECT_EQ(own->terminate(10s), 0) << "no clean end within 10 s: " << own->errorText();
    for (const auto& stream : streams)
        EXPECT_TRUE(stream->waitForEnd(5s)) << "a stream goes on after the stop";
    RawConnection after(own->port());
    EXPECT_FALSE(after.connected()) << "the server still listens";
}

} // namespace
} // namespace webtest
