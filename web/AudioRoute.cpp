/*
 * Answers a request for a time range of the archive with a WAV or FLAC stream. answerAudio reads
 * the query, plans the clip from the archive's logs, takes one of a limited number of stream slots
 * and hands httplib a provider that pulls the clip block by block. The providers run after
 * answerAudio has returned, so they share ownership of the AudioJob, while the stream counter and
 * the stop flag are held by reference and must outlive every answer. The X-Clip headers set on the
 * way are read back by audioLogWords for the log.
 */
#include "web/AudioRoute.h"

#include "archive/clip/ClipStream.h"
#include "archive/clip/ClipTime.h"
#include "remote/status/PrintableText.h"
#include "web/ArchiveView.h"
#include "web/Refusal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace web {

namespace {

// What one call of the connection's provider reads of the clip: the pull's
// step, so that memory stays flat whatever the clip's length (64 streams
// hold 16 MB at most). A quarter of a megabyte takes a sixth less CPU than
// 64 KiB: fewer of httplib's waits before a write and fewer reads.
constexpr std::size_t kBlockBytes = 256 * 1024;

std::string timeWords(std::int64_t us) { return clip::clipTimeText(us, false); }

// A stream's clip and its block buffer, held by the connection while it sends.
struct AudioJob {
    AudioJob(clip::ClipPlan plan, clip::OutputFormat format) : stream(std::move(plan), format) {}
    clip::ClipStream stream;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kBlockBytes);
};

} // namespace

// Reduces the ranges asked to at most one that lies within `size`. An empty result means the whole
// body, nullopt that none of the ranges can be served, which answerAudio turns into a 416. Several
// ranges become the one span that covers them: 0-99 and 200-299 give 0-299, with the bytes
// between.
std::optional<httplib::Ranges> fitRanges(const httplib::Ranges& asked, std::int64_t size)
{
    if (asked.empty())
        return httplib::Ranges{};
    std::optional<httplib::Range> merged;
    for (httplib::Range range : asked) {
        if (range.first < 0) {
            // A suffix: the last `second` bytes.
            if (range.second <= 0 || size == 0)
                continue;
            // The last 500 of 4096 bytes are 3596-4095; a suffix longer than the body starts at 0
            // and gives all of it.
            range = {ssize_t(std::max<std::int64_t>(0, size - range.second)), ssize_t(size - 1)};
        } else {
            if (range.first >= size)
                continue;
            // An open end (-1) or one past the body stops at the last byte: "4000-" of 4096
            // becomes 4000-4095.
            if (range.second < 0 || range.second >= size)
                range.second = ssize_t(size - 1);
        }
        if (range.second < range.first)
            continue;
        if (merged)
            merged = httplib::Range{std::min(merged->first, range.first), std::max(merged->second, range.second)};
        else
            merged = range;
    }
    if (!merged)
        return std::nullopt;
    return httplib::Ranges{*merged};
}

// httplib reads request.ranges again after the handler returns, to cut the body and set its
// length, so what is sent is steered by changing them here. The handler only has a const view of
// the request, hence the cast.
void serveRanges(const httplib::Request& request, httplib::Ranges ranges)
{
    const_cast<httplib::Ranges&>(request.ranges) = std::move(ranges);
}

namespace {

// Stops at the first parameter that is wrong and returns with its error; ok is set only at the
// very end, so the other fields count only when ok is true.
AudioRequest readParameters(const httplib::Request& request, std::int64_t nowUs)
{
    AudioRequest reading;
    const auto parameter = [&](const char* name) {
        return request.has_param(name) ? request.get_param_value(name) : std::string();
    };
    const std::string from = parameter("from");
    std::string to = parameter("to");
    // A query's '+' reads as a blank: "to=+1h" as sent by hand (unescaped)
    // arrives as " 1h"; no time begins with a blank.
    if (!to.empty() && to.front() == ' ')
        to.front() = '+';
    if (from.empty()) {
        reading.error = "from: the start of the range is missing (from=2027-01-02T13:30:00.000Z)";
        return reading;
    }
    if (to.empty()) {
        reading.error = "to: the end of the range is missing (to=2027-01-02T14:30:00.000Z or to=+1h)";
        return reading;
    }
    const clip::TimeReading start = clip::readClipTime(from, nowUs, false);
    if (!start.ok) {
        reading.error = "from: " + start.error;
        return reading;
    }
    reading.fromUs = start.us;
    if (to.front() == '+') {
        const clip::TimeReading length = clip::readClipLength(to);
        if (!length.ok) {
            reading.error = "to: " + length.error;
            return reading;
        }
        // A length counts from the start: from 13:30 with "+1h" ends at 14:30.
        reading.toUs = start.us + length.us;
    } else {
        const clip::TimeReading end = clip::readClipTime(to, nowUs, false);
        if (!end.ok) {
            reading.error = "to: " + end.error;
            return reading;
        }
        reading.toUs = end.us;
    }
    // An end equal to the start is refused too, so later code never sees an empty range.
    if (reading.toUs <= reading.fromUs) {
        reading.error = "to: the end " + timeWords(reading.toUs) + " is not after the start " + timeWords(reading.fromUs);
        return reading;
    }
    // A range of exactly kLongestClipUs still passes.
    if (reading.toUs - reading.fromUs > kLongestClipUs) {
        reading.error = "a range of at most 24 hours can be played or downloaded; " + timeWords(reading.fromUs)
                        + " to " + timeWords(reading.toUs) + " is longer";
        return reading;
    }
    const std::string format = parameter("format");
    // A missing format and "wav" both keep AudioRequest's default; the match is exact, so "FLAC"
    // is refused.
    if (format == "flac")
        reading.format = clip::OutputFormat::Flac;
    else if (!format.empty() && format != "wav") {
        reading.error = "format: \"" + format + "\" is not wav or flac";
        return reading;
    }
    const std::string download = parameter("download");
    if (!download.empty() && download != "0" && download != "1") {
        reading.error = "download: \"" + download + "\" is not 1 or 0";
        return reading;
    }
    reading.download = download == "1";
    reading.ok = true;
    return reading;
}

} // namespace

