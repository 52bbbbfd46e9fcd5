#pragma once
// The alarms' webhook: each change POSTed as JSON (WebhookBody.h) to the
// receiver that [Alarms] Url names, by a worker thread of its own, so that
// the user-interface thread only ever pushes a change onto its queue.
//
// What holds:
//   - In order: the oldest change waiting is sent until the receiver
//     acknowledges it (any 2xx) or it is given up; only then the next.
//   - Once acknowledged, a change is never sent again. One the receiver took
//     but whose acknowledgement was lost is sent again with the same run and
//     sequence, by which the receiver knows it.
//   - Not acknowledged (no connection, a timeout, any other status): sent
//     again after a pause that starts at `firstRetry` and doubles up to
//     `longestRetry`, until `giveUpAfter` has passed since deliver() was given
//     the change; then it is given up, with one warning line that names it
//     (one line for all the changes given up at once).
//   - While the receiver stays down: one warning line when a change is first
//     not taken, then at most one a `warningInterval`, and one notice line
//     when it takes changes again. No line shows a URL's user, password or
//     query (shownUrl).
//   - At most `queueLimit` changes wait; a further one drops the oldest, which
//     one warning line says when it begins, and the line of the receiver's
//     return counts.
//   - A new URL takes the changes still waiting, at once, without a pause.
//   - Ending the sender ends its worker at once, a POST under way included;
//     what still waits is lost, with one warning line that counts it.

#include "alarms/Alarm.h"
#include "alarms/WebhookConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace alarms {

class WebhookSender : public AlarmChannel {
public:
    // How long the worker waits for what; the defaults are the program's,
    // tests make them short.
    struct Timing {
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds longestRetry{60 * 1000};
        std::chrono::milliseconds giveUpAfter{10 * 60 * 1000};
        std::chrono::milliseconds warningInterval{60 * 1000};
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds requestTimeout{10000};
        std::size_t queueLimit = 1000;
    };

    WebhookSender();
    explicit WebhookSender(const Timing& timing);
    // Ends the worker promptly: it does not wait for a receiver.
    ~WebhookSender() override;
    WebhookSender(const WebhookSender&) = delete;
    WebhookSender& operator=(const WebhookSender&) = delete;

    // The receiver; "" for none. Checked at once (checkWebhookUrl): a URL
    // that is not http or https with a host gives one warning line saying why
    // and no webhook. The same URL given again changes nothing and says
    // nothing again. With no URL, deliver() takes nothing; the changes still
    // waiting then wait for a URL until they are given up.
    void setUrl(const std::string& url);

    // Returns at once: a short lock and a push.
    void deliver(const AlarmChange& change) override;

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    struct Waiting {
        AlarmChange change;
        SteadyTime given;
    };
    struct Outage;

    void work();
    // The lines about changes dropped or given up, to be written without the
    // lock; removes the given-up changes from the queue.
    std::string takeNotes(SteadyTime now);
    void noteFailure(const Waiting& head, const std::string& url, const std::string& problem, Outage& outage);
    void noteSuccess(const Waiting& head, const std::string& url, std::size_t dropped, Outage& outage);

    const Timing timing_;
    std::optional<std::string> lastGiven_; // on the caller's thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> queue_;
    std::string url_;
    std::uint64_t urlGeneration_ = 0;
    SteadyTime nextAttempt_{};
    std::chrono::milliseconds pause_;
    std::size_t dropped_ = 0;       // since the receiver last took a change
    std::string dropLine_;          // the line that says dropping has begun, until written
    bool ending_ = false;

    WebhookConnection connection_;
    std::thread worker_;
};

} // namespace alarms
