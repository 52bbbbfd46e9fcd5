/*
 * Sends status snapshots to a client as a chunked response, for which httplib calls the provider
 * again and again. A call writes one event or one keep-alive comment, or returns false to end the
 * stream; between writes it waits on the feed. The version and time of the last write are kept in
 * a shared Sent. The feed and both atomics are held by reference, so they must outlive the
 * streams.
 */
#include "web/EventStream.h"

#include "web/Refusal.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace web {

namespace {

constexpr auto kKeepAliveComment = std::chrono::seconds(15);
// How often a waiting stream looks whether its client is still there.
constexpr auto kClientCheck = std::chrono::seconds(1);

// What a stream has sent, kept between the connection's calls.
struct Sent {
    bool first = true;
    std::uint64_t version = 0;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

} // namespace

void answerEvents(httplib::Response& response, StatusFeed& status, std::atomic<int>& streams,
                  const std::atomic<bool>& stopping)
{
    // fetch_add gives the count before this stream: the 64th sees 63 and runs, the 65th sees 64,
    // takes its own count back and is refused. A stream that runs gives its count back in the
    // releaser below.
    if (streams.fetch_add(1) >= kMostEventStreams) {
        streams.fetch_sub(1);
        return refuse(response, 503,
                      "too many event streams at once (" + std::to_string(kMostEventStreams)
                          + "); try again in a moment");
    }
    auto sent = std::make_shared<Sent>();
    response.status = 200;
    // A proxy in front (nginx) passes each event on at once.
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider(
        "text/event-stream",
        [&status, &stopping, sent](std::size_t, httplib::DataSink& sink) {
            const auto event = [&](const StatusFeed::Snapshot& now) {
                sent->version = now.version;
                sent->at = std::chrono::steady_clock::now();
                const std::string text = "event: status\ndata: " + now.json + "\n\n";
                return sink.write(text.data(), text.size());
            };
            if (sent->first) {
                sent->first = false;
                return event(status.current());
            }
            for (;;) {
                if (stopping)
                    return false;
                const auto now = std::chrono::steady_clock::now();
                const auto keepAlive = sent->at + kKeepAliveComment;
                if (now >= keepAlive) {
                    sent->at = now;
                    static constexpr char comment[] = ": keep-alive\n\n";
                    return sink.write(comment, sizeof comment - 1);
                }
                // Waits until the next client check or until the keep-alive falls due, whichever
                // is sooner, unless the feed wakes it first.
                const StatusFeed::Snapshot next = status.waitForChange(sent->version, std::min(keepAlive, now + kClientCheck));
                if (next.stopped || stopping)
                    return false;
                if (next.version != sent->version)
                    return event(next);
                // This round wrote nothing, so a client that left would otherwise go unnoticed
                // until the next write.
                if (!sink.is_writable())
                    return false;
            }
        },
        [&streams](bool) { streams.fetch_sub(1); });
}

} // namespace web