AudioRequest readAudioRequest(const httplib::Request& request, std::int64_t nowUs)
{
    AudioRequest reading = readParameters(request, nowUs);
    // The errors quote what was sent, decoded (the clip engine's words too).
    reading.error = remote::printable(reading.error);
    return reading;
}

// One day gives "2027-01-02_14-30-02_to_15-30-02.wav"; the end's date is added only when it
// differs from the start's. Milliseconds are dropped, so ranges that differ only in them share a
// name.
std::string clipFileName(std::int64_t fromUs, std::int64_t toUs, clip::OutputFormat format)
{
    // "2027-01-02 14:30:02.113" -> "2027-01-02", "14-30-02".
    const auto parts = [](std::int64_t us) {
        // Relies on the fixed layout of timeWords: ten characters of date, a blank, then eight of
        // clock. The colons go because Windows does not allow them in file names.
        const std::string text = timeWords(us);
        std::string clock = text.substr(11, 8);
        std::replace(clock.begin(), clock.end(), ':', '-');
        return std::pair(text.substr(0, 10), clock);
    };
    const auto [fromDate, fromClock] = parts(fromUs);
    const auto [toDate, toClock] = parts(toUs);
    return fromDate + "_" + fromClock + "_to_" + (toDate == fromDate ? "" : toDate + "_") + toClock
           + (format == clip::OutputFormat::Flac ? ".flac" : ".wav");
}

