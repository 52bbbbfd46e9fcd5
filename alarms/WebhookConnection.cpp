/*
 * Sends one HTTP POST at a time through a libcurl easy handle driven by a multi handle, whose wait
 * another thread can break off. The constructor sets the options that hold for every request;
 * post() sets those of the single request, runs the transfer and turns its end into an Outcome.
 * Once interrupt() has set interrupted_, the flag is not taken back.
 */
#include "alarms/WebhookConnection.h"

#include <curl/curl.h>

#include <csignal>
#include <ctime>
#include <mutex>

#include <pthread.h>

namespace alarms {

namespace {

// SIGPIPE blocked on this thread while it lives; one raised meanwhile (a
// write to a connection the receiver closed) is taken off the thread before
// the mask is given back, so that it is never delivered.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlock()
    {
        // If SIGPIPE was blocked before, a pending one may be the caller's and stays pending.
        if (!sigismember(&previous_, SIGPIPE)) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE)) {
                const timespec none{};
                sigtimedwait(&pipe_, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
};

// libcurl's global set-up is not thread-safe in every build: it is done once,
// before the first handle.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

WebhookConnection::WebhookConnection(const std::string& userAgent)
{
    initialiseCurl();
    multi_ = curl_multi_init();
    easy_ = curl_easy_init();
    // What was made stays for the destructor to free, and post() reports the failure at each call.
    if (!multi_ || !easy_)
        return;
    headers_ = curl_slist_append(headers_, "Content-Type: application/json");
    headers_ = curl_slist_append(headers_, "Accept: application/json, */*");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, userAgent.c_str()); // libcurl keeps its own copy
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // The easy handle keeps the addresses of error_ and of this object, so neither may move while
    // it lives.
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION,
                     +[](char*, size_t size, size_t count, void* self) -> size_t {
                         auto& connection = *static_cast<WebhookConnection*>(self);
                         const size_t bytes = size * count;
                         // The count runs over all pieces of one answer. With a cap of 65536 and
                         // pieces of 16384, four pass, and the fifth brings it to 81920 and ends
                         // the transfer.
                         connection.answerRead_ += bytes;
                         // Fewer bytes than given ends the transfer (CURLE_WRITE_ERROR).
                         return connection.answerRead_ > connection.answerCap_ ? 0 : bytes;
                     });
}

WebhookConnection::~WebhookConnection()
{
    if (easy_)
        curl_easy_cleanup(easy_);
    if (multi_)
        curl_multi_cleanup(multi_);
    // libcurl uses the list without copying it, so it is freed only after the easy handle.
    curl_slist_free_all(headers_);
}

void WebhookConnection::interrupt()
{
    // The flag is set before the wake-up, so that the loop in post() finds it when its poll
    // returns.
    interrupted_ = true;
    if (multi_)
        curl_multi_wakeup(multi_);
}

WebhookConnection::Outcome WebhookConnection::post(const std::string& url, const std::string& body,
                                                   const Limits& limits)
{
    Outcome outcome;
    if (!multi_ || !easy_) {
        outcome.problem = "libcurl could not be set up";
        return outcome;
    }
    if (interrupted_) {
        outcome.interrupted = true;
        return outcome;
    }
    const SigpipeBlock sigpipe;
    answerRead_ = 0;
    answerCap_ = limits.answerCap;
    error_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    // The size must be set before the copy: libcurl copies that many bytes, and would otherwise
    // measure the body up to its first NUL.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.requestTimeout.count()));

    CURLcode result = CURLE_OK;
    bool done = false;
    curl_multi_add_handle(multi_, easy_);
    while (!done && !interrupted_) {
        int running = 0;
        if (const CURLMcode multi = curl_multi_perform(multi_, &running); multi != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            outcome.problem = curl_multi_strerror(multi);
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                result = message->data.result;
                done = true;
            }
        if (!done)
            // Returns when a socket is ready, a timer of libcurl's is due, or
            // interrupt() wakes it.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // Taken off on every way out of the loop, so that the next post() can add the same handle
    // again. Open connections stay with the multi handle.
    curl_multi_remove_handle(multi_, easy_);
    if (!done) {
        // The loop ends undone in two ways: a multi error has filled in the problem, an
        // interruption has not.
        outcome.interrupted = outcome.problem.empty();
        return outcome;
    }

    // The status is read whatever the transfer's result was: a 200 whose body went over the cap
    // ends in CURLE_WRITE_ERROR and still counts.
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.acknowledged = outcome.status >= 200 && outcome.status < 300;
    if (outcome.acknowledged)
        return outcome;
    if (outcome.status >= 300 && outcome.status < 400)
        outcome.problem = "it answered " + std::to_string(outcome.status) + ", a redirect, which is not followed";
    else if (outcome.status != 0)
        outcome.problem = "it answered " + std::to_string(outcome.status);
    else if (result != CURLE_OK)
        outcome.problem = error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(result));
    else
        outcome.problem = "it gave no answer";
    return outcome;
}

} // namespace alarms
