#pragma once
// Who may ask veldoran-web anything: whoever shows the access token, in an
// "Authorization: Bearer TOKEN" header or in the cookie veldoran_token that
// the login page sets. A token anywhere else (the query string above all,
// which lands in browser histories and proxies' logs) is never looked at.
//
// Public, without the token: GET /login, POST /login, GET /login.css.

#include <httplib.h>

#include <string>
#include <string_view>

namespace web {

inline constexpr const char* kTokenCookie = "veldoran_token";
// How long a browser keeps the login: a month of use without signing in
// again, and a cookie copied off a machine stops working in a month too.
inline constexpr int kCookieSeconds = 30 * 24 * 3600;

bool isPublicRoute(const httplib::Request& request);

// True when the request carries `token` in its Authorization header or its
// cookie.
bool carriesToken(const httplib::Request& request, const std::string& token);

// The Set-Cookie value that makes a browser carry the token.
std::string tokenCookie(const std::string& token, bool tls);

// The login page with `message` (HTML-escaped) where it has <!--MESSAGE-->.
std::string loginPage(std::string_view message);

std::string htmlEscaped(std::string_view text);

} // namespace web
