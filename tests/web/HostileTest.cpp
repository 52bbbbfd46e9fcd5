// What an attacker or a broken client may send: paths that climb out of the
// page, times that are no times or span years, huge numbers and headers,
// methods that would write, and a thousand connections at once. Each gets a
// clear refusal, nothing reaches the file system, and the server goes on.

#include "tests/web/RawConnection.h"
#include "tests/web/ServedArchive.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webtest {
namespace {

using namespace std::chrono_literals;

struct Hostile {
    const char* name;
    std::string method;
    std::string target; // as sent, percent escapes and all
    int lowest;         // the status expected, or the lowest of a range
    int highest;
    // The server's own one-line reason, not a library's refusal of what it
    // could not even read.
    bool says = true;
    std::string extraHeader = {};
    // Words the reason holds, where they are the server's own.
    std::string words = {};
};

std::string audio(const std::string& from, const std::string& to)
{
    return "/audio?from=" + percentEncoded(from) + "&to=" + percentEncoded(to);
}

const std::vector<Hostile>& hostileRequests()
{
    static const std::vector<Hostile> requests = {
        {"dot_dot_path", "GET", "/../../etc/passwd", 400, 404},
        {"escaped_dot_dot_path", "GET", "/%2e%2e/%2e%2e/etc/passwd", 400, 404},
        {"dot_dot_after_a_page_file", "GET", "/login.css/../../../etc/passwd", 400, 404},
        {"nul_in_a_path", "GET", "/app.js%00.txt", 400, 404},
        {"nul_in_a_query", "GET", "/api/day?date=2027-01-01%00", 400, 400},
        {"line_break_in_a_date", "GET", "/api/day?date=2027-01-02%0Ax", 400, 400, true, {}, "is not a date"},
        {"line_break_in_a_time", "GET", "/audio?from=2027-01-02%0AX&to=%2B1h", 400, 400},
        {"line_break_in_a_length", "GET", "/audio?from=2027-01-02T13:30:00.000Z&to=%2B1h%0A", 400, 400},
        {"header_in_a_format", "GET", audio("2027-01-01 10:00", "+1m") + "&format=wav%0D%0AX-A:%201", 400, 400},
        {"line_break_in_download", "GET", audio("2027-01-01 10:00", "+1m") + "&download=%0A1", 400, 400},
        {"escape_in_an_unknown_path", "GET", "/x%0Ay%1B%5B2J", 404, 404, true, {}, "there is nothing at"},
        {"date_that_climbs", "GET", "/api/day?date=../../etc/passwd", 400, 400},
        {"log_by_path", "GET", "/audio?log=..%2F..%2F.config%2Fveldoran%2Fweb-token", 400, 400},
        {"time_malformed", "GET", audio("2027-13-01 10:00", "+1m"), 400, 400},
        {"time_of_words", "GET", audio("teatime", "+1m"), 400, 400},
        {"time_missing", "GET", "/audio?from=" + percentEncoded("2027-01-01 10:00"), 400, 400},
        {"range_reversed", "GET", audio("2027-01-01 10:05", "2027-01-01 10:00"), 400, 400},
        {"range_empty", "GET", audio("2027-01-01 10:05", "2027-01-01 10:05"), 400, 400},
        {"range_of_ten_years", "GET", audio("2017-01-01 10:00", "2027-01-01 10:00"), 400, 400},
        {"range_a_second_past_a_day", "GET", audio("2027-01-01 00:00:00", "2027-01-02 00:00:01"), 400, 400, true,
         {}, "a range of at most 24 hours"},
        {"a_wav_past_4_GiB", "GET", audio("2027-01-01 00:20", "2027-01-02 00:20"), 400, 400, true, {},
         "more than the 4 GiB a WAV file can hold"},
        {"huge_time", "GET", "/audio?from=99999999999999999999999999&to=%2B1m", 400, 400},
        {"huge_length", "GET", audio("2027-01-01 10:00", "+99999999999999999999h"), 400, 400},
        {"unknown_format", "GET", audio("2027-01-01 10:00", "+1m") + "&format=mp3", 400, 400},
        {"no_log_in_the_range", "GET", audio("2026-06-01 10:00", "+1m"), 404, 404, true, {}, "no log covers the range"},
        {"unknown_route", "GET", "/secret", 404, 404},
        {"unknown_api_route", "GET", "/api/../api/days/../../token", 400, 404},
        {"post_to_an_api_route", "POST", "/api/days", 405, 405},
        {"put_the_page", "PUT", "/", 405, 405},
        {"delete_audio", "DELETE", audio("2027-01-01 10:00", "+1m"), 405, 405},
        {"patch_a_day", "PATCH", "/api/day?date=2027-01-01", 405, 405},
        {"a_method_of_no_name", "BREW", "/", 400, 405, false},
        {"trace", "TRACE", "/api/days", 405, 405},
        {"connect", "CONNECT", "/", 405, 405},
        {"a_range_that_cannot_be_read", "GET", "/api/days", 400, 400, true,
         "Authorization: Bearer TOKEN\r\nRange: bytes=abc\r\n", "the Range header cannot be read"},
        {"a_path_of_100_kB", "GET", "/" + std::string(100'000, 'a'), 400, 431, false},
        {"a_token_header_of_1_MB", "GET", "/api/days", 400, 431, false,
         "Authorization: Bearer " + std::string(1 << 20, 'f') + "\r\n"},
    };
    return requests;
}

class HostileRequest : public ServedArchive, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileRequest, getsAClearRefusalAndTheServerGoesOn)
{
    const Hostile& hostile = GetParam();
    RawConnection connection(server().port());
    ASSERT_TRUE(connection.connected());
    std::string headers = hostile.extraHeader.empty() ? "Authorization: Bearer " + token() + "\r\n"
                                                      : hostile.extraHeader;
    if (const std::size_t at = headers.find("TOKEN"); at != std::string::npos)
        headers.replace(at, 5, token());
    // A server that stops reading a request it refuses may close before all
    // of it is sent; the answer still counts.
    connection.send(hostile.method + " " + hostile.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
    const std::string answer = connection.receive(20s);
    const int status = statusOf(answer);
    EXPECT_GE(status, hostile.lowest) << answer.substr(0, 300);
    EXPECT_LE(status, hostile.highest) << answer.substr(0, 300);
    if (hostile.says) {
        const std::size_t bodyAt = answer.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        const std::string body = answer.substr(bodyAt + 4);
        EXPECT_FALSE(body.empty()) << "no reason given";
        EXPECT_NE(body.find(hostile.words), std::string::npos) << body;
        EXPECT_EQ(body.find('\n'), body.size() - (body.empty() || body.back() != '\n' ? 0 : 1))
            << "more than one line: " << body;
        // What the request sent is quoted as text: no byte of it breaks the line.
        EXPECT_TRUE(std::none_of(body.begin(), body.end() - (body.empty() ? 0 : 1),
                                 [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            << "a control character in the line: " << body;
        EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos)
            << answer.substr(0, bodyAt);
        EXPECT_EQ(answer.find("root:"), std::string::npos) << "a file of the system was served";
    }
    EXPECT_TRUE(server().running());
    EXPECT_TRUE(answers()) << "the server no longer answers";
}

INSTANTIATE_TEST_SUITE_P(Requests, HostileRequest, ::testing::ValuesIn(hostileRequests()),
                         [](const auto& info) { return std::string(info.param.name); });

// Connects without waiting: a thousand connections are opened at once.
int connectNow(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Flood {
    int answered = 0; // the days
    int busy = 0;     // 503, or 408: it waited in the queue past the head's time
    int refused = 0;  // closed or reset without an answer, or never connected
    int hanging = 0;  // neither answered nor closed within two minutes
    int other = 0;    // anything else
};

// `connections` opened at once, each sending one request for the days as soon
// as it is connected; every answer read to its end.
Flood flood(int port, int connections, const std::string& token)
{
    struct Client {
        int fd = -1;
        bool sent = false;
        bool ended = false;
        std::string answer;
    };
    std::vector<Client> clients(static_cast<std::size_t>(connections));
    for (Client& client : clients)
        client.fd = connectNow(port);
    const std::string request = "GET /api/days HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                                "\r\nConnection: close\r\n\r\n";
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (;;) {
        std::vector<pollfd> waits;
        std::vector<Client*> waiting;
        for (Client& client : clients) {
            if (client.fd < 0 || client.ended)
                continue;
            waits.push_back({client.fd, short(client.sent ? POLLIN : POLLOUT), 0});
            waiting.push_back(&client);
        }
        if (waits.empty() || std::chrono::steady_clock::now() > deadline)
            break;
        if (::poll(waits.data(), waits.size(), 1000) < 0)
            break;
        for (std::size_t i = 0; i < waits.size(); ++i) {
            Client& client = *waiting[i];
            if (!waits[i].revents)
                continue;
            if (!client.sent) {
                // Connected, or refused (an error or a hang-up shows here too).
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                client.sent = error == 0 && ::send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                                                ssize_t(request.size());
                client.ended = !client.sent;
                continue;
            }
            char block[4096];
            const ssize_t n = ::recv(client.fd, block, sizeof block, 0);
            if (n > 0)
                client.answer.append(block, std::size_t(n));
            else
                client.ended = true;
        }
    }
    Flood seen;
    for (Client& client : clients) {
        const int status = statusOf(client.answer);
        if (client.fd >= 0 && !client.ended)
            ++seen.hanging;
        else if (status == 200 && client.answer.find("\"2027-01-02\"") != std::string::npos)
            ++seen.answered;
        else if (status == 503 || status == 408)
            ++seen.busy;
        else if (status == 0 && client.answer.empty())
            ++seen.refused;
        else
            ++seen.other;
        if (client.fd >= 0)
            ::close(client.fd);
    }
    return seen;
}

TEST_F(ServedArchive, aThousandConnectionsAtOnceAreEachAnsweredOrRefusedCleanly)
{
    constexpr int kConnections = 1000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < kConnections + 100) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, kConnections + 100);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    }
    // The first flood wakes every thread of the server's pool (each takes its
    // stack and its allocator's arena once); the second shows whether the
    // memory then stays where it is.
    std::vector<long> resident{server().residentKb()};
    for (int round = 1; round <= 2; ++round) {
        const Flood seen = flood(server().port(), kConnections, token());
        resident.push_back(server().residentKb());
        EXPECT_EQ(seen.hanging, 0) << "round " << round << ": connections neither answered nor closed";
        EXPECT_EQ(seen.other, 0) << "round " << round << ": answers that are neither the days nor a refusal";
        EXPECT_GT(seen.answered, 0) << "round " << round;
        EXPECT_EQ(seen.answered + seen.busy + seen.refused, kConnections)
            << "round " << round << ": " << seen.answered << " answered, " << seen.busy << " busy, "
            << seen.refused << " refused";
        ASSERT_TRUE(server().running()) << "round " << round;
        EXPECT_TRUE(answers()) << "round " << round << ": the server no longer answers";
    }
    if (kResidentSizeIsItsUse) {
        EXPECT_LT(resident[2] - resident[1], 8 * 1024)
            << "resident memory " << resident[0] << " kB, after one flood " << resident[1] << " kB, after two "
            << resident[2] << " kB";
    }
}

} // namespace
} // namespace webtest