void answerAudio(const httplib::Request& request, httplib::Response& response, std::atomic<int>& streams,
                 const std::atomic<bool>& stopping)
{
    // An error is one whole line: httplib would cut it by the request's Range
    // (the first request of a player asks "bytes=0-").
    const auto refuse = [&](int status, const std::string& line) {
        serveRanges(request);
        web::refuse(response, status, line);
    };
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const AudioRequest asked =
        readAudioRequest(request, std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    if (!asked.ok)
        return refuse(400, asked.error);

    clip::ClipPlan plan;
    {
        // The block ends the view, and its index connection, once the plan is made, so neither
        // stays open while a long clip is sent.
        ArchiveView view;
        clip::ClipSources sources = view.clipSources(asked.fromUs, asked.toUs);
        plan = clip::planClip(std::move(sources.logs), asked.fromUs, asked.toUs);
    }
    if (plan.empty())
        return refuse(404, "no log covers the range " + timeWords(asked.fromUs) + " to " + timeWords(asked.toUs));
    // Counted before the plan is moved into the job; afterwards `plan` no longer holds its gaps.
    const std::size_t gaps = plan.gaps.size();
    // Shared because httplib keeps the provider in a std::function, which must be copyable: all
    // copies then work on one stream and one buffer, freed with the last of them.
    auto job = std::make_shared<AudioJob>(std::move(plan), asked.format);
    if (!job->stream.ok())
        return refuse(400, job->stream.error());

    // Adding first and testing the old value keeps two requests from both taking the last slot.
    // With a limit of 64, the 64th stream sees 63 and goes on; the 65th sees 64 and gives its slot
    // back.
    if (streams.fetch_add(1) >= kMostAudioStreams) {
        streams.fetch_sub(1);
        return refuse(503, "too many audio streams at once (" + std::to_string(kMostAudioStreams)
                               + "); try again in a moment");
    }
    // Given back when the answer is done with, however it ended.
    const auto release = [&streams](bool) { streams.fetch_sub(1); };

    // Plain decimal microseconds, since audioLogWords parses them back into numbers.
    response.set_header("X-Clip-From", std::to_string(asked.fromUs));
    response.set_header("X-Clip-To", std::to_string(asked.toUs));
    response.set_header("X-Clip-Gaps", std::to_string(gaps));
    if (asked.download)
        response.set_header("Content-Disposition",
                            "attachment; filename=\"" + clipFileName(asked.fromUs, asked.toUs, asked.format) + "\"");

    // An exception (only bad_alloc can come) must not leave a provider:
    // httplib calls them outside its handlers' try, and the process would end.
    if (asked.format == clip::OutputFormat::Flac) {
        // Read once from its start: any Range is answered with the whole.
        serveRanges(request);
        response.status = 200;
        response.set_header("Accept-Ranges", "none");
        // Chunked, because no length is given up front. The offset is ignored: each call just
        // reads on.
        response.set_chunked_content_provider(
            "audio/flac",
            [job, &stopping](std::size_t, httplib::DataSink& sink) {
                // Asked once per block, so a stopping server waits for one block at most, not for
                // the rest of the clip.
                if (stopping)
                    return false;
                try {
                    const std::int64_t got = job->stream.read(job->buffer.data(), std::int64_t(job->buffer.size()));
                    // Failing without done() leaves out the closing chunk, so the client can tell
                    // that the stream was cut short.
                    if (got < 0)
                        return false;
                    if (got == 0) {
                        sink.done();
                        return true;
                    }
                    return sink.write(reinterpret_cast<const char*>(job->buffer.data()), std::size_t(got));
                } catch (...) {
                    return false;
                }
            },
            release);
        return;
    }

    const std::int64_t size = job->stream.size();
    response.set_header("Accept-Ranges", "bytes");
    const std::optional<httplib::Ranges> fitted = fitRanges(request.ranges, size);
    if (!fitted) {
        // No provider is set on this path, so nothing else would give the slot back.
        release(true);
        serveRanges(request);
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    // "bytes=0-" fits to one range over the whole body and is answered with 206; only a request
    // without ranges gets 200.
    response.status = fitted->empty() ? 200 : 206;
    serveRanges(request, *fitted);
    response.set_content_provider(
        std::size_t(size), "audio/wav",
        [job, &stopping](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (stopping)
                return false;
            try {
                // Successive calls go on where the last one stopped; a seek is needed only when
                // httplib asks for another place, as at the first call of a range that begins
                // inside the clip.
                if (job->stream.position() != std::int64_t(offset) && !job->stream.seek(std::int64_t(offset)))
                    return false;
                // httplib asks for all that remains and calls again until it is sent, so one block
                // per call is enough.
                const std::int64_t want = std::int64_t(std::min(length, job->buffer.size()));
                const std::int64_t got = job->stream.read(job->buffer.data(), want);
                // Unlike in the FLAC provider, 0 is a failure here: httplib asks only for bytes
                // within `size`, and reporting success without writing would make it ask for the
                // same offset again and again.
                if (got <= 0)
                    return false;
                return sink.write(reinterpret_cast<const char*>(job->buffer.data()), std::size_t(got));
            } catch (...) {
                return false;
            }
        },
        release);
}

// Empty for answers refused before the X-Clip headers were set. A 416 has them, so it is logged
// with its times but without bytes.
std::string audioLogWords(const httplib::Request& request, const httplib::Response& response)
{
    if (!response.has_header("X-Clip-From"))
        return "";
    // The logger runs outside httplib's try: nothing may leave it.
    try {
        const auto us = [&](const char* name) { return std::stoll(response.get_header_value(name)); };
        std::string words = "from " + timeWords(us("X-Clip-From")) + " to " + timeWords(us("X-Clip-To"));
        long long first = 0;
        // last < first means that no byte count is known; it stays so for a 416 and for a chunked
        // answer, which has no Content-Length.
        long long last = -1;
        if (response.has_header("Content-Range")) {
            // "bytes 0-1023/4096"; "bytes */4096" (416) has none.
            const std::string range = response.get_header_value("Content-Range");
            const std::size_t space = range.find(' ');
            const std::size_t dash = range.find('-');
            const std::size_t slash = range.find('/');
            if (space != std::string::npos && dash != std::string::npos && slash != std::string::npos && dash < slash) {
                // In "bytes 0-1023/4096" the space is at 5, the dash at 7 and the slash at 12,
                // which cuts out "0" and "1023".
                first = std::stoll(range.substr(space + 1, dash - space - 1));
                last = std::stoll(range.substr(dash + 1, slash - dash - 1));
            }
        } else if (response.has_header("Content-Length")) {
            // A length of 4096 gives 0-4095; a length of 0 leaves last at -1, and no bytes are
            // logged.
            last = std::stoll(response.get_header_value("Content-Length")) - 1;
        }
        // A HEAD answer carries the length but no body, so it logs no bytes. The numbers say what
        // was to be sent; when the provider failed, "not sent whole" marks that less went out.
        if (request.method != "HEAD" && last >= first)
            words += " bytes " + std::to_string(first) + "-" + std::to_string(last) + " ("
                     + std::to_string(last - first + 1) + " bytes)"
                     + (response.content_provider_success_ ? "" : " not sent whole");
        return words;
    } catch (...) {
        return "";
    }
}

} // namespace web
