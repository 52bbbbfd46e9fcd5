/*
 * Delivers alarm changes to the webhook's receiver from a thread of its own, so that deliver() and
 * setUrl() do not wait for the network. deliver() puts a change at the back of a bounded queue;
 * work() posts the front one until it is acknowledged, dropped or given up, with growing pauses
 * after failures. The queue, url_, the pause and the drop count are shared under mutex_, which the
 * worker releases while it posts or writes lines. urlGeneration_ tells it that the receiver was
 * replaced during a POST.
 */
#include "alarms/WebhookSender.h"

#include "alarms/AlarmText.h"
#include "alarms/WebhookBody.h"
#include "alarms/WebhookUrl.h"
#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"

#include <algorithm>

namespace alarms {

namespace {

constexpr const char* kPrefix = "Alarm webhook: ";

#ifdef VELDORAN_VERSION
constexpr const char* kUserAgent = "VELDORAN/" VELDORAN_VERSION " (alarm webhook)";
#else
constexpr const char* kUserAgent = "VELDORAN (alarm webhook)";
#endif

// "change #3 (silence raised)": how a line names a change.
std::string nameOf(const AlarmChange& change)
{
    return "change #" + std::to_string(change.sequence) + " (" + alarmName(change.kind) + " " + stateName(change) + ")";
}

// "10 minutes", "1 minute", "0.25 s".
std::string durationText(std::chrono::milliseconds span)
{
    const auto ms = span.count();
    if (ms > 0 && ms % 60000 == 0)
        return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    // Adding 1000 and dropping the first digit keeps the leading zeros: 1050 ms leaves 50, which
    // becomes 1050 and then "050", so the text is "1.050 s".
    return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1) + " s";
}

std::string receiverText(const std::string& url)
{
    return url.empty() ? std::string("no receiver (no Url is set)") : shownUrl(url);
}

// "change #3 (silence raised)", or "3 changes, change #3 (silence raised) to change #5 (space cleared)".
std::string namesOf(const std::deque<AlarmChange>& changes)
{
    // `changes` must not be empty, since its front and back are read; both callers check.
    if (changes.size() == 1)
        return nameOf(changes.front());
    return std::to_string(changes.size()) + " changes, " + nameOf(changes.front()) + " to " + nameOf(changes.back());
}

} // namespace

// What the worker knows of the receiver's failures; its own, no lock needed.
struct WebhookSender::Outage {
    explicit Outage(std::chrono::milliseconds interval) : lines(interval) {}
    debug::RepeatLimit lines;
    bool failing = false;
    std::uint64_t attempts = 0; // failed ones since it last took a change
};

WebhookSender::WebhookSender() : WebhookSender(Timing{}) {}

// The thread starts inside the initialiser list, so every member work() uses must be declared
// before worker_.
WebhookSender::WebhookSender(const Timing& timing)
    : timing_(timing), pause_(timing.firstRetry), connection_(kUserAgent), worker_([this] { work(); })
{
}

WebhookSender::~WebhookSender()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    // Ends a POST under way; without it join() would wait for the receiver's answer or the
    // timeout.
    connection_.interrupt();
    worker_.join();
    // The worker has ended, so the queue is read without the lock. A change whose POST was
    // interrupted is still in it.
    if (!queue_.empty()) {
        std::deque<AlarmChange> lost;
        for (const Waiting& waiting : queue_)
            lost.push_back(waiting.change);
        debug::write(kPrefix + std::string("ending with ") + namesOf(lost) + " not delivered to "
                         + receiverText(url_) + "\n",
                     debug::Priority::Warning);
    }
}

