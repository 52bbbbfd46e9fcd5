#pragma once
// The webhook's HTTP client: one POST at a time to the receiver, through
// libcurl, on the thread of the sender's worker, which it holds until the
// receiver answers, the transfer fails or its time is up. Another thread can
// end a POST under way at once (interrupt()), so that the sender's owner
// never waits for a receiver that hangs.
//
// What holds for every POST:
//   - http and https only, for the request and for any redirect, and no
//     redirect is followed: a 3xx answer is no acknowledgement;
//   - https verifies the receiver's certificate and its host name against the
//     system's certificates (libcurl's default bundle);
//   - a connection is given `connectTimeout`, the whole request
//     `requestTimeout`; the answer's body is read and thrown away, and no more
//     than `answerCap` bytes of it are read;
//   - no signal is used (CURLOPT_NOSIGNAL), and SIGPIPE is blocked on the
//     calling thread while it sends, so a receiver that closes its end early
//     cannot end the program;
//   - a connection the receiver keeps open is used again for the next POST.
// Not thread-safe apart from interrupt(): one thread posts.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

namespace alarms {

class WebhookConnection {
public:
    struct Limits {
        std::chrono::milliseconds connectTimeout{5000};
        std::chrono::milliseconds requestTimeout{10000};
        std::size_t answerCap = 64 * 1024;
    };

    struct Outcome {
        // Any 2xx status: the receiver took the change. It counts even when
        // the answer's body was cut at the cap or came too slowly, because
        // the receiver has said it has the change.
        bool acknowledged = false;
        long status = 0;        // the HTTP status, 0 when none came
        std::string problem;    // why it is no acknowledgement, in a few words; never a password or query
        bool interrupted = false;
    };

    explicit WebhookConnection(const std::string& userAgent);
    ~WebhookConnection();
    WebhookConnection(const WebhookConnection&) = delete;
    WebhookConnection& operator=(const WebhookConnection&) = delete;

    // POSTs `body` as application/json to `url` (one checkWebhookUrl took).
    Outcome post(const std::string& url, const std::string& body, const Limits& limits);

    // Any thread: the POST under way, and every later one, ends at once,
    // interrupted.
    void interrupt();

private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::atomic<bool> interrupted_{false};
    std::size_t answerRead_ = 0;
    std::size_t answerCap_ = 0;
    char error_[256] = {};
};

} // namespace alarms
