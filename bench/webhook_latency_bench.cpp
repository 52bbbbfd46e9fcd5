// The time from an alarm change to its webhook's arrival at a receiver on
// 127.0.0.1 (a real HTTP server, tests/support/http), in the same run:
//   - alarms::WebhookSender given each change on this thread, as the alarm
//     centre gives it, the changes apart, against a plain `curl` started with
//     the same JSON for each;
//   - a burst of changes at once (as a stop that raises `stopped` and clears
//     `silence` makes them), delivered in order, against curl posting them one
//     after the other;
//   - the receiver down for a few seconds: the time from its return to the
//     waiting change's arrival, which the sender's back-off decides.
//
//   webhook_latency_bench [COUNT] [DOWN_SECONDS]     (20 changes, 3 s down)

#include "alarms/Alarm.h"
#include "alarms/WebhookBody.h"
#include "alarms/WebhookSender.h"
#include "tests/support/http/HttpReceiver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::HttpReceiver;

constexpr int kBurst = 5;
// Between two changes apart: each on its own, not behind the last one's
// acknowledgement.
constexpr auto kApart = std::chrono::milliseconds(200);

alarms::AlarmChange changeNumbered(std::uint64_t sequence)
{
    alarms::AlarmChange change;
    change.kind = alarms::AlarmKind::Silence;
    change.raised = sequence % 2 == 1;
    change.text = change.raised ? "the input has stayed at or below -60.0 dBFS for 30 s"
                                : "the input rose above -60.0 dBFS after 42 s";
    change.log = "/srv/logs/Veldoran Log Data/270102143000 .wav";
    change.drive = "D:";
    change.figures = {{"peak_dbfs", -72.1}, {"silent_seconds", 31}, {"frames_lost", 0}, {"seconds_available", 98765}};
    change.unixMs = 1'798'900'000'000 + std::int64_t(sequence) * 1000;
    change.sequence = sequence;
    return change;
}

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The arrival of request number `count` (from 1) after `since`; -1 when it
// did not come.
double arrivalMs(const HttpReceiver& receiver, std::size_t count, Clock::time_point since)
{
    if (!receiver.waitForRequests(count, std::chrono::seconds(20)))
        return -1;
    return msSince(since, receiver.requests()[count - 1].arrived);
}

// curl posting the change's JSON (from the file `body`) to `url`, started now;
// its pid, 0 when it did not start.
pid_t startCurl(const alarms::AlarmChange& change, const std::string& body, const std::string& url)
{
    const QByteArray json = alarms::webhookBody(change);
    std::ofstream(body, std::ios::binary).write(json.constData(), json.size());
    const std::string data = "@" + body;
    const char* args[] = {"curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json",
                          "--data-binary", data.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
        return 0;
    return pid;
}

void finish(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void print(const char* what, std::vector<double> ms)
{
    const double first = ms.front();
    std::sort(ms.begin(), ms.end());
    std::printf("  %-38s first %7.2f ms, median %7.2f ms, slowest %7.2f ms\n", what, first, ms[ms.size() / 2],
                ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const int downSeconds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (argc > 3 || count < 1 || downSeconds < 0) {
        std::fputs("usage: webhook_latency_bench [COUNT] [DOWN_SECONDS]\n", stderr);
        return 2;
    }
    HttpReceiver receiver;
    if (!receiver.listening()) {
        std::fprintf(stderr, "webhook_latency_bench: no receiver: %s\n", receiver.problem().c_str());
        return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string body =
        std::string(tmp ? tmp : "/tmp") + "/webhook_latency_bench." + std::to_string(::getpid()) + ".json";
    std::uint64_t sequence = 0;
    std::size_t received = 0;

    std::vector<double> sender;
    double senderBurst = -1;
    {
        alarms::WebhookSender webhook;
        webhook.setUrl(receiver.url());
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            webhook.deliver(changeNumbered(++sequence));
            sender.push_back(arrivalMs(receiver, ++received, start));
            std::this_thread::sleep_for(kApart);
        }
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i)
            webhook.deliver(changeNumbered(++sequence));
        received += kBurst;
        senderBurst = arrivalMs(receiver, received, start);
    }

    std::vector<double> curl;
    double curlBurst = -1;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const pid_t pid = startCurl(changeNumbered(++sequence), body, receiver.url());
        if (pid == 0) {
            std::fputs("webhook_latency_bench: curl does not start\n", stderr);
            return 1;
        }
        curl.push_back(arrivalMs(receiver, ++received, start));
        finish(pid);
        std::this_thread::sleep_for(kApart);
    }
    {
        // One after the other, each once the one before has ended, as the
        // sender sends each once the one before is acknowledged.
        const auto start = Clock::now();
        for (int i = 0; i < kBurst; ++i) {
            if (const pid_t pid = startCurl(changeNumbered(++sequence), body, receiver.url()))
                finish(pid);
        }
        received += kBurst;
        curlBurst = arrivalMs(receiver, received, start);
    }
    std::remove(body.c_str());

    // Down: the change waits, and is tried again after pauses of 1, 2, 4 ... s.
    double back = -1;
    {
        alarms::WebhookSender webhook;
        webhook.setUrl(receiver.url());
        receiver.stop();
        webhook.deliver(changeNumbered(++sequence));
        std::this_thread::sleep_for(std::chrono::seconds(downSeconds));
        const auto start = Clock::now();
        if (receiver.start())
            back = arrivalMs(receiver, ++received, start);
    }

    std::printf("webhook, from the change to its arrival at a receiver on 127.0.0.1, %d changes apart (%lld ms):\n",
                count, static_cast<long long>(kApart.count()));
    print("WebhookSender::deliver", sender);
    print("curl started with the same JSON", curl);
    std::printf("  %d changes at once, to the last one's arrival: WebhookSender %.2f ms, curl one after the "
                "other %.2f ms\n",
                kBurst, senderBurst, curlBurst);
    std::printf("  the receiver down for %d s: the change arrived %.0f ms after it listened again\n", downSeconds,
                back);
    std::printf("  (goal: under 1 s from the change to its arrival while the receiver is up)\n");
    return 0;
}
