// Clients that never finish their request's head, which needs no token: one
// that sends it a byte at a time, from more connections than the server has
// threads, and one that sends header lines without end. Each is cut, the
// server answers others while they go on, and its memory stays bounded.

#include "tests/web/RawConnection.h"
#include "tests/web/ServedArchive.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace webtest {
namespace {

using namespace std::chrono_literals;

// The server ended the connection, after nothing or after the watchdog's own
// answer of `status` (a reset, from a close with the client's bytes unread,
// may take that answer with it).
bool endedByServer(const RawConnection& connection, std::chrono::milliseconds wait, int status)
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable{connection.fd(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0)
            return false;
        char bytes[4096];
        const ssize_t n = ::recv(connection.fd(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (n <= 0)
            return got.empty() || statusOf(got) == status;
        got.append(bytes, std::size_t(n));
    }
}

TEST_F(ServedArchive, clientsThatSendTheirHeadsAByteAtATimeAreCutAndOthersAnsweredMeanwhile)
{
    // More connections than the server has threads, each starting a request
    // and sending one more byte of it every two seconds, for up to a minute.
    constexpr int kSlowClients = 300;
    constexpr auto kTrickleFor = 60s;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server().port()));
        ASSERT_TRUE(slow.back()->connected()) << "slow client " << i;
        slow.back()->send("G");
    }
    RawConnection probe(server().port());
    ASSERT_TRUE(probe.connected());
    probe.send("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");

    std::string answer;
    const auto until = std::chrono::steady_clock::now() + kTrickleFor;
    while (statusOf(answer) == 0 && std::chrono::steady_clock::now() < until) {
        for (const auto& connection : slow)
            connection->send("E");
        answer += probe.receive(2s, 1 << 20, "</html>");
    }
    EXPECT_EQ(statusOf(answer), 200) << "the login page was not answered while slow clients trickled: "
                                     << answer.substr(0, 200);
    int ended = 0;
    for (const auto& connection : slow)
        ended += endedByServer(*connection, 15s, 408);
    EXPECT_EQ(ended, kSlowClients) << "slow clients still holding a connection";
    slow.clear();
    EXPECT_TRUE(answers()) << "the server no longer answers";
}

TEST_F(ServedArchive, aHeadOfHeaderLinesWithoutEndIsCutAndTheServerStaysSmall)
{
    // 300 MB of header lines, each under httplib's limit of a line, in one
    // request that never ends.
    constexpr std::size_t kFlood = 300u << 20;
    constexpr long kMostGrowthKb = 48 * 1024;
    const long before = server().residentKb();
    std::atomic<bool> flooding{true};
    std::atomic<long> highest{before};
    std::thread sampler([&] {
        while (flooding) {
            highest = std::max(highest.load(), server().residentKb());
            std::this_thread::sleep_for(5ms);
        }
    });

    RawConnection flood(server().port());
    ASSERT_TRUE(flood.connected());
    // A server that closed on unread bytes may leave this side's sends
    // waiting on a window that never opens: they give up, and the close is
    // looked for below.
    const timeval giveUp{2, 0};
    ASSERT_EQ(::setsockopt(flood.fd(), SOL_SOCKET, SO_SNDTIMEO, &giveUp, sizeof giveUp), 0);
    std::size_t sent = 0;
    if (flood.send("GET /api/days HTTP/1.1\r\nHost: 127.0.0.1\r\n")) {
        std::string lines;
        for (int i = 0; i < 64; ++i)
            lines += "X-A: " + std::string(8000, 'a') + "\r\n";
        while (sent < kFlood && flood.send(lines))
            sent += lines.size();
    }
    const bool cut = endedByServer(flood, 5s, 431);
    const bool answeredMeanwhile = answers();
    std::this_thread::sleep_for(1s); // the cut head's memory given back
    flooding = false;
    sampler.join();
    const long after = server().residentKb();

    EXPECT_LT(sent, kFlood) << "the server read the whole flood";
    EXPECT_TRUE(cut) << "the server did not close the connection after " << (sent >> 20) << " MB";
    EXPECT_TRUE(answeredMeanwhile) << "the server did not answer with the flooding connection open";
    if (kResidentSizeIsItsUse) {
        EXPECT_LT(highest - before, kMostGrowthKb) << "resident memory " << before << " kB before, " << highest
                                                   << " kB at most while " << (sent >> 20) << " MB came";
        EXPECT_LT(after - before, kMostGrowthKb / 4) << "resident memory " << before << " kB before, " << after
                                                     << " kB after";
    }
    EXPECT_TRUE(server().running());
}

} // namespace
} // namespace webtest
