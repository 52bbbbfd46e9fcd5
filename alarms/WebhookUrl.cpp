#include "alarms/WebhookUrl.h"

#include "alarms/AlarmText.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace alarms {

namespace {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};

// A part of a parsed URL; "" when it has none.
std::string partOf(CURLU* handle, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr)
        return {};
    const std::unique_ptr<char, CurlTextFree> owned(text);
    return text;
}

// The cautious cut of a text libcurl does not read as a URL with a host:
// everything between the scheme's "//" and the last '@' before the query
// goes, as may the host when a path holds an '@', so that no password shows.
std::string cutByText(std::string_view url)
{
    const std::size_t slashes = url.find("://");
    const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 3;
    const std::size_t end = std::min(url.find_first_of("?#", start), url.size());
    std::string shown(url.substr(0, start));
    const std::size_t at = url.substr(start, end - start).rfind('@');
    const std::size_t host = at == std::string_view::npos ? start : start + at + 1;
    shown += url.substr(host, end - host);
    return shown;
}

} // namespace

CheckedUrl checkWebhookUrl(const std::string& url)
{
    CheckedUrl checked;
    // Before libcurl: it stops at a NUL, and its own words for these
    // ("Malformed input to a URL function") do not say what is wrong.
    if (holdsControlCharacter(url)) {
        checked.problem = "it holds a control character (a line break?)";
        return checked;
    }
    if (url.find(' ') != std::string::npos) {
        checked.problem = "it holds a space";
        return checked;
    }
    if (url.find("://") == std::string::npos) {
        checked.problem = "it does not begin with http:// or https://";
        return checked;
    }
    const UrlHandle handle(curl_url());
    if (!handle) {
        checked.problem = "no memory to read it";
        return checked;
    }
    // Any scheme is read, so that the refusal names it, whatever this libcurl supports.
    if (const CURLUcode result = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
        result != CURLUE_OK) {
        checked.problem = std::string("it is not a URL: ") + curl_url_strerror(result);
        return checked;
    }
    const std::string scheme = partOf(handle.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") {
        checked.problem = "the scheme is " + scheme + ", not http or https";
        return checked;
    }
    if (partOf(handle.get(), CURLUPART_HOST).empty()) {
        checked.problem = "it names no host";
        return checked;
    }
    checked.url = partOf(handle.get(), CURLUPART_URL);
    if (checked.url.empty())
        checked.problem = "no memory to read it";
    return checked;
}

std::string shownUrl(std::string_view url)
{
    std::string shown;
    const UrlHandle handle(curl_url());
    const std::string text(url);
    if (handle && text.find('\0') == std::string::npos
        && curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && !partOf(handle.get(), CURLUPART_HOST).empty()) {
        shown = partOf(handle.get(), CURLUPART_SCHEME) + "://" + partOf(handle.get(), CURLUPART_HOST);
        if (const std::string port = partOf(handle.get(), CURLUPART_PORT); !port.empty())
            shown += ":" + port;
        shown += partOf(handle.get(), CURLUPART_PATH);
    } else {
        shown = cutByText(url);
    }
    return printableText(shown);
}

} // namespace alarms
