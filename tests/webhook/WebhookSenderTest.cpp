// The alarms' webhook against a real HTTP receiver on 127.0.0.1, through
// libcurl: what arrives there (each change once, in order, as JSON), what the
// sender does when the receiver is down, fails, floods or hangs, which URLs it
// refuses, and the lines an operator reads meanwhile.

#include "alarms/WebhookSender.h"
#include "platform/debug/DebugOutput.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"
#include "tests/support/http/HttpReceiver.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using alarms::AlarmChange;
using alarms::AlarmKind;
using alarms::WebhookSender;
using testsupport::HttpReceiver;

// Short pauses, so that a test sees several retries; the program's limits
// for lines and giving up, so that only what a test shortens happens.
WebhookSender::Timing quickRetries()
{
    WebhookSender::Timing timing;
    timing.firstRetry = 20ms;
    timing.longestRetry = 80ms;
    timing.connectTimeout = 2s;
    timing.requestTimeout = 5s;
    return timing;
}

AlarmChange changeNumbered(std::uint64_t sequence, AlarmKind kind = AlarmKind::Silence, bool raised = true)
{
    AlarmChange change;
    change.kind = kind;
    change.raised = raised;
    change.text = "change " + std::to_string(sequence) + " of the test";
    change.log = "/srv/logs/Veldoran Log Data/270102143000 .wav";
    change.drive = "D:";
    change.figures = {{"peak_dbfs", -72.1}, {"silent_seconds", 31}, {"frames_lost", 0}, {"seconds_available", 98765}};
    // 2027-01-02T14:30:05.123Z, a second later for each change.
    change.unixMs = 1798900205123 + static_cast<std::int64_t>(sequence - 1) * 1000;
    change.sequence = sequence;
    return change;
}

QJsonObject jsonOf(const testsupport::ReceivedRequest& request)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

std::vector<int> sequencesOf(const HttpReceiver& receiver)
{
    std::vector<int> sequences;
    for (const auto& request : receiver.requests())
        sequences.push_back(jsonOf(request).value("sequence").toInt());
    return sequences;
}

// Waits until a line that holds `part` has been written; whether one was.
bool waitForLine(const debug::ScopedCapture& capture, const std::string& part, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto lines = capture.lines();
        if (std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return found;
}

// Long enough for a change that is on its way to arrive, to show that none does.
constexpr auto kNothingMore = 300ms;

TEST(WebhookSender, everyChangeArrivesOnceInOrderAsJsonWithItsFields)
{
    HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    WebhookSender sender(quickRetries());
    sender.setUrl(receiver.url());
    const std::vector<AlarmChange> changes{changeNumbered(1), changeNumbered(2, AlarmKind::AudioLost),
                                           changeNumbered(3, AlarmKind::Silence, false)};
    for (const AlarmChange& change : changes)
        sender.deliver(change);

    ASSERT_TRUE(receiver.waitForRequests(changes.size()));
    EXPECT_FALSE(receiver.waitForRequests(changes.size() + 1, kNothingMore));
    const auto requests = receiver.requests();
    const QString run = jsonOf(requests[0]).value("run").toString();
    EXPECT_EQ(run.size(), 32) << run.toStdString();
    const char* names[] = {"silence", "audio-lost", "silence"};
    const char* states[] = {"raised", "raised", "cleared"};
    const char* times[] = {"2027-01-02T14:30:05.123Z", "2027-01-02T14:30:06.123Z", "2027-01-02T14:30:07.123Z"};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i + 1));
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, "/alarms");
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[i].header("User-Agent").rfind("VELDORAN/", 0), 0u) << requests[i].header("User-Agent");
        const QJsonObject expected{
            {"sequence", static_cast<int>(i + 1)},
            {"run", run},
            {"host", QSysInfo::machineHostName()},
            {"alarm", names[i]},
            {"state", states[i]},
            {"text", QString::fromStdString(changes[i].text)},
            {"time", times[i]},
            {"log", "/srv/logs/Veldoran Log Data/270102143000 .wav"},
            {"drive", "D:"},
            {"figures",
             QJsonObject{{"peak_dbfs", -72.1}, {"silent_seconds", 31}, {"frames_lost", 0}, {"seconds_available", 98765}}},
        };
        EXPECT_EQ(requests[i].body, QJsonDocument(expected).toJson(QJsonDocument::Compact).toStdString());
    }
}

