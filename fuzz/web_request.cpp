// What a browser, or anyone, sends veldoran-web: the access token is granted
// only to a request whose Cookie or Authorization header holds it exactly,
// never for a query string; the query of /audio reads as a range of at most
// 24 hours that ends after it starts, or is refused with words; /api/day's
// date reads only as a real date that is written back as the same text, and
// whose local day runs from its midnight to the next date's; an error is one
// line; a Range header is answered with one range inside the clip at most.
//
// The input is lines, each absent when the input ends before it:
//   1  the query string, as the request line carries it ("from=...&to=+1h")
//   2  a Cookie header       3  an Authorization header
//   4  a second Cookie header   5  the text of ?date=
//   6  a Range header's value ("bytes=0-99, -500")

#include "fuzz/FuzzCheck.h"
#include "platform/ascii/AsciiText.h"
#include "web/AudioRoute.h"
#include "web/Authentication.h"
#include "web/LocalDays.h"

#include <httplib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A zone with summer time, so that days of 23 and 25 hours are read too; a
// rule of its own, so that no zone file is needed.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
// 2027-01-02 12:00 UTC: "today" and "yesterday" are read against it.
constexpr std::int64_t kNowUs = 1'798'891'200'000'000;
constexpr const char* kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff";

// True when the request carries `token` in one of its headers (the only
// places where it may be granted from).
bool headersHold(const httplib::Request& request, const std::string& token)
{
    for (const auto& [name, value] : request.headers)
        if (value.find(token) != std::string::npos)
            return true;
    return false;
}

void checkAccess(const httplib::Request& request)
{
    const std::string token = kToken;
    const bool granted = web::carriesToken(request, token);
    FUZZ_CHECK(!granted || headersHold(request, token));
    // Any other token, one character off, is granted only when the headers
    // hold that one.
    std::string other = token;
    other[17] = other[17] == 'a' ? 'b' : 'a';
    FUZZ_CHECK(!web::carriesToken(request, other) || headersHold(request, other));
    // An empty token (no file read) grants nothing.
    FUZZ_CHECK(!web::carriesToken(request, std::string()));

    // One header more that carries the token grants it, whatever the others
    // hold.
    httplib::Request bearer = request;
    bearer.headers.emplace("Authorization", "Bearer " + token);
    FUZZ_CHECK(web::carriesToken(bearer, token));
    // So does a cookie of the token after the other pairs of a Cookie header.
    for (const auto& [name, value] : request.headers) {
        if (name != "Cookie")
            continue;
        httplib::Request cookie = request;
        cookie.headers.emplace("Cookie", value + "; " + web::kTokenCookie + "=" + token);
        FUZZ_CHECK(web::carriesToken(cookie, token));
    }
}

void checkAudioQuery(const httplib::Request& request)
{
    const web::AudioRequest asked = web::readAudioRequest(request, kNowUs);
    FUZZ_CHECK(asked.ok == asked.error.empty());
    FUZZ_CHECK(asked.error.find_first_of("\r\n") == std::string::npos);
    if (!asked.ok)
        return;
    FUZZ_CHECK(asked.fromUs < asked.toUs);
    FUZZ_CHECK(asked.toUs - asked.fromUs <= web::kLongestClipUs);
    const std::string format = request.has_param("format") ? request.get_param_value("format") : "";
    FUZZ_CHECK((asked.format == clip::OutputFormat::Flac) == (format == "flac"));
    FUZZ_CHECK(asked.download == (request.has_param("download") && request.get_param_value("download") == "1"));
    // The download's name is made of the range alone, whatever was asked.
    const std::string name = web::clipFileName(asked.fromUs, asked.toUs, asked.format);
    FUZZ_CHECK(name.find_first_of("/\\\"\r\n") == std::string::npos);
}

void checkDate(std::string_view text)
{
    const std::optional<web::LocalDate> date = web::readDate(text);
    if (!date)
        return;
    FUZZ_CHECK(web::dateText(*date) == text);
    const std::int64_t start = web::dayStartUs(*date);
    const std::int64_t end = web::dayStartUs(web::nextDate(*date));
    FUZZ_CHECK(web::localDateOf(start) == *date);
    FUZZ_CHECK(web::localDateOf(end - 1) == *date);
    constexpr std::int64_t hour = 3600LL * 1'000'000;
    FUZZ_CHECK(end - start >= 23 * hour && end - start <= 25 * hour);
}

// The ranges of a Range header fitted to clips of several sizes: none for
// none, else one inside the clip that holds every asked range's bytes that
// lie in it, or none left (416) when no asked range begins before the end.
void checkRanges(std::string_view header)
{
    httplib::Ranges asked;
    if (!httplib::detail::parse_range_header(std::string(header), asked))
        return;
    for (const std::int64_t size : {std::int64_t(1), std::int64_t(44), std::int64_t(1'000'003), std::int64_t(5) << 30}) {
        const std::optional<httplib::Ranges> fitted = web::fitRanges(asked, size);
        if (asked.empty()) {
            FUZZ_CHECK(fitted && fitted->empty());
            continue;
        }
        if (!fitted)
            continue;
        FUZZ_CHECK(fitted->size() == 1);
        const httplib::Range range = fitted->front();
        FUZZ_CHECK(0 <= range.first && range.first <= range.second && range.second < size);
        for (const httplib::Range& one : asked)
            if (one.first >= 0 && one.first < size)
                FUZZ_CHECK(range.first <= one.first);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("TZ", kZone, 1);
    ::tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    httplib::Request request;
    request.method = "GET";
    request.path = "/audio";
    httplib::detail::parse_query_text(std::string(ascii::takeLine(input)), request.params);
    for (const char* name : {"Cookie", "Authorization", "Cookie"})
        if (!input.empty())
            request.headers.emplace(name, std::string(ascii::takeLine(input)));
    const std::string_view date = ascii::takeLine(input);
    const std::string_view range = ascii::takeLine(input);

    checkAccess(request);
    checkAudioQuery(request);
    checkDate(date);
    checkRanges(range);
    return 0;
}
