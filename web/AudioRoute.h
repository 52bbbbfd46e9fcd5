#pragma once
// GET /audio?from=T&to=T[&format=wav|flac][&download=1]: the clip of
// [from, to) as the clip engine makes it, a thin door over it. The route
// reads its parameters (times as veldoran-clip reads them, in the server's
// local time unless they say otherwise; `to` may be a length, "+1h"), finds
// the logs (from the index alone when it can be read), plans the clip and
// hands the engine's ClipStream to the connection; it never cuts audio.
//
// WAV: its length is known at once, and a Range request is answered from any
// byte (206; 416 for one that starts at or past the end), the bytes the same
// as veldoran-clip writes for the range. FLAC: chunked, read once from its
// start. At most 24 hours.

#include "archive/clip/ClipEngine.h"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace web {

inline constexpr std::int64_t kLongestClipUs = 24LL * 3600 * 1'000'000;

struct AudioRequest {
    bool ok = false;
    std::string error; // one line of printable text, naming the parameter
    std::int64_t fromUs = 0;
    std::int64_t toUs = 0;
    clip::OutputFormat format = clip::OutputFormat::Wav;
    bool download = false;
};

AudioRequest readAudioRequest(const httplib::Request& request, std::int64_t nowUs);

// "2027-01-02_14-30-00_to_14-35-00.wav", the end's date repeated when it is
// another day.
std::string clipFileName(std::int64_t fromUs, std::int64_t toUs, clip::OutputFormat format);

// The ranges a WAV clip of `size` bytes is answered with, from those of the
// request's Range header as httplib reads them (a suffix "-N" is {-1, N}, an
// open end "N-" is {N, -1}): none when none were asked (the whole clip,
// 200); else one, {first, last} with 0 <= first <= last < size (206): the
// asked ranges that begin before the end, each ending at the end at most,
// merged into the one range from the lowest first byte to the highest last,
// so that an answer never holds more bytes than the clip (a header of a
// thousand "0-" asks a thousand clips). nullopt when ranges were asked and
// none begins before the end (416).
std::optional<httplib::Ranges> fitRanges(const httplib::Ranges& asked, std::int64_t size);

// Makes httplib answer the request with `ranges` applied instead of those it
// read from its Range header. httplib gives a handler the request const and
// cuts every answer by its ranges, a body and a provider's bytes alike (an
// error's line to its first bytes, a JSON to a part, a FLAC to a multipart),
// and has no other way to turn that off: this is the one place that sets
// them. Empty `ranges`: the answer is sent whole.
void serveRanges(const httplib::Request& request, httplib::Ranges ranges = {});

// Streams that may run at once: past it, 503.
inline constexpr int kMostAudioStreams = 64;

// Answers the request in `response`. `streams` counts the streams running;
// `stopping`, once true, ends every stream at its next block.
void answerAudio(const httplib::Request& request, httplib::Response& response, std::atomic<int>& streams,
                 const std::atomic<bool>& stopping);

// The access log's words for an audio answer: "from 2027-01-02 14:30:00.000
// to 2027-01-02 15:30:00.000 bytes 0-1023 (1024 bytes)", the bytes only when
// they were sent ("bytes 0-1023 (1024 bytes) not sent whole" when the client
// left or the clip could not be read; none for HEAD); "" for another answer.
std::string audioLogWords(const httplib::Request& request, const httplib::Response& response);

} // namespace web