TEST(WebhookSender, changesMadeWhileTheReceiverIsDownArriveOnceInOrderWhenItIsUp)
{
    debug::ScopedCapture capture;
    HttpReceiver receiver(HttpReceiver::Start::Later);
    WebhookSender sender(quickRetries());
    sender.setUrl(receiver.url());
    for (std::uint64_t sequence = 1; sequence <= 3; ++sequence)
        sender.deliver(changeNumbered(sequence));
    ASSERT_TRUE(waitForLine(capture, "did not take change #1"));
    std::this_thread::sleep_for(200ms); // several retries refused meanwhile

    ASSERT_TRUE(receiver.start()) << receiver.problem();
    ASSERT_TRUE(receiver.waitForRequests(3));
    EXPECT_FALSE(receiver.waitForRequests(4, kNothingMore));
    EXPECT_EQ(sequencesOf(receiver), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(waitForLine(capture, "takes changes again"));
    const auto warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1u) << warnings.back();
    EXPECT_EQ(warnings[0].rfind("Alarm webhook: " + receiver.url() + " did not take change #1 (silence raised): ", 0), 0u)
        << warnings[0];
    EXPECT_EQ(linesWith(capture.linesAt(debug::Priority::Notice), receiver.url() + " takes changes again").size(), 1u);
}

struct AnswerCase {
    const char* name;
    std::vector<HttpReceiver::Answer> firstAnswers;
    std::chrono::milliseconds requestTimeout;
    std::vector<int> arrivals; // the sequence of each request, in order
};

void PrintTo(const AnswerCase& answers, std::ostream* out)
{
    *out << answers.name;
}

class WebhookAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(WebhookAnswers, aChangeIsSentAgainUntilAcknowledgedThenTheNext)
{
    const AnswerCase& answers = GetParam();
    HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    receiver.answerNext(answers.firstAnswers);
    WebhookSender::Timing timing = quickRetries();
    timing.requestTimeout = answers.requestTimeout;
    WebhookSender sender(timing);
    sender.setUrl(receiver.url());
    sender.deliver(changeNumbered(1));
    sender.deliver(changeNumbered(2));

    ASSERT_TRUE(receiver.waitForRequests(answers.arrivals.size()));
    EXPECT_FALSE(receiver.waitForRequests(answers.arrivals.size() + 1, kNothingMore));
    EXPECT_EQ(sequencesOf(receiver), answers.arrivals);
    for (const auto& request : receiver.requests())
        EXPECT_EQ(request.path, "/alarms");
}

