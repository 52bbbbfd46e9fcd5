/*
 * Sorts out the requests that need no token, looks for the token in the others, and makes the
 * cookie and the login page for signing in by browser. carriesToken gathers candidates from the
 * Authorization and Cookie headers and has isToken judge each one. tokenCookie writes the cookie
 * name that carriesToken looks for, and no state is kept between calls.
 */
#include "web/Authentication.h"

#include "platform/ascii/AsciiText.h"
#include "web/AccessToken.h"
#include "web/page/PageFile.h"

#include <vector>

namespace web {

namespace {

// The values of every cookie `name` in one Cookie header ("a=1;
// veldoran_token=.."): a browser sends one name several times when several
// paths or hosts set it (cookies ignore the port).
std::vector<std::string_view> cookieValues(std::string_view header, std::string_view name)
{
    // The views point into the header's own text, so they hold only as long as it does. For "a=1;
    // b=2" the first round takes "a=1" and drops 4 characters, leaving " b=2", whose space the
    // next trim removes.
    std::vector<std::string_view> values;
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = ascii::trim(header.substr(0, end), " \t");
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && ascii::trim(pair.substr(0, equals), " \t") == name)
            values.push_back(ascii::trim(pair.substr(equals + 1), " \t\""));
    }
    return values;
}

} // namespace

bool isPublicRoute(const httplib::Request& request)
{
    const bool get = request.method == "GET" || request.method == "HEAD";
    return (request.path == "/login" && (get || request.method == "POST")) || (request.path == "/login.css" && get);
}

bool carriesToken(const httplib::Request& request, const std::string& token)
{
    bool found = false;
    // Every header is compared, each in full, so that the time taken says
    // nothing of which one came near.
    const auto authorizations = request.headers.equal_range("Authorization");
    for (auto it = authorizations.first; it != authorizations.second; ++it) {
        const std::string_view value = ascii::trim(it->second, " \t");
        // More than 7 characters after the trim means that something follows "Bearer ", so an
        // empty token is not tried. isToken stands left of the ||, since an earlier match would
        // otherwise skip the comparison.
        if (value.size() > 7 && ascii::equalNoCase(value.substr(0, 7), "Bearer "))
            found = isToken(ascii::trim(value.substr(7), " \t"), token) || found;
    }
    const auto cookies = request.headers.equal_range("Cookie");
    for (auto it = cookies.first; it != cookies.second; ++it)
        for (const std::string_view value : cookieValues(it->second, kTokenCookie))
            found = isToken(value, token) || found;
    return found;
}

std::string tokenCookie(const std::string& token, bool tls)
{
    // Secure is added only over TLS: browsers hold such a cookie back from plain HTTP, where the
    // login would not last.
    return std::string(kTokenCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age="
           + std::to_string(kCookieSeconds) + (tls ? "; Secure" : "");
}

std::string htmlEscaped(std::string_view text)
{
    // One pass over the input, so the & of an entity written here is not escaped again.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string loginPage(std::string_view message)
{
    const auto file = pageFile("login.html");
    std::string page = file ? std::string(file->bytes) : std::string("<!DOCTYPE html><title>VELDORAN</title><!--MESSAGE-->");
    static constexpr std::string_view kMark = "<!--MESSAGE-->";
    if (const std::size_t at = page.find(kMark); at != std::string::npos)
        page.replace(at, kMark.size(), htmlEscaped(message));
    return page;
}

} // namespace web