void WebhookSender::setUrl(const std::string& url)
{
    // Compared with the text as given, not the one taken, so a refused Url set again brings no
    // second warning. This is outside the lock: calls must come one at a time.
    if (lastGiven_ == url)
        return;
    lastGiven_ = url;
    std::string taken;
    if (!url.empty()) {
        const CheckedUrl checked = checkWebhookUrl(url);
        if (checked.url.empty())
            debug::write(kPrefix + std::string("[Alarms] Url=") + shownUrl(url) + " is not used: " + checked.problem
                             + "; no webhook\n",
                         debug::Priority::Warning);
        taken = checked.url;
    }
    {
        std::lock_guard lock(mutex_);
        // The text differs but the receiver does not (one refused Url after another, say): the
        // pause now running is kept.
        if (taken == url_)
            return;
        url_ = taken;
        // Makes work() disregard a failure of the old receiver and start its outage count afresh.
        // Changes still queued go to the new one.
        ++urlGeneration_;
        // A new receiver is tried at once, whatever the old one did.
        pause_ = timing_.firstRetry;
        nextAttempt_ = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
}

void WebhookSender::deliver(const AlarmChange& change)
{
    {
        std::lock_guard lock(mutex_);
        if (url_.empty())
            return;
        // A limit of 0 counts as 1; otherwise front() would be read from an empty queue.
        if (queue_.size() >= std::max<std::size_t>(timing_.queueLimit, 1)) {
            // Just the first drop since the last acknowledgement makes a line, which the worker
            // writes; later ones are counted.
            if (dropped_++ == 0)
                dropLine_ = kPrefix + std::to_string(queue_.size()) + " changes wait for " + shownUrl(url_)
                            + "; the oldest are dropped from now on, beginning with " + nameOf(queue_.front().change)
                            + "\n";
            queue_.pop_front();
        }
        queue_.push_back({change, std::chrono::steady_clock::now()});
    }
    wake_.notify_all();
}

// Called with mutex_ held. It takes changes off the queue and returns the lines for work() to
// write once the lock is released.
std::string WebhookSender::takeNotes(SteadyTime now)
{
    std::string lines;
    if (!dropLine_.empty())
        lines = std::exchange(dropLine_, {});
    // The queue is in the order the changes were given, so the ones whose
    // time is up are at its front.
    std::deque<AlarmChange> givenUp;
    while (!queue_.empty() && now - queue_.front().given >= timing_.giveUpAfter) {
        givenUp.push_back(queue_.front().change);
        queue_.pop_front();
    }
    if (!givenUp.empty()) {
        lines += kPrefix + std::string("gave up on ") + namesOf(givenUp) + ", given at "
                 + utcTimeText(givenUp.front().unixMs) + ": not acknowledged by " + receiverText(url_) + " in "
                 + durationText(timing_.giveUpAfter) + "\n";
        // The next change has not waited out any pause yet.
        pause_ = timing_.firstRetry;
        nextAttempt_ = now;
    }
    return lines;
}

void WebhookSender::work()
{
    Outage outage(timing_.warningInterval);
    const WebhookConnection::Limits limits{timing_.connectTimeout, timing_.requestTimeout};
    std::unique_lock lock(mutex_);
    std::uint64_t generation = urlGeneration_;
    while (!ending_) {
        const SteadyTime now = std::chrono::steady_clock::now();
        if (const std::string notes = takeNotes(now); !notes.empty()) {
            lock.unlock();
            debug::write(notes, debug::Priority::Warning);
            lock.lock();
            continue;
        }
        if (generation != urlGeneration_) {
            // Another receiver: its first failure is news again.
            generation = urlGeneration_;
            outage.failing = false;
            outage.attempts = 0;
            outage.lines.reset();
        }
        if (queue_.empty()) {
            // No predicate is needed: ending_ was checked under this same lock, so no notice is
            // missed, and any wake-up, spurious too, goes round the loop.
            wake_.wait(lock);
            continue;
        }
        const SteadyTime giveUp = queue_.front().given + timing_.giveUpAfter;
        if (url_.empty() || now < nextAttempt_) {
            // With no receiver, only the give-up time matters; otherwise the earlier of it and the
            // next attempt. takeNotes() drops the change once its time is up.
            wake_.wait_until(lock, url_.empty() ? giveUp : std::min(giveUp, nextAttempt_));
            continue;
        }

        // Copied, since the queue and url_ may change while the lock is released for the POST.
        const Waiting head = queue_.front();
        const std::string url = url_;
        lock.unlock();
        const WebhookConnection::Outcome outcome = connection_.post(url, webhookBody(head.change).toStdString(), limits);
        if (outcome.interrupted)
            return;
        lock.lock();
        // A failure of a receiver that has been replaced meanwhile says
        // nothing of the new one, which is tried at once.
        const bool sameReceiver = generation == urlGeneration_;
        std::size_t dropped = 0;
        // An acknowledgement counts even when the Url was replaced meanwhile, so the new receiver
        // is not sent this change.
        if (outcome.acknowledged) {
            // Unless it was dropped or given up meanwhile, the change sent is
            // still the oldest: deliver() only adds at the back.
            if (!queue_.empty() && queue_.front().change.sequence == head.change.sequence
                && queue_.front().given == head.given)
                queue_.pop_front();
            pause_ = timing_.firstRetry;
            nextAttempt_ = std::chrono::steady_clock::now();
            dropped = std::exchange(dropped_, 0);
        } else if (sameReceiver) {
            // The pause is used first and doubled after: from 1 s, with a longest of 5 s, the
            // waits are 1, 2, 4, 5 and 5 s.
            nextAttempt_ = std::chrono::steady_clock::now() + pause_;
            pause_ = std::min(pause_ * 2, timing_.longestRetry);
        }
        lock.unlock();
        if (outcome.acknowledged)
            noteSuccess(head, url, dropped, outage);
        else if (sameReceiver)
            noteFailure(head, url, outcome.problem, outage);
        lock.lock();
    }
}

void WebhookSender::noteFailure(const Waiting& head, const std::string& url, const std::string& problem,
                                Outage& outage)
{
    // The count includes attempts for changes given up since, as only an acknowledgement or a new
    // receiver sets it back to 0.
    ++outage.attempts;
    std::string line = kPrefix + shownUrl(url);
    if (!outage.failing)
        line += " did not take " + nameOf(head.change) + ": " + problem + "; retrying for up to "
                + durationText(timing_.giveUpAfter) + "\n";
    else
        line += " still does not take " + nameOf(head.change) + ": " + problem + " (" + std::to_string(outage.attempts)
                + " attempts)\n";
    outage.failing = true;
    // The limit is held for this write alone; noteSuccess() writes its line without it.
    const debug::RepeatLimit::Scope held(outage.lines);
    debug::write(line, debug::Priority::Warning);
}

void WebhookSender::noteSuccess(const Waiting& head, const std::string& url, std::size_t dropped, Outage& outage)
{
    // An acknowledgement with no failure or drop before it writes no line.
    if (outage.failing || dropped > 0) {
        std::string line = kPrefix + shownUrl(url);
        if (outage.failing)
            line += " takes changes again: " + nameOf(head.change) + " was acknowledged after "
                    + std::to_string(outage.attempts) + " failed attempts";
        else
            line += " took " + nameOf(head.change);
        if (dropped > 0)
            line += "; " + std::to_string(dropped) + " changes were dropped meanwhile";
        debug::write(line + "\n", debug::Priority::Notice);
    }
    outage.failing = false;
    outage.attempts = 0;
    outage.lines.reset();
}

} // namespace alarms