const AnswerCase kAnswerCases[] = {
    {"500, then 200", {HttpReceiver::Answer::ServerError}, 5s, {1, 1, 2}},
    {"two 500s, then 200", {HttpReceiver::Answer::ServerError, HttpReceiver::Answer::ServerError}, 5s, {1, 1, 1, 2}},
    {"200 with 10 MB of junk", {HttpReceiver::Answer::OkWithJunk}, 5s, {1, 2}},
    {"no answer until the request's time is up", {HttpReceiver::Answer::Hang}, 2s, {1, 1, 2}},
    {"a redirect, which is not followed", {HttpReceiver::Answer::Redirect}, 5s, {1, 1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Receiver, WebhookAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

// A certificate for 127.0.0.1 signed by itself, made by openssl: no store of
// the system's trusts it. Started with fork and exec rather than QProcess,
// whose vfork-like start the thread sanitizer cannot follow (it then reports
// races on memory every thread locked for).
bool makeSelfSignedCertificate(const testsupport::TempFolder& folder, std::string& problem)
{
    const std::string key = folder / "key.pem";
    const std::string certificate = folder / "certificate.pem";
    std::vector<std::string> args{"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = "openssl made no certificate (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return false;
    }
    return true;
}

TEST(WebhookSender, anHttpsReceiverWhoseCertificateTheSystemDoesNotTrustTakesNothing)
{
    const testsupport::TempFolder folder("webhook-tls");
    std::string problem;
    ASSERT_TRUE(makeSelfSignedCertificate(folder, problem)) << problem;
    HttpReceiver receiver(HttpReceiver::Start::Now, {folder / "certificate.pem", folder / "key.pem"});
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    debug::ScopedCapture capture;
    // The handshake gets the time it may need on a loaded machine in a
    // sanitizer build (2 s was passed there): the refusal to be seen is the
    // certificate's, not a time-out's.
    WebhookSender::Timing timing = quickRetries();
    timing.connectTimeout = 15s;
    timing.requestTimeout = 15s;
    WebhookSender sender(timing);
    sender.setUrl(receiver.url());
    sender.deliver(changeNumbered(1));

    ASSERT_TRUE(waitForLine(capture, "did not take change #1", 30s));
    const auto warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Alarm webhook: " + receiver.url() + " did not take change #1 (silence raised): ", 0), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("certificate"), std::string::npos) << warnings[0];
    EXPECT_EQ(receiver.requestCount(), 0u);
}

TEST(WebhookSender, aHangingReceiverHoldsUpNeitherDeliverNorTheEnd)
{
    debug::ScopedCapture capture;
    HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    receiver.setAnswer(HttpReceiver::Answer::Hang);
    auto sender = std::make_unique<WebhookSender>(); // the program's timeouts: 10 s for a request
    sender->setUrl(receiver.url());
    sender->deliver(changeNumbered(1));
    ASSERT_TRUE(receiver.waitForRequests(1));

    // The receiver holds change 1 until it stops, which is after this test's
    // end: had deliver() waited for the worker, it would not come back.
    sender->deliver(changeNumbered(2));
    auto ended = std::async(std::launch::async, [&] { sender.reset(); });
    EXPECT_EQ(ended.wait_for(3s), std::future_status::ready) << "the sender waited for the receiver's answer";
    ended.wait();

    EXPECT_EQ(receiver.requestCount(), 1u);
    EXPECT_EQ(linesWith(capture.warnings(), "Alarm webhook: ending with 2 changes, change #1 (silence raised) to "
                                            "change #2 (silence raised) not delivered to " + receiver.url()).size(),
              1u);
}

struct RefusedUrl {
    const char* name;
    std::string url; // %PORT% is the receiver's
    std::string why;
};

void PrintTo(const RefusedUrl& refused, std::ostream* out)
{
    *out << refused.name;
}

class WebhookRefusedUrl : public ::testing::TestWithParam<RefusedUrl> {};

TEST_P(WebhookRefusedUrl, givesOneWarningAndSendsNothing)
{
    HttpReceiver receiver;
    ASSERT_TRUE(receiver.listening()) << receiver.problem();
    std::string url = GetParam().url;
    if (const auto port = url.find("%PORT%"); port != std::string::npos)
        url.replace(port, 6, std::to_string(receiver.port()));
    debug::ScopedCapture capture;
    WebhookSender sender(quickRetries());
    sender.setUrl(url);
    sender.setUrl(url); // read again from an unchanged file: nothing new to say
    sender.deliver(changeNumbered(1));

    EXPECT_FALSE(receiver.waitForRequests(1, kNothingMore));
    const auto warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Alarm webhook: [Alarms] Url=", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(" is not used: " + GetParam().why), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find('\n'), warnings[0].size() - 1) << warnings[0];
    EXPECT_EQ(warnings[0].find('\r'), std::string::npos) << warnings[0];
}

const RefusedUrl kRefusedUrls[] = {
    {"ftp", "ftp://127.0.0.1:%PORT%/alarms", "the scheme is ftp, not http or https"},
    {"a file", "file:///etc/passwd", "the scheme is file, not http or https"},
    {"words", "not a url", "it holds a space"},
    {"one word", "alarms", "it does not begin with http:// or https://"},
    {"no slashes", "https:monitor.example.org", "it does not begin with http:// or https://"},
    {"a line break", "http://127.0.0.1:%PORT%/alarms\r\nX-Injected: 1", "it holds a control character"},
    {"a space", "http://127.0.0.1:%PORT%/al arms", "it holds a space"},
    {"no host", "http://:%PORT%/alarms", "it is not a URL: No host part"},
};

INSTANTIATE_TEST_SUITE_P(Settings, WebhookRefusedUrl, ::testing::ValuesIn(kRefusedUrls),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

TEST(WebhookSender, noLineShowsTheUrlsPasswordOrQuery)
{
    debug::ScopedCapture capture;
    HttpReceiver receiver(HttpReceiver::Start::Later);
    const std::string port = std::to_string(receiver.port());
    {
        WebhookSender sender(quickRetries());
        sender.setUrl("http://operator:s3cret@127.0.0.1:" + port + "/alarms?token=t0ken#f4agment");
        sender.deliver(changeNumbered(1));
        ASSERT_TRUE(waitForLine(capture, "did not take change #1"));
        ASSERT_TRUE(receiver.start()) << receiver.problem();
        ASSERT_TRUE(receiver.waitForRequests(1));
        ASSERT_TRUE(waitForLine(capture, "takes changes again"));
        sender.setUrl("ftp://operator:s3cret@127.0.0.1:" + port + "/alarms?token=t0ken");
        sender.setUrl("http://operator:s3cret@127.0.0.1:" + port + "/alarms?token=t0ken\n");
    }

    // The receiver was given them: the password as HTTP's basic
    // authentication, the query as it was written.
    const auto request = receiver.requests().at(0);
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("operator:s3cret").toBase64().toStdString());
    EXPECT_EQ(request.query, "token=t0ken");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("127.0.0.1:" + port + "/alarms"), std::string::npos) << line;
        for (const char* secret : {"operator", "s3cret", "t0ken", "f4agment"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(WebhookSender, aChangeNotAcknowledgedInTimeIsGivenUpWithOneLineAndTheNextIsSent)
{
    debug::ScopedCapture capture;
    HttpReceiver receiver(HttpReceiver::Start::Later);
    WebhookSender::Timing timing = quickRetries();
    timing.giveUpAfter = 300ms;
    WebhookSender sender(timing);
    sender.setUrl(receiver.url());
    sender.deliver(changeNumbered(1));
    ASSERT_TRUE(waitForLine(capture, "gave up on"));

    ASSERT_TRUE(receiver.start()) << receiver.problem();
    sender.deliver(changeNumbered(2));
    ASSERT_TRUE(receiver.waitForRequests(1));
    EXPECT_FALSE(receiver.waitForRequests(2, kNothingMore));
    EXPECT_EQ(sequencesOf(receiver), std::vector<int>{2});
    EXPECT_EQ(linesWith(capture.warnings(), "Alarm webhook: gave up on change #1 (silence raised), given at "
                                            "2027-01-02T14:30:05.123Z: not acknowledged by " + receiver.url()
                                                + " in 0.300 s")
                  .size(),
              1u);
    EXPECT_EQ(linesWith(capture.warnings(), "gave up").size(), 1u);
}

TEST(WebhookSender, aFullQueueDropsItsOldestChangesWithOneLine)
{
    debug::ScopedCapture capture;
    HttpReceiver receiver(HttpReceiver::Start::Later);
    WebhookSender::Timing timing = quickRetries();
    timing.queueLimit = 3;
    WebhookSender sender(timing);
    sender.setUrl(receiver.url());
    for (std::uint64_t sequence = 1; sequence <= 5; ++sequence)
        sender.deliver(changeNumbered(sequence));
    ASSERT_TRUE(waitForLine(capture, "did not take"));

    ASSERT_TRUE(receiver.start()) << receiver.problem();
    ASSERT_TRUE(receiver.waitForRequests(3));
    EXPECT_FALSE(receiver.waitForRequests(4, kNothingMore));
    EXPECT_EQ(sequencesOf(receiver), (std::vector<int>{3, 4, 5}));
    ASSERT_TRUE(waitForLine(capture, "takes changes again"));
    EXPECT_EQ(linesWith(capture.warnings(), "Alarm webhook: 3 changes wait for " + receiver.url()
                                                + "; the oldest are dropped from now on, beginning with change #1 "
                                                  "(silence raised)")
                  .size(),
              1u);
    EXPECT_EQ(linesWith(capture.linesAt(debug::Priority::Notice), "; 2 changes were dropped meanwhile").size(), 1u);
}

TEST(WebhookSender, aNewUrlTakesTheChangesStillWaiting)
{
    debug::ScopedCapture capture;
    HttpReceiver gone(HttpReceiver::Start::Later);
    HttpReceiver replacement;
    ASSERT_TRUE(replacement.listening()) << replacement.problem();
    WebhookSender sender(quickRetries());
    sender.setUrl(gone.url());
    sender.deliver(changeNumbered(1));
    sender.deliver(changeNumbered(2));
    ASSERT_TRUE(waitForLine(capture, "did not take change #1"));

    sender.setUrl(replacement.url());
    ASSERT_TRUE(replacement.waitForRequests(2));
    EXPECT_FALSE(replacement.waitForRequests(3, kNothingMore));
    EXPECT_EQ(sequencesOf(replacement), (std::vector<int>{1, 2}));
}

} // namespace
